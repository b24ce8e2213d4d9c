/*
 * Turns percentages into intensities on a reversed scale, where full on is the smallest number.
 */
#include "importers/shared/intensity.h"

#include <algorithm>
#include <array>

#include "platform/base/vb_math.h"

namespace velkin::importers {

// 50 % works out at 120.5 and gives 120.
int32_t PercentToIntensity(double percent) { return vb::CLng(240.0 - percent / 100.0 * 239.0); }

namespace {
int32_t Clamped(double percent) {
  const double value = 240.0 - percent / 100.0 * 239.0;
  // Limited before rounding, so a huge percentage cannot overflow the conversion: 150 % works out
  // at -118.5 and becomes 1.
  return vb::CLng(std::clamp(value, static_cast<double>(kFullOn), static_cast<double>(kOff)));
}

// Whole percentages, nearly every level of a file, worked out once.
const std::array<int32_t, 101> kWholePercent = [] {
  std::array<int32_t, 101> table{};
  for (int32_t p = 0; p <= 100; ++p) table[static_cast<size_t>(p)] = Clamped(p);
  return table;
}();
}  // namespace

int32_t PercentToClampedIntensity(double percent) {
  // Tested before the cast, which is undefined for doubles beyond int32_t.
  if (percent >= 0 && percent <= 100) {
    const auto whole = static_cast<int32_t>(percent);
    if (whole == percent) return kWholePercent[static_cast<size_t>(whole)];
  }
  return Clamped(percent);
}

}  // namespace velkin::importers
