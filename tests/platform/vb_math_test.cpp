/*
 * Pins down the number rules of Visual Basic arithmetic: halves round to the even neighbour,
 * integer division truncates, and results outside the integer type raise an error.
 */
#include "platform/base/vb_math.h"

#include <gtest/gtest.h>

namespace velkin::vb {
namespace {

TEST(VbMath, CLngRoundsHalvesToEven) {
  struct Case {
    double in;
    int32_t out;
  };
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                        {2.49, 2}, {2.51, 3}, {2147483647.0, 2147483647}, {-2147483648.0, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(CLng(c.in), c.out) << c.in;
}

TEST(VbMath, CLngOverflowIsAnError) {
  // The half rounds to the even 2147483648, one past the largest value; CInt fails likewise when
  // 32767.5 becomes 32768.
  EXPECT_THROW(CLng(2147483647.5), VelkinError);
  EXPECT_THROW(CLng(-2147483649.0), VelkinError);
  EXPECT_THROW(CLng(std::nan("")), VelkinError);
  EXPECT_THROW(CInt(32767.5), VelkinError);
  EXPECT_EQ(CInt(32766.5), 32766);
}

TEST(VbMath, IntFloorsAndBackslashTruncates) {
  EXPECT_EQ(Int(-1.5), -2.0);
  EXPECT_EQ(Int(1.9), 1.0);
  EXPECT_EQ(Fix(-1.5), -1.0);
  EXPECT_EQ(IDiv(-7, 2), -3);
  EXPECT_EQ(IDiv(7, 2), 3);
  // Both sides round (to even) before dividing.
  EXPECT_EQ(IDiv(7.5, 2.5), 4);
  // The remainder takes the dividend's sign: -7 is -2 * 3 - 1.
  EXPECT_EQ(Mod(-7, 3), -1);
  EXPECT_THROW(IDiv(1, 0), VelkinError);
  EXPECT_THROW(IDiv(INT32_MIN, -1), VelkinError);
}

}  // namespace
}  // namespace velkin::vb
