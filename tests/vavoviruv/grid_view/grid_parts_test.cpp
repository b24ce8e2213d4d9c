// The channel bar, the time ruler and the audio overlay, on pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/vavoviruv/grid_view/grid_fixture.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::testing {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;

void Fill(Surface& s, int32_t colour) {
  s.set_DrawMode(velkin::gdi::kDrawModeCopy);
  s.Box(0, 0, s.ScaleWidth(), s.ScaleHeight(), colour, true);
}

// ---- Channel bar: 60 pixels wide, rows of 20 pixels.

class ChannelBarTest : public ::testing::Test {
 protected:
  ChannelBarTest() : rig_(Sized()) {
    rig_.state.ChannelsShown = 6;
    rig_.host.AddChannel("A", 0x0000C0);
    rig_.host.AddChannel("B", 0x00C000, 11);
    rig_.host.AddChannel("C", 0xC00000, 12);
    rig_.host.AddChannel("D", 0x406080);
    Fill(rig_.host.buttons_bb, kWhite);
  }
  static Sizes Sized() {
    Sizes z;
    z.grid_h = 120;
    return z;
  }
  int32_t Bar(int x, int y) const { return Px(rig_.host.buttons_bb, x, y); }
  int WhiteIn(int top) const {
    int n = 0;
    for (int y = top + 1; y < top + 20; ++y) {
      for (int x = 1; x < 38; ++x) n += Bar(x, y) == kWhite;
    }
    return n;
  }

  GridRig rig_;
};

TEST_F(ChannelBarTest, RowsShowTheirColourFrameRgbMarksAndThePointerRow) {
  rig_.state.PointerRow = 4;
  rig_.view.RefreshChannelButtons(true);
  struct Case {
    int row;
    int x, y_in_row;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 35, 15, 0x0000C0},           {1, 35, 0, 0},  // the black top line
      {1, 0, 10, 0},                   {1, 42, 10, 0x0000C0},
      {2, 42, 10, 0x0000FF},           {2, 47, 10, 0x00FF00},  // red, green, blue bars for 11
      {2, 52, 10, 0xFF0000},           {2, 56, 10, 0x00C000},
      {2, 39, 10, 0x00C000},           {2, 42, 3, 0x00C000},  // inset 20 % from the top
      {3, 42, 10, 0x0000FF},           {3, 52, 10, 0xFF0000},  // and for 12
      {4, 35, 15, 0x406080 & 0x808080}, {4, 42, 10, 0x406080 & 0x808080},  // pointer row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " x " << c.x);
    EXPECT_EQ(Bar(c.x, (c.row - 1) * 20 + c.y_in_row), c.expected);
  }
  EXPECT_EQ(WhiteIn(0), 0) << "names are black";
  EXPECT_GT(WhiteIn(60), 5) << "the pointer row's name is white";
  EXPECT_EQ(Px(rig_.host.buttons, 35, 15), 0) << "back buffer only";
}

// Black names stay black where they can be read; on a near-black row they are white.
TEST_F(ChannelBarTest, NamesOnNearBlackRowsAreWhite) {
  rig_.host.AddChannel("E", 0x000000);
  rig_.host.AddChannel("F", 0x400000);  // dark blue
  rig_.view.RefreshChannelButtons(true);
  EXPECT_EQ(WhiteIn(0), 0) << "mid red keeps black";
  EXPECT_GT(WhiteIn(80), 5) << "black";
  EXPECT_GT(WhiteIn(100), 5) << "dark blue";
}

