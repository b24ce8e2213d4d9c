#include "vavoviruv/editing/pointer_feedback.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/gdi/blit.h"
#include "tests/vavoviruv/editing/editing_fakes.h"

namespace vavoviruv {
namespace {

using testing::FakeEditor;
namespace gdi = velkin::gdi;

// Grid 100 x 40 px = 1500 x 600 twips at screen (100, 50); 10000 samples across, so one cell of
// 1000 samples is 10 px; four rows of 10 px from channel 1, of which the first three hold the
// sequence's three channels.
class PointerTest : public ::testing::Test {
 protected:
  PointerTest() {
    testing::AddChannels(*f.file, 3);
    f.first_channel = &s.FirstChannel;
    s.ViewStart = 0;
    s.ViewSpan = 10000;
    s.FirstChannel = 1;
    s.ChannelsShown = 4;
    f.row_height = 150;
    // A grid picture with some structure, and the strip's drawing, each equal to its copy.
    Paint(f.display_back, 0x203040);
    Paint(f.strip_copy, 0x102030);
    Copy(f.display, f.display_back);
    Copy(f.strip, f.strip_copy);
  }
  static void Paint(gdi::Surface& surface, int32_t base) {
    surface.set_scale_mode(gdi::ScaleMode::kPixels);
    surface.set_BackColor(base);
    surface.Cls();
    for (int x = 0; x < surface.PixelWidth(); x += 7)
      surface.Line(x, 0, x, surface.PixelHeight() - 1, base + 0x010101 * (x % 5));
  }
  static void Copy(gdi::Surface& to, const gdi::Surface& from) {
    gdi::BitBlt(to, 0, 0, from.PixelWidth(), from.PixelHeight(), from, 0, 0, gdi::kSrcCopy);
  }
  // The pointer at pixel (x, y) of the grid.
  void PointAt(int x, int y) {
    f.cursor = {f.origin.x + x, f.origin.y + y};
    p.TrackPointer();
  }
  // The back buffer with a cell highlight from pixel x0 to x1 at rows y0 and y1.
  QImage WithHighlight(int x0, int x1, int y0, int y1) {
    gdi::Surface expected(100, 40);
    Copy(expected, f.display_back);
    expected.set_scale_mode(gdi::ScaleMode::kPixels);
    expected.Line(x0, y0, x1, y0, 0x77FFFF);
    expected.Line(x0, y1, x1, y1, 0x77FFFF);
    return expected.image();
  }

