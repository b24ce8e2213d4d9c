#pragma once

#include <cstdint>

namespace velkin::importers {

inline constexpr int32_t kFullOn = 1;
inline constexpr int32_t kOff = 240;

// A level in percent as an intensity: 240 - percent / 100 * 239, halves to even. Not limited:
// 0..100 % give 240..1, other percentages fall outside; throws VelkinError 6 beyond 32 bits.
int32_t PercentToIntensity(double percent);

// As PercentToIntensity, limited to 1..240, so no percentage in a file can produce an
// intensity that playback cannot send.
int32_t PercentToClampedIntensity(double percent);

}  // namespace velkin::importers