// A white star in a name is drawn as a star: its ink spans most of the row's text height, with
// no empty line inside it (it showed as a dot and a tick).
TEST_F(ChannelBarTest, AStarInANameIsDrawnWhole) {
  rig_.host.AddChannel("☆", 0x00C000);
  rig_.view.RefreshChannelButtons(true);
  int top = 100, bottom = -1;
  std::set<int> rows;
  for (int y = 81; y < 100; ++y) {
    for (int x = 1; x < 20; ++x) {
      if (Bar(x, y) != 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      rows.insert(y);
    }
  }
  ASSERT_GE(bottom, top);
  EXPECT_GE(bottom - top + 1, 7) << "the star's height";
  EXPECT_EQ(static_cast<int>(rows.size()), bottom - top + 1) << "a broken outline";
}

// Black or white by the colour's luminance, whichever contrasts more: pure blue, as the colour
// buttons offer it, is too dark for black text.
TEST(ContrastingColour, BlackOnLightColoursWhiteOnDarkOnes) {
  struct Case {
    int32_t colour;
    int32_t text;
  } cases[] = {
      {0x0000FF, 0x000000}, {0x0000C0, 0x000000}, {0x00AA00, 0x000000}, {0xFF00FF, 0x000000},
      {0x00FFFF, 0x000000}, {0x808080, 0x000000}, {0xFFFFFF, 0x000000}, {0xFF0000, 0xFFFFFF},
      {0x800000, 0xFFFFFF}, {0x000080, 0xFFFFFF}, {0x404040, 0xFFFFFF}, {0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modGraphics::ContrastingColour(c.colour), c.text) << std::hex << c.colour;
  }
}

// A long name is cut before the row's end.
TEST_F(ChannelBarTest, LongNamesStopShortOfTheRowsEnd) {
  rig_.host.AddChannel("WWWWWWWWWWWWWWWWWWWWWWWW", 0x00C000);
  rig_.view.RefreshChannelButtons(true);
  for (int x = 56; x < 59; ++x) {
    for (int y = 82; y < 98; ++y) EXPECT_EQ(Bar(x, y), 0x00C000) << x << ", " << y;
  }
}

TEST_F(ChannelBarTest, BlackBelowTheLastChannelAndTheDropBarAboveTheTarget) {
  struct Case {
    int32_t first_channel;
    int target_top;  // pixel row where the target row starts
  };
  for (const Case& c : {Case{1, 40}, Case{2, 20}}) {
    SCOPED_TRACE(c.first_channel);
    Fill(rig_.host.buttons_bb, kWhite);
    rig_.state.FirstChannel = c.first_channel;
    rig_.state.ChannelDragTarget = 3;
    rig_.view.RefreshChannelButtons(false);
    const int below = (4 - c.first_channel + 1) * 20;
    for (int y = below + 1; y < 120; ++y) ASSERT_EQ(Bar(30, y), 0) << y;
    for (int y = c.target_top - 3; y <= c.target_top; ++y) EXPECT_EQ(Bar(30, y), kWhite) << y;
    EXPECT_EQ(Bar(30, c.target_top - 4), 0x00C000) << "the row above";
    EXPECT_EQ(Bar(30, c.target_top + 1), 0xC00000) << "the target row itself";
    EXPECT_EQ(Px(rig_.host.buttons, 30, c.target_top), kWhite) << "copied to the screen";
  }
}

TEST_F(ChannelBarTest, GridSeparatorsOnlyWhenNotBlocked) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked);
    rig_.host.display_bb.Cls();
    rig_.state.RedrawBlocked = blocked;
    rig_.view.RefreshChannelButtons(true);
    for (int row = 1; row <= 4; ++row) {
      EXPECT_EQ(Px(rig_.host.display_bb, 150, row * 20), blocked ? 0 : 0x880000) << row;
    }
    EXPECT_EQ(Px(rig_.host.display_bb, 150, 100), 0) << "no channel 5";
  }
}

// ---- Time ruler.

