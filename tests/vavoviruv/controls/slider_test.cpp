#include "vavoviruv/controls/slider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <vector>

#include "tests/vavoviruv/controls/drawn_test_support.h"

namespace {

using vavoviruv::Slider;

using drawn_test::At;
using drawn_test::PumpFor;

// 3000 x 600 twips: 200 x 40 pixels; K = 75 twips, ticks from y 378 to 525 twips.
class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slider.Change.Connect([this] { ++changes; });
    slider.Release.Connect([this] { ++releases; });
    // The delayed first redraw and Change, 50 ms after creation; a late second one would show
    // in the pump after it.
    ASSERT_TRUE(drawn_test::PumpUntil([this] { return changes > 0; }));
    PumpFor(120);
    ASSERT_EQ(changes, 1) << "one Change after creation";
    changes = 0;
  }
  void Press(Qt::MouseButton b, int x_px) {
    QTest::mousePress(slider.pbxVisible().widget(), b, {}, QPoint(x_px, 20));
  }
  void ReleaseButton(Qt::MouseButton b, int x_px) {
    QTest::mouseRelease(slider.pbxVisible().widget(), b, {}, QPoint(x_px, 20));
  }

  QWidget parent;
  Slider slider{&parent, 3000, 600};
  int changes = 0;
  int releases = 0;
};

std::vector<int> BlackColumns(const velkin::gdi::Surface& s, int row) {
  std::vector<int> cols;
  for (int x = 0; x < s.PixelWidth(); ++x) {
    if (At(s, x, row) == 0) cols.push_back(x);
  }
  return cols;
}

TEST_F(SliderTest, GeometryFromTheSize) {
  EXPECT_EQ(slider.KnobHalfWidth(), 75);
  EXPECT_EQ(slider.KnobBottom(), 372);
  EXPECT_EQ(slider.GrooveLine(), 149);
  EXPECT_EQ(slider.TickTop(), 303);
  EXPECT_EQ(slider.TickBottom(), 600);
}

TEST_F(SliderTest, TickMarksByFrequency) {
  struct Case {
    int32_t min, max, freq;
    size_t count;
    int first_px, last_px;
  } cases[] = {
      // Eleven marks, the first at floor(1.5K) = 112 twips, the last at
      // floor(2775 * 0.9999999999999999 + 112.5) = 2887 twips.
      {0, 1000, 0, 11, 7, 192}, {0, 100, 5, 21, 7, 192}, {-96, 0, 6, 17, 7, 192},
      {0, 100, 30, 4, 7, 174},  // 0, 30, 60, 90: the loop stops before passing Max
      {0, 100, -5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    slider.ReadProperties(c.min, c.max, c.min, c.freq, true);
    const auto cols = BlackColumns(slider.pbxBackground(), 30);
    ASSERT_EQ(cols.size(), c.count) << c.freq;
    if (c.count == 0) continue;
    EXPECT_EQ(cols.front(), c.first_px) << c.freq;
    EXPECT_EQ(cols.back(), c.last_px) << c.freq;
    EXPECT_EQ(At(slider.pbxBackground(), c.first_px, 24), drawn_test::kButtonFace)
        << "ticks start at the tick top + K";
  }
}

TEST_F(SliderTest, KnobAtValue500Of0To1000) {
  slider.set_Value(500);  // X = nearest(0.5 * 2775 + 112.5) = 1500 twips
  EXPECT_EQ(changes, 1);
  const auto& v = slider.pbxVisible().surface();
  EXPECT_EQ(At(v, 95, 10), Slider::kWhite);        // left edge, X - K
  EXPECT_EQ(At(v, 105, 10), Slider::kDarkShadow);  // right edge, X + K
  EXPECT_EQ(At(v, 100, 0), Slider::kWhite);        // top edge
  EXPECT_EQ(At(v, 100, 10), drawn_test::kButtonFace) << "the groove is erased inside the knob";
  EXPECT_NE(At(v, 130, 10), drawn_test::kButtonFace) << "and shows beside it";
}

TEST_F(SliderTest, ValueIsNotClampedButDraggingClampsIt) {
  slider.ReadProperties(0, 100, 0, 5, true);
  slider.set_Value(300);
  EXPECT_EQ(slider.Value(), 300);
  Press(Qt::LeftButton, 199);
  EXPECT_EQ(slider.Value(), 100);
}

TEST_F(SliderTest, ValueFromPointer) {
  struct Case {
    int x_px;
    int32_t value;
  } cases[] = {
      {0, 0},       // left of the track
      {199, 1000},  // right of it
      {100, 500},   // b = nearest(1387.5) = 1388; 1388 / 2775 * 1000 = 500.2
      {50, 230},    // b = nearest(637.5) = 638
  };
  for (const auto& c : cases) {
    changes = 0;
    Press(Qt::LeftButton, c.x_px);
    ReleaseButton(Qt::LeftButton, c.x_px);
    EXPECT_EQ(slider.Value(), c.value) << c.x_px;
    EXPECT_EQ(changes, 1) << "one Change per mouse step";
  }
  EXPECT_EQ(releases, 4);
}

// Refresh pumps messages; a mouse move that arrives during a step is dropped, not run inside it.
TEST_F(SliderTest, MouseMoveDuringAStepIsDropped) {
  QWidget* w = slider.pbxVisible().widget();
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseMove, QPointF(199, 20), w->mapToGlobal(QPointF(199, 20)),
                         Qt::NoButton, Qt::LeftButton, {}));
  Press(Qt::LeftButton, 0);
  EXPECT_EQ(slider.Value(), 0);
  EXPECT_EQ(changes, 1);
  PumpFor(20);
  EXPECT_EQ(slider.Value(), 0);
}

TEST_F(SliderTest, DisabledIgnoresTheMouseButNotCode) {
  slider.set_Enabled(false);
  Press(Qt::LeftButton, 150);
  ReleaseButton(Qt::LeftButton, 150);
  EXPECT_EQ(slider.Value(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(releases, 0);
  slider.set_Value(400);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(At(slider.pbxVisible().surface(), 86, 10), Slider::kDarkShadow)
      << "the knob is redrawn at 400 (X + K = 1297 twips)";
}

TEST_F(SliderTest, RightButtonDragOnlyReleases) {
  Press(Qt::RightButton, 150);
  ReleaseButton(Qt::RightButton, 150);
  EXPECT_EQ(slider.Value(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(releases, 1);
}

TEST_F(SliderTest, PropertyLetsAndTheirEvents) {
  slider.set_TickFrequency(100);
  EXPECT_EQ(changes, 0);
  slider.set_LargeChange(10);
  EXPECT_EQ(slider.SmallChange(), 0);
  EXPECT_EQ(changes, 0);
  slider.set_Min(10);
  slider.set_Max(20);
  EXPECT_EQ(changes, 2);
  // An empty range fails the knob position, which is skipped: the knob sits at x = 0.
  slider.set_Max(10);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(At(slider.pbxVisible().surface(), 5, 10), Slider::kDarkShadow);
}

}  // namespace
