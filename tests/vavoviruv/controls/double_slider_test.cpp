#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "tests/vavoviruv/controls/drawn_test_support.h"
#include "vavoviruv/controls/ctl_double_slider.h"

namespace {

using vavoviruv::ctlDoubleSlider;
using vavoviruv::Slider;

using drawn_test::At;
using drawn_test::PumpFor;

// 3000 x 750 twips (200 x 50 pixels): a = 150; upper band 0..285, tick band 272..464,
// lower band 450..735.
class DoubleSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s1.ReadProperties(1, 240, 1, 0, true);
    s2.ReadProperties(1, 240, 240, 0, true);
    s1.Change.Connect([this] { ++changes1; });
    s2.Change.Connect([this] { ++changes2; });
    // The sliders' own first Change, which comes late on a busy machine, is not counted.
    ASSERT_TRUE(drawn_test::PumpUntil([this] { return changes1 > 0 && changes2 > 0; }));
    PumpFor(120);
    changes1 = changes2 = 0;
    ds.set_LinkedSlider1(&s1);
    ds.set_LinkedSlider2(&s2);
  }
  void Press(int x_px, int y_px) {
    QTest::mousePress(ds.pbxVisible().widget(), Qt::LeftButton, {}, QPoint(x_px, y_px));
  }

  QWidget parent;
  Slider s1{&parent, 3000, 300};
  Slider s2{&parent, 3000, 300};
  ctlDoubleSlider ds{&parent, 3000, 750};
  int changes1 = 0, changes2 = 0;
};

TEST_F(DoubleSliderTest, Layout) {
  EXPECT_EQ(ds.UpperBottom(), 285);
  EXPECT_EQ(ds.UpperGroove(), 106);  // nearest(142.5 - 37), halves to even
  EXPECT_EQ(ds.LowerTop(), 450);
  EXPECT_EQ(ds.LowerBottom(), 735);
  EXPECT_EQ(ds.LowerGroove(), 630);
  EXPECT_EQ(ds.TickTop(), 272);
  EXPECT_EQ(ds.TickBottom(), 464);
}

TEST_F(DoubleSliderTest, KnobsAtBothEnds) {
  const auto& b = ds.pbxBackbuffer();
  // Upper knob at X1 = nearest(112.5) = 112: its right edge X1 + K = 187 twips, pixel 12.
  EXPECT_EQ(At(b, 12, 5), Slider::kDarkShadow);
  // Lower knob at X2 = nearest(2887.5) = 2888: its bottom line at B2 = 735 twips, pixel row 49.
  EXPECT_EQ(At(b, 193, 49), Slider::kDarkShadow);
  EXPECT_NE(At(b, 100, 49), Slider::kDarkShadow);
  // The lower knob's slanted shadow has its own colour (green 169).
  int shadow = 0;
  for (int y = 30; y < 50; ++y) {
    for (int x = 180; x < 200; ++x) shadow += At(b, x, y) == 0x99A9AC;
  }
  EXPECT_GT(shadow, 0);
  EXPECT_EQ(changes1 + changes2, 0) << "drawing moves nothing";
}

TEST_F(DoubleSliderTest, DragModeByBandAndEnabledFlags) {
  struct Case {
    int y_px;
    bool s1_enabled, s2_enabled;
    int y_before;  // a press that sets the mode first (both enabled), or -1
    int32_t mode;
  } cases[] = {
      {5, true, true, -1, ctlDoubleSlider::kDragUpper},
      {24, true, true, -1, ctlDoubleSlider::kDragBoth},
      {40, true, true, -1, ctlDoubleSlider::kDragLower},
      {19, true, false, -1, ctlDoubleSlider::kDragNone},  // tick band wins over the upper band
      {24, true, false, 5, ctlDoubleSlider::kDragUpper},  // unchanged
      {5, false, true, 40, ctlDoubleSlider::kDragLower},  // S1 disabled: unchanged
      {40, true, false, -1, ctlDoubleSlider::kDragNone},
  };
  for (const auto& c : cases) {
    s1.set_Enabled(true);
    s2.set_Enabled(true);
    QTest::mouseRelease(ds.pbxVisible().widget(), Qt::LeftButton, {}, QPoint(0, 0));
    ASSERT_EQ(ds.DragMode(), ctlDoubleSlider::kDragNone);
    if (c.y_before >= 0) Press(100, c.y_before);
    s1.set_Enabled(c.s1_enabled);
    s2.set_Enabled(c.s2_enabled);
    Press(100, c.y_px);
    EXPECT_EQ(ds.DragMode(), c.mode) << "y " << c.y_px << " before " << c.y_before;
  }
}

TEST_F(DoubleSliderTest, TickBandPressSetsBothSliders) {
  Press(100, 24);  // b = nearest(1387.5) = 1388; 1 + 239 * 1388 / 2775 = 120.5 -> 121
  EXPECT_EQ(s1.Value(), 121);
  EXPECT_EQ(s2.Value(), 121);
  EXPECT_EQ(changes1, 1);
  EXPECT_EQ(changes2, 1);
  QTest::mouseMove(ds.pbxVisible().widget(), QPoint(250, 24));  // beyond the right end
  QTest::mousePress(ds.pbxVisible().widget(), Qt::LeftButton, {}, QPoint(199, 24));
  EXPECT_EQ(s1.Value(), 240);
  EXPECT_EQ(s2.Value(), 240);
}

TEST_F(DoubleSliderTest, ResizeKeepsThePictureUntilRefresh) {
  const QImage before = ds.pbxVisible().surface().image().copy();
  ds.set_Width(4500);
  EXPECT_FALSE(ds.LaidOut());
  EXPECT_EQ(ds.pbxVisible().surface().image(), before);
  ds.Refresh();
  EXPECT_TRUE(ds.LaidOut());
  EXPECT_EQ(ds.pbxVisible().surface().PixelWidth(), 300);
}

TEST(DoubleSliderUnlinked, RefreshDrawsNothingWithoutBothLinks) {
  QWidget parent;
  Slider s1{&parent, 3000, 300};
  ctlDoubleSlider ds{&parent, 3000, 750};
  ds.set_LinkedSlider1(&s1);
  ds.Refresh();
  EXPECT_FALSE(ds.LaidOut());
  const auto& v = ds.pbxVisible().surface();
  for (int x = 0; x < v.PixelWidth(); x += 7) EXPECT_EQ(At(v, x, 10), drawn_test::kButtonFace);
}

}  // namespace
