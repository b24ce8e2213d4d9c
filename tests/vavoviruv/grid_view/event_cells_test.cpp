// Cells of the event grid, checked on pixels of the grid back buffer (15 twips to a pixel).

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/vavoviruv/grid_view/grid_fixture.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::testing {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kOff = 240;

int32_t Level(int32_t level) { return modGraphics::ScaleColour(kWhite, level); }

// One white channel; rows of 10 pixels unless a test shows fewer.
class CellsTest : public ::testing::Test {
 protected:
  explicit CellsTest(Sizes sizes = {}) : rig_(sizes) {
    row_ = rig_.host.AddChannel("Arch", kWhite);
  }
  void Paint() { rig_.view.PaintEventCells(rig_.view.ChannelRowHeight()); }
  int32_t At(int x, int y) const { return Px(rig_.host.display_bb, x, y); }
  void Add(int32_t px, int32_t command, int32_t start, int32_t end, int32_t options = 0) {
    rig_.host.AddEvent(row_, GridRig::At(px), command, start, end, options);
  }

  GridRig rig_;
  int32_t row_ = 0;
};

TEST_F(CellsTest, FlatCellsTakeTheChannelColourScaledOnTheStripsLitPixels) {
  struct Case {
    const char* name;
    int32_t command, start, end, options;
    std::function<bool(int)> lit;
    int32_t colour;  // on lit pixels and the edge lines; dark pixels stay black
  };
  const auto all = [](int) { return true; };
  const auto none = [](int) { return false; };
  const Case cases[] = {
      {"full on", 33, 1, 1, 0, all, 0xEFEFEF},
      {"off draws nothing", 33, kOff, kOff, 0, none, 0},
      {"set with differing ends stays at its start", 33, 1, kOff, 0, all, 0xEFEFEF},
      {"twinkle with equal ends", 36, 120, 120, 0, TwinkleLit, Level(120)},
      {"random twinkle", 36, 1, 1, 1, RandomTwinkleLit, 0xEFEFEF},
      {"shimmer", 37, 1, 1, 0, ShimmerLit, 0xEFEFEF},
      {"random shimmer", 37, 1, 1, 1, RandomShimmerLit, 0xEFEFEF},
      {"unknown command: empty strip, edges only", 50, 1, 1, 0, none, 0xEFEFEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.host.file->Events()->RemoveGroup(1, 1, 1);
    rig_.host.display_bb.Cls();
    Add(0, c.command, c.start, c.end, c.options);
    Add(50, 33, kOff, kOff);
    Paint();
    for (int x = 1; x < 49; ++x) {
      ASSERT_EQ(At(x, 5), c.lit(x) ? c.colour : 0) << "column " << x;
    }
    EXPECT_EQ(At(49, 5), c.colour) << "right edge";
    EXPECT_EQ(At(25, 0), c.colour) << "top edge";
    EXPECT_EQ(At(25, 10), c.colour) << "bottom edge";
    EXPECT_EQ(At(55, 5), 0) << "the off cell after it";
  }
}

TEST_F(CellsTest, RampFromFullOnToOffShowsSixteenBandsAndItsLines) {
  rig_.state.ChannelsShown = 2;  // rows of 50 pixels: cells from pixel 10 to 40
  Add(0, 34, 1, kOff);
  Add(160, 33, kOff, kOff);
  Paint();
  // Bands of 10 pixels at levels 1, 15, ... 211; the ramp line runs from the top left to the
  // bottom right, so each band is read where the line is not.
  for (int j = 0; j < 16; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(At(j * 10 + 5, j < 2 ? 38 : 12), Level(1 + 14 * j));
  }
  EXPECT_EQ(At(159, 25), Level(211)) << "right edge in the last level";
  EXPECT_EQ(At(0, 10), kWhite) << "ramp line starts at the top";
  EXPECT_EQ(At(159, 40), kWhite) << "base line";
  EXPECT_EQ(At(80, 9), 0) << "above the band";
  EXPECT_EQ(At(80, 41), 0) << "below the band";
}

TEST_F(CellsTest, RampStepsAndNarrowRamps) {
  struct Case {
    const char* name;
    int32_t start, end, width_px;
    int32_t column_20;  // colour of the cell's first column, mid-height
    int32_t column_21;
  };
  const Case cases[] = {
      // One step: a difference of 1 rounds to no steps, which counts as one.
      {"100 to 101 is one band at 100", 100, 101, 50, Level(100), Level(100)},
      {"101 to 100 is one band at 101", 101, 100, 50, Level(101), Level(101)},
      // A cell of one pixel gets no step: its column is the right edge in the last level
      // (211), and the pixel after it stays black.
      {"one pixel: lines only", 1, kOff, 1, Level(211), 0},
      // Two pixels: steps of 1.875 twips are skipped until one ends more than a pixel right of
      // the cell's start, which is step 8 (level 113); the right edge takes column 21.
      {"two pixels: one band", 1, kOff, 2, Level(113), Level(211)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.host.file->Events()->RemoveGroup(1, 1, 1);
    rig_.host.display_bb.Cls();
    Add(20, 34, c.start, c.end);
    Add(20 + c.width_px, 33, kOff, kOff);
    Paint();
    EXPECT_EQ(At(20, 5), c.column_20);
    EXPECT_EQ(At(21, 2), c.column_21);
    EXPECT_EQ(At(20, 10), kWhite) << "base line";
  }
}

TEST_F(CellsTest, RgbGradientStepsByRoundedSixteenths) {
  Add(0, 38, 0x000000, 0x0000FF);  // black to red: dR = Round(255 / 16) = 16
  Add(160, 33, kOff, kOff);
  Paint();
  for (int j = 0; j < 16; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(At(j * 10 + 5, 5), 16 * j);
  }
  EXPECT_EQ(At(159, 5), 240) << "no edge line; the last band stops short of the end colour";
}

TEST_F(CellsTest, RgbTwoColourLitPixelsStartDarkPixelsEnd) {
  constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000;
  struct Case {
    const char* name;
    int32_t options;
    std::function<bool(int)> lit;
  };
  const Case cases[] = {
      {"shimmer", 8 | 2, ShimmerLit},
      {"random shimmer", 8 | 2 | 1, RandomShimmerLit},
      {"twinkle", 8 | 4, TwinkleLit},
      {"random twinkle", 8 | 4 | 1, RandomTwinkleLit},
      {"no effect bit: solid, all start colour", 8, [](int) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.host.file->Events()->RemoveGroup(1, 1, 1);
    rig_.host.display_bb.Cls();
    Add(0, 38, kRed, kBlue, c.options);
    Add(40, 33, kOff, kOff);
    Paint();
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(At(x, 5), c.lit(x) ? kRed : kBlue) << "column " << x;
    }
  }
}

TEST_F(CellsTest, OnePixelRgbCellShowsItsStripWithoutColour) {
  Add(20, 38, 0x000000, 0x0000FF);
  Add(21, 33, kOff, kOff);
  Paint();
  EXPECT_EQ(At(20, 5), kWhite);
}

TEST_F(CellsTest, LastEventOfARowHasNoWidth) {
  Add(30, 33, 1, 1);  // the channel's only event: it ends where it starts
  Paint();
  EXPECT_EQ(At(29, 5), 0xEFEFEF) << "its right edge falls one pixel left";
  for (int x = 31; x < 200; ++x) ASSERT_EQ(At(x, 5), 0) << "column " << x;
}

TEST_F(CellsTest, PatternRestartsEveryFiveHundredPixels) {
  rig_.host.display_bb.Resize(1200, 100);
  rig_.host.display.Resize(1200, 100);
  rig_.state.ViewSpan = rig_.host.display.Width() * GridRig::kSamplesPerTwip;
  Add(0, 37, 1, 1, 1);  // flat random shimmer: every third column from the chunk's left edge
  Add(1100, 33, kOff, kOff);
  Paint();
  EXPECT_EQ(At(498, 5), 0xEFEFEF);
  EXPECT_EQ(At(500, 5), 0xEFEFEF) << "restarted: a continuing pattern is dark here";
  EXPECT_EQ(At(501, 5), 0);
  EXPECT_EQ(At(1000, 5), 0xEFEFEF);
  EXPECT_EQ(At(1002, 5), 0);
}

TEST_F(CellsTest, CellsStartingLeftOfTheView) {
  rig_.state.ViewStart = GridRig::At(3);  // both cells start two pixels left of the view
  struct Case {
    const char* name;
    int32_t command, start, end;
    int32_t column_0, column_1;
  };
  const Case cases[] = {
      // A ramp copies its pattern from its own start: column 0 is the strip's third column.
      // Its colour steps still start at column 0.
      {"ramp keeps the pattern phase", 37, 1, kOff, 0, 0xEFEFEF},
      // A flat cell is clamped to the view first: its pattern starts at column 0.
      {"flat cell is clamped", 37, 1, 1, 0xEFEFEF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.host.file->Events()->RemoveGroup(1, 1, 1);
    rig_.host.display_bb.Cls();
    rig_.host.AddEvent(row_, GridRig::At(1), c.command, c.start, c.end, 1);
    rig_.host.AddEvent(row_, GridRig::At(163), 33, kOff, kOff);
    Paint();
    EXPECT_EQ(At(0, 5), c.column_0);
    EXPECT_EQ(At(1, 5), c.column_1);
  }
}

TEST_F(CellsTest, ViewsPastTheChannelIndexDrawTheirCells) {
  for (int32_t start : {2100 * kSecond, 2000 * kSecond + 1000}) {
    SCOPED_TRACE(start);
    rig_.host.file->Events()->RemoveGroup(1, 1, 1);
    rig_.host.display_bb.Cls();
    rig_.state.ViewStart = start;
    rig_.host.AddEvent(row_, start + GridRig::At(10), 33, 1, 1);
    rig_.host.AddEvent(row_, start + GridRig::At(190), 33, kOff, kOff);
    Paint();
    EXPECT_EQ(At(9, 5), 0);
    EXPECT_EQ(At(20, 5), 0xEFEFEF);
    EXPECT_EQ(At(180, 5), 0xEFEFEF);
    EXPECT_EQ(At(195, 5), 0);
  }
}

struct RowCase {
  const char* name;
  int grid_h;
  int32_t shown;
  int first_y, last_y;  // the cell's pixel rows
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowGeometryTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowGeometryTest, ShortRowsUseTheirHeightTallerRowsTheirMiddle) {
  const RowCase& c = GetParam();
  Sizes sizes;
  sizes.grid_h = c.grid_h;
  GridRig rig(sizes);
  rig.state.ChannelsShown = c.shown;
  const int32_t row = rig.host.AddChannel("Arch", kWhite);
  rig.host.AddEvent(row, 0, 33, 1, 1);
  rig.host.AddEvent(row, GridRig::At(50), 33, kOff, kOff);
  rig.view.PaintEventCells(rig.view.ChannelRowHeight());
  const auto& bb = rig.host.display_bb;
  if (c.first_y > 0) {
    EXPECT_EQ(Px(bb, 20, c.first_y - 1), 0);
  }
  EXPECT_EQ(Px(bb, 20, c.first_y), 0xEFEFEF);
  EXPECT_EQ(Px(bb, 20, c.last_y), 0xEFEFEF);
  EXPECT_EQ(Px(bb, 20, c.last_y + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowGeometryTest,
    ::testing::Values(RowCase{"ten pixels: full height", 100, 10, 0, 10},
                      RowCase{"eleven pixels: inset and snapped", 110, 10, 2, 8},
                      RowCase{"fifty pixels: middle 60 %", 100, 2, 10, 40}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(CellRows, RowsBelowTheLastChannelStayEmpty) {
  GridRig rig;
  rig.state.ChannelsShown = 4;
  rig.host.AddChannel("Arch", kWhite);
  // Events at an address that has no channel row: nothing may show for them.
  VelkinData3::Events& events = *rig.host.file->Events();
  const int32_t k = events.Add(1, 1, 2, 0, true);
  events.SetCommand(k, 33);
  events.SetStartIntensity(k, 1);
  events.SetEndIntensity(k, 1);
  rig.view.PaintEventCells(rig.view.ChannelRowHeight());
  for (int y = 0; y < 100; ++y) ASSERT_EQ(Px(rig.host.display_bb, 20, y), 0) << y;
}

TEST(CellRows, RowGeometryFollowsTheChannelBar) {
  GridRig rig;
  rig.state.FirstChannel = 3;
  rig.state.ChannelsShown = 4;  // 1500 twips / 4 = 375
  EXPECT_EQ(rig.view.ChannelRowHeight(), 375);
  EXPECT_EQ(rig.view.ChannelRowTop(5), 750);
  EXPECT_EQ(rig.view.ChannelRowTop(2), -375);
  rig.state.ChannelsShown = 0;
  EXPECT_EQ(rig.view.ChannelRowHeight(), 0);
}

}  // namespace
}  // namespace vavoviruv::testing
