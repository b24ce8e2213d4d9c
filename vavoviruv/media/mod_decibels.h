#pragma once

// Conversions between decibels and levels on the 16-bit sample scale (32767 = 0 dB).

#include <cstdint>

namespace modDecibels {

// round(10^(dB / 20) * 32767), halves to even, limited to the 32-bit range.
int32_t DecibelsToLevel(double db);

// 10 * ln(level / 32767); a level of 0 or less counts as 1. Natural logarithm, so the pair is not
// inverse: the copy tool's gain also expands the level slightly, as its users know it.
double LevelToDecibels(int32_t level);

}  // namespace modDecibels