TEST(RulerLevels, LevelsAndLabelsByZoom) {
  // Bits from the finest level (882 samples) to the coarsest (one minute).
  struct Case {
    int64_t units, span;
    const char* drawn;
    const char* labelled;
  };
  const Case cases[] = {
      {20, 705600, "011111", "000101"},       // 1 s and minute labels
      {20, 50000, "111111", "010101"},        // tenths, seconds, minutes
      {20, 200000, "011111", "001010"},       // half seconds and 10 s
      {20, 5000000, "000011", "000010"},      // 10 s
      {20, 20000000, "000011", "000001"},     // minutes
      {1000000, 2000000000, "111111", "010101"},  // no 32-bit overflow on a huge grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.units << " " << c.span);
    std::string drawn, labelled;
    for (const auto& level : GridView::RulerLevels(c.units, c.span)) {
      drawn += level.drawn ? '1' : '0';
      labelled += level.labelled ? '1' : '0';
    }
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(labelled, c.labelled);
  }
}

TEST(RulerTimes, TicksFromTheLeftEdgeToTheRightEdgeAndTheLength) {
  struct Case {
    int32_t start, span, length, interval;
    std::vector<int32_t> ticks;
  };
  const std::vector<int32_t> seconds = {0,      88200,  176400, 264600, 352800,
                                        441000, 529200, 617400, 705600};
  std::vector<int32_t> from_one(seconds.begin() + 1, seconds.end());
  const Case cases[] = {
      {0, 705600, 99999999, 88200, seconds},        // the right edge gets its tick
      {0, 705599, 99999999, 88200, {seconds.begin(), seconds.end() - 1}},
      {0, 705601, 99999999, 88200, seconds},        // none past the edge
      {1, 705600, 99999999, 88200, from_one},       // none left of the view
      {0, 705600, 300000, 88200, {0, 88200, 176400, 264600}},  // none past the length
      {0, 3, 99, 0, {0, 1, 2, 3}},                  // an interval of 0 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << "+" << c.span << " to " << c.length);
    GridRig rig;
    rig.state.ViewStart = c.start;
    rig.state.ViewSpan = c.span;
    rig.host.file->Length = c.length;
    std::vector<int32_t> expected = {0};
    expected.insert(expected.end(), c.ticks.begin(), c.ticks.end());
    EXPECT_EQ(rig.view.GetTimes(c.interval), expected);
  }
}

TEST(RulerPixels, TickColoursOnTheRulerGridAndAudioStrip) {
  struct Case {
    const char* name;
    int32_t mode;
    bool no_refresh_wav;
    int32_t audio_at_15, audio_at_147;
  };
  const Case cases[] = {
      {"amplitude", 0, false, 0x330000, 0x330000 | 0x440000},
      {"song not redrawn: only the finest level", 0, true, 0x330000, 0x330000},
      {"spectrogram: no ticks on the audio strip", 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridRig rig;
    rig.host.file->Length = 99999999;
    rig.state.ViewSpan = 12000;  // 4 samples a twip: hundredths every 220 twips
    rig.state.AudioDisplayMode = c.mode;
    rig.view.PaintRuler(c.no_refresh_wav);
    // The tick at 882 samples lies at pixel 15, the one at 8820 at pixel 147.
    EXPECT_EQ(Px(rig.host.timeline_bb, 15, 16), 0xF3C0C0) << "0x330000 XOR the ruler's grey";
    EXPECT_EQ(Px(rig.host.timeline_bb, 147, 16), 0x440000 ^ 0xC0C0C0);
    EXPECT_EQ(Px(rig.host.timeline_bb, 100, 19), 0x880000) << "base strip";
    EXPECT_EQ(Px(rig.host.display_bb, 15, 50), 0x330000);
    EXPECT_EQ(Px(rig.host.audio, 15, 20), c.audio_at_15);
    EXPECT_EQ(Px(rig.host.audio, 147, 20), c.audio_at_147);
    EXPECT_EQ(rig.host.audio.DrawMode(), velkin::gdi::kDrawModeInvert);
  }
}

TEST(RulerPixels, WideGridDrawsTicksAndCellsToItsRightEdge) {
  Sizes sizes;
  sizes.grid_w = 5000;
  sizes.audio_w = 5000;
  GridRig rig(sizes);
  auto& host = rig.host;
  host.file->Timeline()->Add(0);
  host.file->Length = 99999999;
  const int32_t row = host.AddChannel("Wide", kWhite);
  host.AddEvent(row, 0, 33, 1, 1);
  host.AddEvent(row, GridRig::At(6000), 33, 240, 240);
  rig.view.RefreshGrid(-1, false);
  EXPECT_TRUE(host.errors.empty());
  // Ten-second ticks every 229.7 pixels: the last one in view at pixel 4823.
  EXPECT_EQ(Px(host.display, 4823, 50), 0x880000);
  EXPECT_EQ(Px(host.timeline, 4823, 16), 0x880000 ^ 0xC0C0C0);
  EXPECT_EQ(Px(host.display, 4998, 5), 0xEFEFEF);
}

// ---- Audio overlay, on an audio strip ten pixels wider than the grid.

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() : rig_(Sized()) {
    for (int px : {0, 100, 250, 255}) rig_.host.file->Timeline()->Add(GridRig::At(px));
  }
  static Sizes Sized() {
    Sizes z;
    z.audio_w = 210;
    return z;
  }
  Surface& z() { return rig_.host.audio; }
  GridRig rig_;
};

