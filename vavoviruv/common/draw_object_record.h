#pragma once

// One light object as the drawing code handles it. Stored x and Radius are ten-thousandths of
// the display picture's width, y of its height.

#include <cstdint>

namespace vavoviruv {

struct DrawObjectRecord {
  int32_t X1 = 0;
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
  double ArcStart = 0;
  double ArcEnd = 0;
  int32_t Radius = 0;
  double Aspect = 0;
  int32_t Style = 0;

  bool operator==(const DrawObjectRecord&) const = default;
};

}  // namespace vavoviruv
