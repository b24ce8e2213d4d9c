#pragma once

#include <cstdint>
#include <string_view>

#include "data_model/event_command.h"

namespace LorTwoIntake {

inline constexpr int32_t kCommandSetIntensity = VelkinData3::EventCommand::kSetIntensity;
inline constexpr int32_t kCommandFade = VelkinData3::EventCommand::kFade;
inline constexpr int32_t kCommandTwinkle = VelkinData3::EventCommand::kTwinkle;
inline constexpr int32_t kCommandShimmer = VelkinData3::EventCommand::kShimmer;

// Hundredths of a second as a sample number: floor(cs / 100.0 * 88200), each step in double,
// so 35 gives 30869 rather than 35 * 882. Throws VelkinError 6 beyond 32 bits.
int32_t CentisecondsToSamples(int32_t centiseconds);

// The command of an effect type, letter case ignored: "intensity" 34 when fading, else 33;
// "shimmer" 37; "twinkle" 36; anything else 0 (no event).
// True when an effect type is `lower_name` in any case of ASCII letters; no copy is made.
bool TypeIs(std::string_view effect_type, std::string_view lower_name);

int32_t CommandForEffectType(std::string_view effect_type, bool fading);

}  // namespace LorTwoIntake