TEST_F(OverlayTest, NoSnapPoints) {
  GridRig rig;
  rig.view.AudioOverlay();
  EXPECT_EQ(rig.state.FirstVisibleSnap, -1);
  EXPECT_EQ(rig.state.LastVisibleSnap, -1);
}

TEST_F(OverlayTest, SnapLinesUpToAndOnTheRightEdge) {
  Fill(z(), kWhite);
  z().set_DrawMode(velkin::gdi::kDrawModeInvert);
  rig_.state.ViewStart = GridRig::At(50);
  rig_.view.AudioOverlay();
  EXPECT_EQ(rig_.state.FirstVisibleSnap, 0) << "the point at or before the left edge";
  EXPECT_EQ(rig_.state.LastVisibleSnap, 2);
  EXPECT_EQ(Px(z(), 50, 20), 0) << "snap point at 100, now 50 pixels in";
  EXPECT_EQ(Px(z(), 200, 20), 0) << "exactly on the right edge";
  EXPECT_EQ(Px(z(), 205, 20), kWhite) << "past the edge";
}

TEST_F(OverlayTest, PlayRangeWinsOverTheStartMarker) {
  struct Case {
    const char* name;
    bool range;
    int32_t marker_px;
    int32_t at_40, at_149, at_150, at_151;
  };
  const Case cases[] = {
      {"range and marker: the range", true, 150, 0x7A0000, 0, 0, 0},
      {"marker alone: inverted band", false, 150, 0, kWhite, kWhite, kWhite},
      {"marker at 0: nothing", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(z(), 0);
    rig_.state.PlayRange = {c.range, GridRig::At(20), GridRig::At(60)};
    rig_.state.PlayStartMarker = GridRig::At(c.marker_px);
    rig_.view.AudioOverlay();
    EXPECT_EQ(Px(z(), 40, 20), c.at_40);
    EXPECT_EQ(Px(z(), 149, 20), c.at_149);
    EXPECT_EQ(Px(z(), 150, 20), c.at_150);
    EXPECT_EQ(Px(z(), 151, 20), c.at_151);
    EXPECT_EQ(Px(z(), 1, 20), 0);
    EXPECT_EQ(z().DrawMode(), velkin::gdi::kDrawModeCopy);
  }
}

TEST_F(OverlayTest, SnapLinesDrawnTwiceRestoreTheStrip) {
  for (int x = 0; x < 210; ++x) z().Line(x * 15, 0, x * 15, 600, 0x102030 * (x % 7));
  const QImage before = z().image().copy();
  z().set_DrawMode(velkin::gdi::kDrawModeInvert);
  rig_.view.AudioOverlay();
  EXPECT_NE(z().image(), before);
  rig_.view.AudioOverlay();
  EXPECT_EQ(z().image(), before);
}

}  // namespace
}  // namespace vavoviruv::testing
