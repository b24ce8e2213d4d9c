#pragma once
// The fixed lookups of the Ostrel import: effect codes, controller device types, colour names.
#include <cstdint>
#include <string_view>

namespace OstrelIntake {

// The colour of names the table lacks: R 255, G 238, B 170.
inline constexpr int32_t kUnknownColor = 0xAAEEFF;

// Effect code to command: 1 and 2 fade (34), 3 and 4 set intensity (33), 5 twinkle (36),
// 6 shimmer (37); 0 for anything else, which makes no event.
int32_t CommandForEffectCode(int32_t effect);

// Device type from the start of the controller's name, letter case included: "PL8" 5,
// "PL16" 6, "QB16" 7, anything else 1.
int32_t DeviceTypeFromControllerName(std::string_view name);

// The colour value (R + G*256 + B*65536) of a named web colour, matched exactly (case and all);
// kUnknownColor for any other text.
int32_t ColorFromName(std::string_view name);

}  // namespace OstrelIntake
