#pragma once

// Rounding and clipping shared by the grid view's passes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gdi/surface.h"

namespace vavoviruv::grid {

// Twips per pixel across and down.
inline constexpr double kTppx = velkin::gdi::kTwipsPerPixel;
inline constexpr double kTppy = velkin::gdi::kTwipsPerPixel;

// Nearest whole number, halves to even, without the 32-bit limit.
inline int64_t Round(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::clamp(r, -kLimit, kLimit));
}

// A position held inside 32 bits for the drawing calls; the surfaces clip it to the picture, so a
// far-off end of a box or a level line lands on the same pixels.
inline int32_t Clip(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace vavoviruv::grid