  EditorState s;
  FakeEditor f;
  PointerFeedback p{s, {f, f, f, f, f, f, f}};
};

struct TrackCase {
  const char* name;
  int px, py;  // relative to the grid, pixels
  bool inside;
  int32_t sample;
  int32_t row;
};

TEST_F(PointerTest, TrackPointerEdges) {
  const TrackCase cases[] = {
      {"middle", 50, 20, true, 5000, 3},
      {"top-left corner", 0, 0, true, 0, 1},
      {"right edge is inside", 100, 20, true, 10000, 3},
      {"bottom edge is inside", 30, 40, true, 3000, 5},
      {"above: sample kept, row above the first", 30, -10, false, 777, 0},
      {"left of the grid", -1, 20, false, 777, 3},
      {"right of the grid", 101, 20, false, 777, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.ViewStart = 0;
    s.PointerSample = 777;
    PointAt(c.px, c.py);
    EXPECT_EQ(s.PointerInside, c.inside);
    EXPECT_EQ(s.PointerTwips, (TwipsPoint{c.px * 15, c.py * 15, c.inside}));
    EXPECT_EQ(s.PointerSample, c.sample);
    EXPECT_EQ(s.PointerRow, c.row);
  }
  // The sample counts from the view start; the whole part is taken.
  s.ViewStart = 500;
  PointAt(1, 0);  // 15 / 1500 * 10000 = 100
  EXPECT_EQ(s.PointerSample, 600);
}

TEST_F(PointerTest, CursorTwipsRelativeToAWindowOrTheScreen) {
  f.cursor = {110, 60};
  EXPECT_EQ(p.GetCursorTwips(nullptr), (TwipsPoint{1650, 900, false}));
  const GridGeometry::PixelPoint origin{100, 50};
  EXPECT_EQ(p.GetCursorTwips(&origin), (TwipsPoint{150, 150, false}));
}

TEST_F(PointerTest, SnapPointNearThePointer) {
  // 1500 twips over 10000 samples: a tolerance of 150 twips is T = 1000 samples.
  auto timeline = f.file->Timeline();
  const int32_t points[] = {0, 4000, 4001, 5999, 6000, 9000};
  for (int32_t t : points) timeline->Add(t);
  s.PointerSample = 5000;
  s.FirstVisibleSnap = 0;
  s.LastVisibleSnap = 5;

  // 4000 and 6000 are exactly T away: not near; 4001 is T - 1 away and the lowest such index.
  EXPECT_EQ(p.FindSnapPointNearPointer(150), 2);
  s.FirstVisibleSnap = 3;  // 5999 is the first near point left in the visible range
  EXPECT_EQ(p.FindSnapPointNearPointer(150), 3);
  s.FirstVisibleSnap = 0;
  s.LastVisibleSnap = 1;  // the near points lie beyond the visible range
  EXPECT_EQ(p.FindSnapPointNearPointer(150), -1);
  s.LastVisibleSnap = 5;
  EXPECT_EQ(p.FindSnapPointNearPointer(0), -1);  // T = 0 finds nothing
}

TEST_F(PointerTest, TimeLineThenCellHighlightRestoreFromTheBackBuffers) {
  s.CurrentTool = tool::kEventMarkers;
  PointAt(45, 15);  // sample 4500, row 2
  p.DrawPointerCursor();
  EXPECT_EQ(s.CursorTool, tool::kEventMarkers);
  f.strip.set_scale_mode(gdi::ScaleMode::kPixels);
  f.strip_copy.set_scale_mode(gdi::ScaleMode::kPixels);
  EXPECT_EQ(f.strip.Point(45, 3), f.strip_copy.Point(45, 3) ^ 0xFFFFFF) << "inverted line";
  f.display.set_scale_mode(gdi::ScaleMode::kPixels);
  EXPECT_EQ(f.display.Point(45, 0), 0xFFFFFF) << "dotted white line starts on a dot";
  EXPECT_NE(f.display.image(), f.display_back.image());

  s.CurrentTool = tool::kSetIntensity;
  PointAt(75, 25);  // sample 7500, row 3: cell 70..80 px, rows 20 and 30
  p.DrawPointerCursor();
  EXPECT_EQ(f.strip.image(), f.strip_copy.image()) << "the strip is restored whole";
  EXPECT_EQ(f.display.image(), WithHighlight(70, 80, 20, 30));
  EXPECT_EQ(s.CursorTool, tool::kSetIntensity);

  // The next cell: the old highlight goes, end pixels included.
  PointAt(15, 5);  // cell 10..20 px, row 1: rows 0 and 10
  p.DrawPointerCursor();
  EXPECT_EQ(f.display.image(), WithHighlight(10, 20, 0, 10));
}

TEST_F(PointerTest, CursorIsLeftAloneWhenNothingChangedOrLightsAreDrawn) {
  s.CurrentTool = tool::kSetIntensity;
  PointAt(15, 5);
  p.DrawPointerCursor();
  const QImage drawn = f.display.image();
  Copy(f.display, f.display_back);
  p.DrawPointerCursor();  // same sample and row
  EXPECT_EQ(f.display.image(), f.display_back.image());

  f.display.image() = drawn;
  s.CurrentTool = tool::kDrawLights;
  PointAt(55, 25);
  p.DrawPointerCursor();
  EXPECT_EQ(f.display.image(), drawn);

  s.CurrentTool = tool::kSetIntensity;
  PointAt(55, -5);  // above the grid
  p.DrawPointerCursor();
  EXPECT_EQ(f.display.image(), drawn);
}

TEST_F(PointerTest, ActiveCellHiddenStaysHiddenInItsCellAndReturnsInTheNext) {
  PointAt(45, 15);
  f.active_cell_timer = true;
  p.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell, (PointerSurfaces::ShapeRect{600, 150, 150, 150}));
  EXPECT_FALSE(f.active_cell_timer);

  p.HideActiveCell();
  EXPECT_EQ(f.active_cell, (PointerSurfaces::ShapeRect{-400, 150, 100, 150}));
  p.EDITOR_DISPLAY_MouseMove();
  EXPECT_TRUE(f.active_cell_timer);
  EXPECT_TRUE(f.Logged("FocusGrid"));
  PointAt(48, 18);  // same cell
  p.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell.Left, -400);
  EXPECT_TRUE(f.active_cell_timer) << "keeps firing while the cell is the same";

  PointAt(55, 18);  // the next cell
  p.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell, (PointerSurfaces::ShapeRect{750, 150, 150, 150}));
  EXPECT_FALSE(f.active_cell_timer);
}

