/*
 * Checks the conversions between intensity and percent, sample numbers and time text, and sample
 * numbers and grid positions. The tests run inputs through free functions and compare exact
 * results, with no state kept between calls. They pin the rounding above all: a percentage goes to
 * the nearest intensity, while times and grid positions floor, also below zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_math.h"

namespace modMath {
namespace {

// The scale is inverted: percent = (240 - intensity) * 100 / 239, so 1 is full and 240 is none.
// Intensity 0 lies outside that range and comes out just above 100 instead of being clamped.
TEST(IntensityPercent, Table) {
  struct Case {
    int32_t intensity;
    double percent;
  } cases[] = {{1, 100.0}, {240, 0.0}, {0, 100.0 + 100.0 / 239}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(IntensityToPercent(c.intensity), c.percent) << c.intensity;
  }
  struct Back {
    double percent;
    int32_t intensity;
  } back[] = {{50, 120},  // 120.5 rounds to even
              {100, 1},  {0, 240}, {25, 180}, {75, 61}, {99.9, 1}, {0.1, 240}};
  for (const Back& b : back) EXPECT_EQ(PercentToIntensity(b.percent), b.intensity) << b.percent;
  for (int32_t i = 1; i <= 240; ++i) EXPECT_EQ(PercentToIntensity(IntensityToPercent(i)), i);
}

// 88200 samples make a second and 882 a hundredth; the rest is cut off, so 88199 still shows .99.
// The short form gives the tenth followed by two zeros, and no fraction when the tenth is 0.
TEST(SampleToTimeText, LongAndShortForms) {
  struct Case {
    int32_t sample;
    const char* long_text;
    const char* short_text;
  } cases[] = {
      {0, "0:00.00", "0:00"},
      {881, "0:00.00", "0:00"},
      {882, "0:00.01", "0:00"},
      {8820, "0:00.10", "0:00.100"},
      {44100, "0:00.50", "0:00.500"},
      {88199, "0:00.99", "0:00.900"},
      {88200, "0:01.00", "0:01"},
      {705600, "0:08.00", "0:08"},
      {5291999, "0:59.99", "0:59.900"},
      {5292000, "1:00.00", "1:00"},
      {5292000 * 12 + 88200 * 5 + 882 * 7, "12:05.07", "12:05"},
      {-1, "-1:59.99", "-1:59.900"},  // every division floors
      {-88200, "-1:59.00", "-1:59"},
      {-5292000, "-1:00.00", "-1:00"},
      {std::numeric_limits<int32_t>::max(), "405:47.88", "405:47.800"},
      {std::numeric_limits<int32_t>::min(), "-406:12.11", "-406:12.100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleToTimeText(c.sample, true), c.long_text) << c.sample;
    EXPECT_EQ(SampleToTimeText(c.sample, false), c.short_text) << c.sample;
  }
}

// A span of -1 asks for the position of the sample itself: (132300 - 88200) * 38400 / 88200 =
// 19200. A span of 44100 is scaled as a length instead. A view that covers no samples gives 0, and
// a result too large for int32_t stops at its maximum.
TEST(SampleToX, ScalesWithoutCapping) {
  const GridView view{88200, 88200, 38400};  // one second across 38400 units
  struct Case {
    int32_t sample, span;
    GridView view;
    int32_t x;
  } cases[] = {
      {0, 44100, view, 0},
      {-5, 44100, view, 0},
      {1, 44100, view, 19200},
      {132300, -1, view, 19200},
      {88200 * 11, -1, view, 384000},  // far right: wide grids get their full width
      {1, -1, view, -38400},           // left of the view: negative, floored
      {132300, -1, GridView{88200, 0, 38400}, 0},
      {132300, -1, GridView{88200, -5, 38400}, 0},
      {2000000000, -1, GridView{0, 1, 2000000000}, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleToX(c.sample, c.span, c.view), c.x) << c.sample << " span " << c.span;
  }
}

TEST(XToSamples, FloorsAndRefusesAGridWithoutWidth) {
  const GridView view{0, 88200, 1000};
  EXPECT_EQ(XToSamples(10, view), 882);
  EXPECT_EQ(XToSamples(1, GridView{0, 1000, 3}), 333);
  EXPECT_EQ(XToSamples(-1, GridView{0, 1000, 3}), -334);
  try {
    XToSamples(5, GridView{0, 88200, 0});
    // Without this, a call that returned normally would let the test pass.
    FAIL() << "no error";
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.number(), 11);
  }
}

}  // namespace
}  // namespace modMath
