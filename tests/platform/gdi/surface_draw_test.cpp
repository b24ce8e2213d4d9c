/*
 * Tests the drawing calls of Surface by reading pixels back after each: draw modes, boxes, lines,
 * circles, and the state that Cls, Resize and refused settings leave behind. Most tests start from
 * PixelSurface, where one unit is one pixel, and compare single points or the whole set of changed
 * pixels that Marked collects. Settings such as draw mode, width and fill style stay on the
 * surface between calls, so the order of the setters matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "platform/gdi/surface.h"

namespace velkin::gdi {
namespace {

// Colours are 0xBBGGRR, with red in the low byte.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kRed = 0x0000FF;

Surface PixelSurface(int w, int h, int32_t back) {
  Surface s(w, h);
  s.set_scale_mode(ScaleMode::kPixels);
  // Setting the back colour also clears the surface, so each pixel starts out as `back`.
  s.set_BackColor(back);
  return s;
}

// Pixels of the surface that differ from `back`.
std::set<std::pair<int, int>> Marked(const Surface& s, int32_t back) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < s.PixelHeight(); ++y) {
    for (int x = 0; x < s.PixelWidth(); ++x) {
      // Point takes scale units, so pixel indexes are converted first; this lets the helper serve
      // surfaces in twips as well.
      if (s.Point(s.FromPixels(x), s.FromPixels(y)) != back) out.insert({x, y});
    }
  }
  return out;
}

struct ModeCase {
  int32_t mode;
  int32_t back;
  int32_t pen;
  int32_t expected;
};

TEST(SurfaceDrawModes, FilledBoxCombinesWithWhatIsThere) {
  // Each expected value is the mode applied bit by bit to back and pen: the mask row is 0xFF00FF
  // AND 0x808080 = 0x800080, the merge row is 0x00F00F OR 0x0F0F00 = 0x0FFF0F. Invert ignores the
  // pen: the complement of 0x123456 is 0xEDCBA9.
  const ModeCase cases[] = {
      {kDrawModeMask, 0xFF00FF, 0x808080, 0x800080},
      {kDrawModeMerge, 0x00F00F, 0x0F0F00, 0x0FFF0F},
      {kDrawModeCopy, 0x123456, 0x654321, 0x654321},
      {kDrawModeInvert, 0x123456, 0x654321, 0xEDCBA9},
      {7 /* xor pen */, 0xFF00FF, 0x0F0F0F, 0xF00FF0},
      {1 /* black */, 0x123456, 0x654321, 0x000000},
      {16 /* white */, 0x123456, 0x654321, 0xFFFFFF},
      {11 /* no-op */, 0x123456, 0x654321, 0x123456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Surface s = PixelSurface(4, 4, c.back);
    s.set_DrawMode(c.mode);
    s.Box(1, 1, 2, 2, c.pen, true);
    EXPECT_EQ(s.Point(1, 1), c.expected);
    EXPECT_EQ(s.Point(2, 2), c.expected);
    EXPECT_EQ(s.Point(0, 0), c.back);
    EXPECT_EQ(s.Point(3, 3), c.back);
  }
}

TEST(SurfaceDrawModes, InvertTwiceRestoresEveryPrimitive) {
  Surface s = PixelSurface(40, 40, 0x336699);
  s.Line(0, 0, 39, 20, kRed);
  s.Circle(20, 20, 10, kRed);
  const auto before = s.GetDIBits();
  s.set_DrawMode(kDrawModeInvert);
  // Two equal passes invert each pixel an even number of times, so overlaps between the shapes
  // cancel too. That a single stroke touches a pixel only once cannot be seen this way; the next
  // test checks it.
  for (int pass = 0; pass < 2; ++pass) {
    s.Box(5, 5, 30, 12, kBlack, true);
    s.Line(1, 38, 38, 1);
    s.set_DrawWidth(3);
    s.Line(2, 2, 36, 30);  // wide strokes overlap themselves
    s.Circle(20, 20, 12);
    s.Box(3, 3, 33, 33);
    // Back to one pixel, or the second pass would draw its first line wider than the first pass
    // did and the two would not cancel.
    s.set_DrawWidth(1);
  }
  EXPECT_EQ(s.GetDIBits(), before);
}

