// Light objects on pixels, the picture placement, and the editing geometry.

#include <gtest/gtest.h>

#include <numbers>

#include "tests/vavoviruv/grid_view/grid_fixture.h"
#include "vavoviruv/grid_view/light_object_editing.h"
#include "vavoviruv/grid_view/light_objects.h"

namespace modGraphics {
namespace {

using vavoviruv::DrawObjectRecord;
using vavoviruv::testing::Px;
using velkin::gdi::Surface;

// Colours are packed with red in the low byte and blue in the high one, so 0x0000FF is pure red.
constexpr int32_t kRed = 0x0000FF;

DrawObjectRecord Rec(int32_t style, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawObjectRecord r;
  r.Style = style, r.X1 = x1, r.Y1 = y1, r.X2 = x2, r.Y2 = y2;
  return r;
}

// The size is in pixels, while the drawing coordinates are twips at 15 to the pixel: the default
// 600 x 400 spans 9000 x 6000 twips. Pixel expectations below are the twips divided by 15, rounded
// down.
Surface Black(int w = 600, int h = 400) {
  Surface s(w, h);
  s.set_BackColor(0);
  return s;
}

TEST(PreviewAspectTransform, LetterboxesThePicture) {
  struct Case {
    double picture, box;
    // The four values are OffsetY, OffsetX, ScaleY and ScaleX, as shares of the box. A picture of
    // aspect 2 in a box of aspect 1 needs half the height; the other half splits into two bands of
    // 0.25, which gives {0.25, 0, 0.5, 1}.
    PreviewTransform expected;
  };
  const Case cases[] = {
      {2, 1, {0.25, 0, 0.5, 1}},   // wide picture: bands above and below
      {0.5, 1, {0, 0.25, 1, 0.5}},  // tall picture: bands left and right
      {1, 1, {0, 0, 1, 1}},
      {1.5, 1.5, {0, 0, 1, 1}},
      {0, 1, {0, 0, 1, 1}},  // no picture size: identity, never a zero scale
      {1, 0, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.picture << " in " << c.box);
    EXPECT_EQ(PreviewAspectTransform(c.picture, c.box), c.expected);
  }
  // Nearly square pictures stay nearly full height.
  EXPECT_NEAR(PreviewAspectTransform(1.01, 1).ScaleY, 0.990, 0.001);
}

TEST(DrawPreviewObject, PlacesStoredUnitsAndWritesThemBack) {
  Surface s = Black();  // 9000 x 6000 twips
  DrawObjectRecord r = Rec(style::kMiniLights, 0, 0, 10000, 10000);
  // With true the record holds ten-thousandths, which are turned into twips and written back:
  // 10000 becomes 9000 across and 6000 down. The empty transform is the identity.
  DrawPreviewObject(s, r, kRed, true, {});
  EXPECT_EQ(r, Rec(style::kMiniLights, 0, 0, 9000, 6000));
  EXPECT_EQ(Px(s, 0, 0), kRed);

  // An arc gets X2 = X1 + Radius and Y2 = 0 whether placed or not; its radius is the width's
  // share under any transform.
  DrawObjectRecord arc = Rec(style::kArc, 5000, 5000, 1, 1);
  arc.Radius = 1000, arc.ArcStart = 0, arc.ArcEnd = std::numbers::pi, arc.Aspect = 1;
  // Drawing overwrites the record, so the unplaced case works on a copy and leaves the stored
  // values in `arc` for the placed case.
  DrawObjectRecord unplaced = arc;
  DrawPreviewObject(s, unplaced, kRed, false, {});
  EXPECT_EQ(unplaced.X2, 6000);
  EXPECT_EQ(unplaced.Y2, 0);

  // The first arc must go, or its pixels could satisfy or spoil the checks on the second.
  s.Cls();
  // Vertically the placement is (0.25 + 0.5 * 0.5) * 6000 = 3000 for Y1, and the arc's Y2 of 0
  // lands on 0.25 * 6000 = 1500. Horizontally the scale is 1, so the radius is 1000 * 9000 / 10000
  // = 900 and X2 is 4500 + 900.
  DrawPreviewObject(s, arc, kRed, true, PreviewAspectTransform(3, 1.5));  // OffsetY .25, ScaleY .5
  EXPECT_EQ(arc.X1, 4500);
  EXPECT_EQ(arc.Y1, 3000);
  EXPECT_EQ(arc.X2, 5400);
  EXPECT_EQ(arc.Y2, 1500);
  EXPECT_EQ(Px(s, 360, 199), kRed) << "radius 900 twips from the centre (300, 200)";
  EXPECT_EQ(Px(s, 300, 140), kRed) << "top of the arc";
  EXPECT_EQ(Px(s, 300, 260), 0) << "the lower half is not part of the arc";
}

TEST(DrawPreviewObject, MiniTreeIciclesSnowflakeAndStarGeometry) {
  struct Case {
    const char* name;
    DrawObjectRecord record;
    std::vector<std::pair<int, int>> lit, dark;
  };
  // These records are already in twips. The tree's lines at 900, 990 and 1080 fall on columns 60,
  // 66 and 72, the one left out at 1170 would be column 78, and y = 1400 is row 93.
  const Case cases[] = {
      // Lines from P1 to x = 900, 990 and 1080 at y = 1400; 1170 is past 1100.
      {"mini tree", Rec(style::kMiniTree, 1000, 1000, 1000, 1400),
       {{60, 93}, {66, 93}, {72, 93}}, {{78, 93}, {54, 93}}},
      // Leftward icicles step by -90 twips: 8 pixels at 1500, 16 at 1410, none past 1380.
      {"icicles", Rec(style::kIcicles, 1500, 0, 1380, 0), {{100, 7}, {94, 13}},
       {{100, 13}, {88, 1}, {106, 1}}},
      // Solid snowflake of radius 600 twips around (200, 200) pixels: lines 1, 2 and 20.
      {"snowflake", Rec(style::kSnowflake, 3000, 3000, 3000, 3600),
       {{160, 200}, {240, 200}, {173, 160}, {227, 240}, {168, 192}}, {{200, 150}}},
      // Dotted star: each line's first pixel.
      {"star", Rec(style::kStar, 3000, 3000, 3000, 3600), {{200, 160}, {160, 188}, {240, 188}},
       {{200, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s = Black();
    // The cases are const and drawing may write to its record, so each case draws a copy.
    DrawObjectRecord r = c.record;
    DrawPreviewObject(s, r, kRed, false, {});
    for (auto [x, y] : c.lit) EXPECT_EQ(Px(s, x, y), kRed) << x << "," << y;
    for (auto [x, y] : c.dark) EXPECT_EQ(Px(s, x, y), 0) << x << "," << y;
  }
}

TEST(DrawPreviewObject, FloodsMergeAndAGreyOutlineHasNoFill) {
  Surface s = Black();
  // X1, Y1 is a flood's centre and X2, Y2 sets its reach. This one is centred on column 133 with a
  // radius of 100 pixels, the next on column 233, so column 116 lies in the first alone and column
  // 183 midway between both centres.
  DrawObjectRecord a = Rec(style::kFlood, 2000, 3000, 3500, 4500);
  DrawObjectRecord b = Rec(style::kFlood, 3500, 3000, 5000, 4500);
  DrawPreviewObject(s, a, 0x0000FF, false, {});
  DrawPreviewObject(s, b, 0x00FF00, false, {});
  EXPECT_EQ(Px(s, 116, 200), 0x0000FF);
  EXPECT_EQ(Px(s, 183, 200), 0x0000FF | 0x00FF00) << "the lights add up where they overlap";
  // The surface keeps its pen state between calls, so a merging mode or a wide pen left behind
  // would change whatever is drawn next.
  EXPECT_EQ(s.DrawMode(), velkin::gdi::kDrawModeCopy) << "pen and fill restored";
  EXPECT_EQ(s.DrawWidth(), 1);

  // A curtain strobe leaves its fill colour behind; an outline-only flood must not use it.
  Surface t = Black();
  DrawObjectRecord strobe = Rec(style::kCurtainStrobe, 500, 500, 500, 500);
  DrawPreviewObject(t, strobe, 0x00FF00, false, {});
  DrawObjectRecord outline = Rec(style::kFlood, 4500, 3000, 6000, 4500);
  // A colour of -1 asks for the outline alone, in grey.
  DrawPreviewObject(t, outline, -1, false, {});
  EXPECT_EQ(Px(t, 300, 200), 0) << "inside stays dark";
  // The rim is 1500 twips, or 100 pixels, from the centre at column 300. Combining three
  // neighbouring columns lets the outline fall one pixel either way, while a pixel of another
  // colour among them would still show.
  EXPECT_EQ(Px(t, 400, 200) | Px(t, 401, 200) | Px(t, 399, 200), 0x444444) << "grey outline";
  EXPECT_EQ(Px(t, 33, 33), 0x00FF00) << "the strobe itself";
}

TEST(DrawPreviewObject, StylesThatDrawNothing) {
  for (int32_t style : {0, style::kLeapingArch, 14}) {
    SCOPED_TRACE(style);
    Surface s = Black();
    // The deep copy keeps the comparison picture independent of what is then drawn on the surface.
    const QImage before = s.image().copy();
    DrawObjectRecord r = Rec(style, 100, 100, 3000, 3000);
    DrawPreviewObject(s, r, kRed, false, {});
    EXPECT_EQ(s.image(), before);
  }
  Surface s = Black();
  const QImage before = s.image().copy();
  DrawObjectRecord wreath = Rec(style::kWreath, 3000, 3000, 4000, 0);
  EXPECT_NO_THROW(DrawPreviewObject(s, wreath, kRed, false, {}));
  EXPECT_EQ(s.image(), before) << "a wreath at Y2 = 0 has no aspect";
}

TEST(EditingGeometry, Distances) {
  EXPECT_EQ(SegmentDistance(1000, 500, 3000, 500, 2000, 500), 0) << "on the line";
  // The point is 300 past the end and 400 below it, so the distance is 500 by Pythagoras; measured
  // to the endless line it would be 400.
  EXPECT_EQ(SegmentDistance(1000, 500, 3000, 500, 3300, 900), 500) << "beyond an end: to the end";
  EXPECT_EQ(SegmentDistance(1000, 500, 3000, 500, 2000, 800), 300);
  EXPECT_EQ(SegmentDistance(1000, 500, 1000, 500, 1000, 500), 9999) << "no length";
  // Level with the centre (a zero divisor in the angle) and straight above it.
  EXPECT_EQ(EllipseDistance(1000, 1000, 100, 0.5, 1300, 1000), 200);
  // The radius is that of the longer axis. At aspect 0.5 the ellipse is 100 wide and 50 high from
  // its centre, so a point 300 away vertically is 250 from the rim.
  EXPECT_EQ(EllipseDistance(1000, 1000, 100, 0.5, 1000, 1300), 250);
  // At aspect 2 the height keeps the full radius of 100 and the width shrinks instead, hence 300 -
  // 100.
  EXPECT_EQ(EllipseDistance(1000, 1000, 100, 2.0, 1000, 1300), 200);
  EXPECT_EQ(EllipseDistance(1000, 1000, 100, 1.0, 1000, 1000), -100) << "inside";
}

// A document with one channel and a display on which display twips equal stored units.
class EditingTest : public ::testing::Test {
 protected:
  EditingTest() : display_(1000, 1000) {
    channel_ = rig_.host.AddChannel("House", 0xFFFFFF);
    // 1000 pixels are 15000 twips, and two thirds of that is 10000, so one display twip equals one
    // stored unit. Tests can then use the same numbers with `screen` on or off.
    transform_ = {0, 0, 2.0 / 3, 2.0 / 3};
  }
  // Copies the corners and the style only. Radius, angles and aspect are not passed on, so an arc
  // would need more than this helper.
  int32_t Add(const DrawObjectRecord& r) {
    auto& objects = *rig_.host.file->DrawObjects();
    const int32_t k = objects.Add(1, 1, 1);
    objects.SetX1(k, r.X1), objects.SetY1(k, r.Y1), objects.SetX2(k, r.X2), objects.SetY2(k, r.Y2);
    objects.SetStyle(k, r.Style);
    return k;
  }
  // The limit is fixed at 170 units; the result is the row of the object hit, or -1.
  int32_t Hit(int32_t x, int32_t y, bool screen = false) {
    return DrawObjectEditor::HitTestDrawObject(*rig_.host.file, channel_, x, y, screen, 170,
                                               display_, transform_);
  }

  vavoviruv::testing::GridRig rig_;
  Surface display_;
  PreviewTransform transform_;
  int32_t channel_ = 0;
};

TEST_F(EditingTest, PickingByStyle) {
  const int32_t line = Add(Rec(style::kMiniLights, 1000, 1000, 3000, 1000));
  Add(Rec(style::kLine, 1000, 2000, 3000, 2000));
  Add(Rec(style::kLeapingArch, 1000, 3000, 3000, 3000));
  const int32_t flood = Add(Rec(style::kFlood, 6000, 6000, 7000, 7000));
  EXPECT_EQ(Hit(2000, 1100), line);
  EXPECT_EQ(Hit(2000, 1170), -1) << "at the limit: not strictly closer";
  EXPECT_EQ(Hit(2000, 2000), -1) << "plain lines are never picked";
  EXPECT_EQ(Hit(2000, 3000), -1) << "arch placeholders are never picked";
  EXPECT_EQ(Hit(6100, 6000), flood) << "by its centre";
  EXPECT_EQ(Hit(7000, 6000), -1) << "not by its rim";
  EXPECT_EQ(Hit(2000, 1100, true), line) << "display twips through the transform";
  // The twin has the same corners, so both objects are exactly 100 away from the point and only
  // the tie rule decides.
  const int32_t twin = Add(Rec(style::kMiniLights, 1000, 1000, 3000, 1000));
  EXPECT_LT(line, twin);
  EXPECT_EQ(Hit(2000, 1100), line) << "a tie keeps the lower row";

  // The same point hit the line a moment ago, so the miss comes from the missing size, with which
  // display twips cannot be turned back into stored units.
  display_.Resize(0, 0);
  EXPECT_EQ(Hit(2000, 1100, true), -1) << "a display without size hits nothing";
}

TEST_F(EditingTest, HandlesReachAndTheCentreWins) {
  DrawObjectEditor e;
  e.BeginDrawObjectEdit(*rig_.host.file, channel_, Add(Rec(style::kMiniLights, 1000, 2000, 3000, 4000)));
  // The box holds Left, Right and their middle, then Top, Bottom and their middle.
  EXPECT_EQ(e.EditBox, (EditBoxValues{1000, 3000, 2000, 2000, 4000, 3000}));
  // Handle 3 is the top right corner at (3000, 2000). Its reach is 200 and exclusive: 199 away
  // hits, 200 away gives 0.
  EXPECT_EQ(e.HitTestHandle(3199, 2000, false, display_, transform_), 3) << "level with it";
  EXPECT_EQ(e.HitTestHandle(3200, 2000, false, display_, transform_), 0);
  EXPECT_EQ(e.HitTestHandle(3000, 4150, true, display_, transform_), 9) << "through the transform";
  // In a box 100 units wide the handles crowd together, so the corner at (1100, 1100) is also
  // within reach of the pointer; handle 5, the centre, still has to win.
  e.EditBox = {1000, 1100, 1050, 1000, 1100, 1050};
  EXPECT_EQ(e.HitTestHandle(1040, 1040, false, display_, transform_), 5);
}

TEST_F(EditingTest, DragAndStore) {
  DrawObjectEditor e;
  const int32_t line = Add(Rec(style::kMiniLights, 1000, 2000, 3000, 4000));
  e.BeginDrawObjectEdit(*rig_.host.file, channel_, line);
  e.EditHandle = 5;
  // Handle 5 moves the whole box until its centre is under the pointer: from (2000, 3000) to
  // (2100, 2950), so +100 goes on the three x values and -50 on the three y values.
  e.DragDrawObject(2100, 2950, display_, transform_);
  EXPECT_EQ(e.EditBox, (EditBoxValues{1100, 3100, 2100, 1950, 3950, 2950})) << "all six move";

  // The drag above changed only the edit box, so beginning again brings back the stored corners.
  e.BeginDrawObjectEdit(*rig_.host.file, channel_, line);
  e.EditHandle = 6;
  // Handle 6 moves the right edge alone: the pointer's y of 2222 is ignored, and the middle
  // becomes (1000 + 500) / 2 = 750. The edges may cross and are not swapped.
  e.DragDrawObject(500, 2222, display_, transform_);
  EXPECT_EQ(e.EditBox, (EditBoxValues{1000, 500, 750, 2000, 4000, 3000})) << "Right below Left";
  e.StoreEditedDrawObject(*rig_.host.file);
  auto& objects = *rig_.host.file->DrawObjects();
  EXPECT_EQ(objects.X1(line), 1000) << "a line keeps its corner";
  EXPECT_EQ(objects.X2(line), 500);

  const int32_t flood = Add(Rec(style::kFlood, 5000, 5000, 5500, 5800));
  e.BeginDrawObjectEdit(*rig_.host.file, channel_, flood);
  // The stored centre and corner are mirrored into a full box: half a width of 500 gives 4500 to
  // 5500, half a height of 800 gives 4200 to 5800.
  EXPECT_EQ(e.EditBox, (EditBoxValues{4500, 5500, 5000, 4200, 5800, 5000}));
  e.EditHandle = 9;
  // Right and Bottom go to 6000 while Left 4500 and Top 4200 stay, so the stored centre becomes
  // (4500 + 6000) / 2 = 5250 and (4200 + 6000) / 2 = 5100.
  e.DragDrawObject(6000, 6000, display_, transform_);
  e.StoreEditedDrawObject(*rig_.host.file);
  EXPECT_EQ(objects.X1(flood), 5250) << "a centred shape is stored by its centre";
  EXPECT_EQ(objects.Y1(flood), 5100);
  EXPECT_EQ(objects.X2(flood), 6000);
  EXPECT_EQ(objects.Y2(flood), 6000);

  e.EndEdit();
  EXPECT_EQ(e.EditBox, EditBoxValues{});
  EXPECT_EQ(e.EditHandle, 0);
}

}  // namespace
}  // namespace modGraphics