// Only a channel's row gets the active cell and the cell highlight; rows below the last
// channel, or any row of a sequence without channels, show neither.
TEST_F(PointerTest, OnlyAChannelsRowIsMarked) {
  const struct Case {
    const char* name;
    int channels;
    int px, py;
    bool marked;
    int y0, y1;  // the highlight's rows when marked
  } cases[] = {
      {"the first channel", 3, 45, 5, true, 0, 10},
      {"the last channel", 3, 45, 25, true, 20, 30},
      {"the row below the last channel", 3, 45, 35, false, 0, 0},
      {"a sequence without channels", 0, 45, 5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.file = std::make_shared<VelkinData3::File>();
    testing::AddChannels(*f.file, c.channels);
    Copy(f.display, f.display_back);
    s.DrawnPointerSample = s.DrawnPointerRow = -1;
    s.ActiveCellRect = {};
    p.HideActiveCell();
    s.CurrentTool = tool::kSetIntensity;
    PointAt(c.px, c.py);
    f.active_cell_timer = true;
    p.tmrActiveCell_Timer();
    p.DrawPointerCursor();
    if (c.marked) {
      EXPECT_EQ(f.active_cell, (PointerSurfaces::ShapeRect{600, c.y0 * 15, 150, 150}));
      EXPECT_EQ(f.display.image(), WithHighlight(40, 50, c.y0, c.y1));
    } else {
      EXPECT_LT(f.active_cell.Left + f.active_cell.Width, 0) << "parked left of the picture";
      EXPECT_EQ(f.display.image(), f.display_back.image());
    }
  }
}

TEST_F(PointerTest, ActiveCellWaitsWhileDrawingIsHeldAndParksOnError) {
  PointAt(45, 15);
  f.active_cell_timer = true;
  s.RedrawBlocked = true;
  p.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell.Left, -400);
  EXPECT_TRUE(f.active_cell_timer);
  s.RedrawBlocked = false;
  // A menu open over the grid has the pointer.
  f.foreground = false;
  p.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell.Left, -400);
  f.foreground = true;
  f.media_state = 2;
  p.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell.Left, -400);
  f.media_state = 0;

  struct ThrowingSnap : SnapGrid {
    int32_t SnapX(int32_t, bool) override { throw std::runtime_error("no snap points"); }
  } snap;
  PointerFeedback failing{s, {f, f, snap, f, f, f, f}};
  failing.tmrActiveCell_Timer();
  EXPECT_EQ(f.active_cell, (PointerSurfaces::ShapeRect{-100, 0, 50, 50}));
  EXPECT_TRUE(f.active_cell_timer);
}

TEST_F(PointerTest, MouseMoveOutOfFrontDoesNothing) {
  f.foreground = false;
  p.EDITOR_DISPLAY_MouseMove();
  EXPECT_FALSE(f.active_cell_timer);
  EXPECT_FALSE(f.Logged("FocusGrid"));
  f.foreground = true;
  s.InputEnabled = false;
  p.EDITOR_DISPLAY_MouseMove();
  EXPECT_TRUE(f.active_cell_timer);
  EXPECT_FALSE(f.Logged("FocusGrid"));
}

struct PressCase {
  const char* name;
  int32_t tool;
  int32_t style;
  int32_t button;
  std::vector<int32_t> styles_after_each_pass;
  int passes;
};

TEST_F(PointerTest, GridPressRunsPassesInDrawingStates) {
  const PressCase cases[] = {
      {"995 moving to 997 runs two", tool::kDrawLights, 995, 1, {997, 1}, 2},
      {"995 then 997 then 998 runs three", tool::kDrawLights, 995, 1, {997, 998, 1}, 3},
      {"997 alone", tool::kDrawLights, 997, 1, {1}, 1},
      {"998 staying 998 runs once", tool::kDrawLights, 998, 1, {998}, 1},
      {"right button never", tool::kDrawLights, 995, 2, {997, 1}, 0},
      {"other tools never", tool::kSelection, 995, 1, {997, 1}, 0},
      {"plain drawing style never", tool::kDrawLights, 1, 1, {1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool down : {true, false}) {
      s.CurrentTool = c.tool;
      s.DrawingStyle = c.style;
      int passes = 0;
      auto pass = [&] {
        s.DrawingStyle = c.styles_after_each_pass.at(static_cast<size_t>(passes));
        ++passes;
      };
      if (down)
        p.EDITOR_DISPLAY_MouseDown(c.button, pass);
      else
        p.EDITOR_DISPLAY_MouseUp(c.button, pass);
      EXPECT_EQ(passes, c.passes);
    }
  }
}

}  // namespace
}  // namespace vavoviruv