TEST(SurfaceDrawModes, WidePenAppliesTheModeOncePerPixel) {
  Surface s = PixelSurface(30, 30, kWhite);
  s.set_DrawMode(kDrawModeInvert);
  s.set_DrawWidth(5);
  s.Line(3, 15, 26, 15);
  // Every covered pixel is inverted exactly once: black, never white again.
  for (int y = 13; y <= 17; ++y) {
    for (int x = 3; x <= 26; ++x) EXPECT_EQ(s.Point(x, y), kBlack) << x << "," << y;
  }
}

TEST(SurfaceBoxes, CornersAreInclusiveAndDegenerateBoxesAreLines) {
  struct Case {
    int x1, y1, x2, y2;
    std::set<std::pair<int, int>> expected;
  };
  // Both corners belong to the box: 1,1 to 3,2 is three columns by two rows, six pixels.
  const Case cases[] = {
      {1, 1, 3, 2, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
      {3, 2, 1, 1, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},  // corners in any order
      {1, 4, 4, 4, {{1, 4}, {2, 4}, {3, 4}, {4, 4}}},                  // zero height
      {5, 0, 5, 2, {{5, 0}, {5, 1}, {5, 2}}},                          // zero width
      {2, 2, 2, 2, {{2, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    Surface s = PixelSurface(8, 8, kWhite);
    s.Box(c.x1, c.y1, c.x2, c.y2, kBlack, true);
    // Comparing the whole set also catches stray pixels outside the box.
    EXPECT_EQ(Marked(s, kWhite), c.expected);
  }
}

TEST(SurfaceBoxes, TwipsRoundToNearestPixelAndThinStripsStillShow) {
  Surface s(20, 10);  // twips by default
  s.set_BackColor(kWhite);
  // 20 pixels at 15 twips each.
  EXPECT_EQ(s.ScaleWidth(), 300);
  // 10 twips is less than a pixel: the strip must still be one row.
  s.Box(0, 45, 285, 55, kBlack, true);
  // In pixels, the points read are row 3 (45 twips), row 2 (30) and row 5 (75); x 285 is the last
  // column, 19.
  EXPECT_EQ(s.Point(0, 45), kBlack);
  EXPECT_EQ(s.Point(285, 45), kBlack);
  EXPECT_EQ(s.Point(0, 30), kWhite);
  EXPECT_EQ(s.Point(0, 75), kWhite);
  // 22.5 twips = 1.5 px rounds to 2, 37.5 = 2.5 px rounds to 2 (halves to even).
  Surface t(10, 10);
  t.set_BackColor(kWhite);
  t.PSet(22.5, 37.5, kBlack);
  EXPECT_EQ(Marked(t, kWhite), (std::set<std::pair<int, int>>{{2, 2}}));
}

TEST(SurfaceBoxes, OpenBoxFillsInsideWithFillColourUnlessTransparent) {
  Surface s = PixelSurface(10, 10, kWhite);
  // The fill style has not been set yet, so the inside keeps the back colour.
  s.Box(1, 1, 6, 6, kBlack);
  EXPECT_EQ(s.Point(1, 1), kBlack);
  EXPECT_EQ(s.Point(6, 3), kBlack);
  EXPECT_EQ(s.Point(3, 3), kWhite);
  s.set_FillStyle(kFillSolid);
  s.set_FillColor(kRed);
  s.Box(1, 1, 6, 6, kBlack);
  EXPECT_EQ(s.Point(3, 3), kRed);
  // The fill stops short of the border, which keeps the pen colour.
  EXPECT_EQ(s.Point(6, 6), kBlack);
  EXPECT_EQ(s.Point(7, 7), kWhite);
}

TEST(SurfaceLines, BothEndsAreDrawnAndCurrentPositionMoves) {
  Surface s = PixelSurface(10, 10, kWhite);
  s.Line(2, 3, 6, 3, kBlack);
  EXPECT_EQ(Marked(s, kWhite),
            (std::set<std::pair<int, int>>{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}));
  EXPECT_EQ(s.CurrentX(), 6);
  // LineTo starts where Line ended, at 6,3; the pixel at 6,4 shows that the line really came from
  // there.
  s.LineTo(6, 5, kBlack);
  EXPECT_EQ(s.Point(6, 5), kBlack);
  EXPECT_EQ(s.Point(6, 4), kBlack);
  // A diagonal gives one pixel per column and reaches both ends.
  Surface d = PixelSurface(10, 10, kWhite);
  d.Line(0, 0, 9, 4, kBlack);
  const auto marked = Marked(d, kWhite);
  EXPECT_EQ(marked.size(), 10u);
  EXPECT_TRUE(marked.count({0, 0}) && marked.count({9, 4}));
}

TEST(SurfaceLines, FarOffEndPointsDrawOnlyTheVisiblePart) {
  Surface s = PixelSurface(50, 50, kWhite);
  // The ends are 4,000,000,000 apart, more than a 32-bit signed integer holds, so a difference
  // taken in that type would overflow.
  s.Line(-2000000000, 10, 2000000000, 10, kBlack);
  s.set_DrawWidth(3);
  s.Line(25, -1500000000, 25, 1500000000, kBlack);
  EXPECT_EQ(s.Point(0, 10), kBlack);
  EXPECT_EQ(s.Point(49, 10), kBlack);
  // The pen is 3 wide around column 25, so columns 24 and 26 are its edges.
  EXPECT_EQ(s.Point(24, 0), kBlack);
  EXPECT_EQ(s.Point(26, 49), kBlack);
  EXPECT_EQ(s.Point(10, 20), kWhite);
}

TEST(SurfaceLines, DottedPenHasGapsOnlyAtOnePixelWidth) {
  Surface thin = PixelSurface(40, 9, kWhite);
  thin.set_DrawStyle(kDrawStyleDot);
  thin.Line(0, 4, 39, 4, kBlack);
  int drawn = 0;
  for (int x = 0; x < 40; ++x) drawn += thin.Point(x, 4) == kBlack;
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 40);

  Surface wide = PixelSurface(40, 9, kWhite);
  wide.set_DrawStyle(kDrawStyleDot);
  // Any width above one turns the dotted style into a solid line.
  wide.set_DrawWidth(2);
  wide.Line(0, 4, 39, 4, kBlack);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(wide.Point(x, 4), kBlack) << x;
  wide.set_DrawWidth(4);
  wide.Circle(20, 4, 3, kRed, 0.0, std::numbers::pi);
  // The arc from 0 to pi is the upper half of the circle, and its top lies at 4 - 3 = 1.
  EXPECT_EQ(wide.Point(20, 1), kRed);  // a thick arc is solid too

  Surface none = PixelSurface(10, 10, kWhite);
  none.set_DrawStyle(kDrawStyleTransparent);
  none.Line(0, 0, 9, 9, kBlack);
  EXPECT_TRUE(Marked(none, kWhite).empty());
}

TEST(SurfaceCircles, QuarterArcLightsOnlyTheUpperRightQuadrant) {
  Surface s = PixelSurface(41, 41, kWhite);
  // Angles are in radians and run anticlockwise from east, while y grows downwards: 0 to pi/2 goes
  // from 35,20 up to 20,5.
  s.Circle(20, 20, 15, kBlack, 0.0, std::numbers::pi / 2);
  const auto marked = Marked(s, kWhite);
  ASSERT_FALSE(marked.empty());
  for (const auto& [x, y] : marked) {
    EXPECT_GE(x, 20);
    EXPECT_LE(y, 20);
  }
  EXPECT_TRUE(marked.count({35, 20}));  // east end
  EXPECT_TRUE(marked.count({20, 5}));   // north end
}

TEST(SurfaceCircles, AspectSetsTheHalfAxes) {
  struct Case {
    double aspect;
    int half_x, half_y;
  };
  // The radius is always the longer half-axis. Aspect 0.5 shortens the vertical one to 12 x 0.5 =
  // 6, and aspect 2 shortens the horizontal one to 12 / 2 = 6.
  for (const Case& c : {Case{1.0, 12, 12}, Case{0.5, 12, 6}, Case{2.0, 6, 12}}) {
    SCOPED_TRACE(c.aspect);
    Surface s = PixelSurface(41, 41, kWhite);
    s.Circle(20, 20, 12, kBlack, {}, {}, c.aspect);
    // The starting values lie outside the 41-pixel surface, so a circle that drew nothing fails
    // the checks below.
    int min_x = 99, max_x = -1, min_y = 99, max_y = -1;
    for (const auto& [x, y] : Marked(s, kWhite)) {
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    EXPECT_EQ(min_x, 20 - c.half_x);
    EXPECT_EQ(max_x, 20 + c.half_x);
    EXPECT_EQ(min_y, 20 - c.half_y);
    EXPECT_EQ(max_y, 20 + c.half_y);
  }
}

TEST(SurfaceCircles, FilledEllipseAndPie) {
  Surface s = PixelSurface(41, 41, kWhite);
  s.set_FillStyle(kFillSolid);
  s.set_FillColor(kRed);
  s.Circle(20, 20, 10, kBlack);
  EXPECT_EQ(s.Point(20, 20), kRed);
  // Along the row from the centre, 7 pixels out is fill, 10 is the outline and 12 is beyond it.
  EXPECT_EQ(s.Point(27, 20), kRed);
  EXPECT_EQ(s.Point(30, 20), kBlack);
  EXPECT_EQ(s.Point(32, 20), kWhite);

  // A plain arc is never filled; a pie (negative angles) is, only inside its angle.
  Surface arc = PixelSurface(41, 41, kWhite);
  arc.set_FillStyle(kFillSolid);
  arc.set_FillColor(kRed);
  arc.Circle(20, 20, 10, kBlack, 0.0, std::numbers::pi / 2);
  EXPECT_EQ(arc.Point(24, 16), kWhite);
  Surface pie = PixelSurface(41, 41, kWhite);
  pie.set_FillStyle(kFillSolid);
  pie.set_FillColor(kRed);
  // A negative angle asks for a radius to that end. Zero cannot be negative in a comparison, so a
  // start at 0 is given as a tiny negative angle instead.
  pie.Circle(20, 20, 10, kBlack, -0.0001, -std::numbers::pi / 2);
  EXPECT_EQ(pie.Point(24, 16), kRed);
  EXPECT_EQ(pie.Point(16, 24), kWhite);
  EXPECT_EQ(pie.Point(25, 20), kBlack);  // radius to the start angle
}

TEST(SurfaceCircles, ALargeMergedEllipseNeverFillsUnderItsOutline) {
  // A wide pen round a large ellipse: the long-outline path. Fill and pen OR onto black, so a
  // pixel holding both would turn yellow.
  constexpr int32_t kGreen = 0x00FF00;
  Surface s = PixelSurface(400, 400, kBlack);
  s.set_FillStyle(kFillSolid);
  s.set_FillColor(kRed);
  s.set_DrawWidth(3);
  // Red fill OR green pen would give 0x00FFFF, so any pixel painted by both shows up as a fourth
  // colour in the loop below.
  s.set_DrawMode(kDrawModeMerge);
  s.Circle(200, 200, 150, kGreen, {}, {}, 0.8);
  int greens = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const int32_t c = s.Point(x, y);
      // An ASSERT stops at the first wrong pixel instead of reporting up to 160,000 of them.
      ASSERT_TRUE(c == kBlack || c == kRed || c == kGreen) << x << "," << y << ": " << c;
      greens += c == kGreen;
    }
  }
  EXPECT_GT(greens, 512);
  EXPECT_EQ(s.Point(200, 200), kRed);
  // The outline runs through x = 350 and, at the top, y = 200 - 120 = 80; the 3-wide pen reaches
  // one pixel further in, to 349 and 81.
  EXPECT_EQ(s.Point(349, 200), kGreen);
  EXPECT_EQ(s.Point(200, 81), kGreen);  // 150 x 0.8 up
  EXPECT_EQ(s.Point(200, 60), kBlack);
  EXPECT_EQ(s.Point(355, 200), kBlack);
}

TEST(SurfaceState, ClsShowsBackgroundPictureAndResetsPosition) {
  Surface s = PixelSurface(6, 4, kWhite);
  QImage bg(3, 2, QImage::Format_RGB32);
  bg.fill(0xFF0000FFu);  // blue in Qt's order
  s.set_Picture(Picture::FromImage(bg));
  // The picture is 3 by 2 and is neither tiled nor stretched: 2,1 is its last pixel and 3,1
  // already shows the back colour.
  EXPECT_EQ(s.Point(2, 1), 0xFF0000);
  EXPECT_EQ(s.Point(3, 1), kWhite);
  s.Line(0, 0, 5, 3, kBlack);
  s.Cls();
  EXPECT_EQ(s.Point(0, 0), 0xFF0000);
  EXPECT_EQ(s.Point(5, 3), kWhite);
  EXPECT_EQ(s.CurrentX(), 0);
  EXPECT_EQ(s.CurrentY(), 0);
  s.set_Picture(nullptr);
  EXPECT_EQ(s.Point(0, 0), kWhite);
  // Outside the surface Point answers -1, which no 24-bit colour can equal.
  EXPECT_EQ(s.Point(-1, 0), -1);
  EXPECT_EQ(s.Point(6, 0), -1);
}

TEST(SurfaceState, InvalidSettingsAreRefused) {
  Surface s(4, 4);
  EXPECT_THROW(s.set_DrawMode(0), VelkinError);
  EXPECT_THROW(s.set_DrawMode(17), VelkinError);
  EXPECT_THROW(s.set_DrawWidth(0), VelkinError);
  // The refused values leave the settings at their defaults.
  EXPECT_EQ(s.DrawMode(), kDrawModeCopy);
  EXPECT_EQ(s.DrawWidth(), 1);
  EXPECT_THROW(s.Line(0, 0, std::nan(""), 1), VelkinError);
  // 1e300 is finite, so a check for NaN and infinity alone would let it through, though it is far
  // beyond any pixel coordinate.
  EXPECT_THROW(s.Line(0, 0, 1e300, 1), VelkinError);
}

TEST(SurfaceState, ZeroSizedSurfaceDrawsNothingAndResizeKeepsTheTopLeft) {
  Surface empty(0, 0);
  empty.Line(0, 0, 100, 100, kBlack);
  empty.Box(0, 0, 100, 100, kBlack, true);
  empty.Circle(10, 10, 10);
  empty.Print("x");
  EXPECT_TRUE(empty.GetDIBits().empty());

  Surface s = PixelSurface(4, 4, kWhite);
  s.PSet(1, 1, kRed);
  s.set_BackColor(kWhite);  // clears, as a picture box does
  EXPECT_EQ(s.Point(1, 1), kWhite);
  s.PSet(1, 1, kRed);
  // Wider but lower than before: what still fits at the top left is kept, and the new columns get
  // the back colour.
  s.Resize(8, 2);
  EXPECT_EQ(s.Point(1, 1), kRed);
  EXPECT_EQ(s.Point(7, 1), kWhite);
  EXPECT_EQ(s.PixelWidth(), 8);
}

TEST(SurfaceState, SystemColoursResolve) {
  // The high bit marks the low part as the index of a system colour instead of an RGB value. The
  // cast is needed because the literal is too large for a positive int32_t.
  Surface s = PixelSurface(2, 2, static_cast<int32_t>(0x80000005));  // window background
  EXPECT_EQ(s.Point(0, 0), kWhite);
}

}  // namespace
}  // namespace velkin::gdi
