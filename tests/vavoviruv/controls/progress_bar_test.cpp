#include "vavoviruv/controls/progress_bar.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "tests/vavoviruv/controls/drawn_test_support.h"

namespace {

using vavoviruv::ProgressBar;

// Filled columns of the middle row, which must run from the left edge without a gap.
int FilledColumns(ProgressBar& bar) {
  const auto& s = bar.pbxProgress().surface();
  const int row = s.PixelHeight() / 2;
  int n = 0;
  while (n < s.PixelWidth() && drawn_test::At(s, n, row) == ProgressBar::kBarColour) ++n;
  for (int x = n; x < s.PixelWidth(); ++x) {
    EXPECT_EQ(drawn_test::At(s, x, row), ProgressBar::kBackColour) << x;
  }
  return n;
}

TEST(ProgressBar, BarWidthForValueAndRange) {
  QWidget parent;
  // 100 pixels outside, 96 inside the border; the bar is measured on the outer width.
  ProgressBar bar(&parent, 1500, 300);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(FilledColumns(bar), 0) << "created empty";
  struct Case {
    int32_t min, max, value;
    int columns;
  } cases[] = {
      {0, 100, 50, 50}, {0, 100, 0, 0}, {0, 100, 100, 96}, {0, 100, 150, 96}, {0, 100, -10, 0},
      {5, 5, 5, 0},     {10, 0, 5, 0},  {0, 3, 1, 33},     {-50, 50, 0, 50},
  };
  for (const auto& c : cases) {
    bar.set_Min(c.min);
    bar.set_Max(c.max);
    bar.set_Value(c.value);
    EXPECT_EQ(FilledColumns(bar), c.columns) << c.min << ".." << c.max << " at " << c.value;
  }
}

TEST(ProgressBar, ResizeRedrawsAtTheNewWidth) {
  QWidget parent;
  ProgressBar bar(&parent, 1500, 300);
  bar.set_Value(50);
  bar.set_Width(3000);
  EXPECT_EQ(bar.pbxProgress().Width(), 3000);
  EXPECT_EQ(FilledColumns(bar), 100);
}

}  // namespace
