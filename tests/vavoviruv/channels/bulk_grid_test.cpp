// The bulk editor grid's rules: hit tests in twips, the colour text, the cut names and the
// movement of the edit cell.

#include "vavoviruv/channels/bulk_grid.h"

#include <gtest/gtest.h>

#include "platform/base/text_codec.h"

namespace vavoviruv::channels {
namespace {

std::vector<ChannelRecord> RowsOfTypes(std::vector<int32_t> types) {
  std::vector<ChannelRecord> rows(1);  // the reserved row 0
  for (const int32_t t : types) {
    ChannelRecord r;
    r.DeviceType = t;
    rows.push_back(r);
  }
  return rows;
}

TEST(BulkGridTest, HitTestPicksCellsByTwipsWithBoundsExcluded) {
  // Rows 1 to 3: type 5, RGB, type 1; the view starts at row 2.
  const auto rows = RowsOfTypes({5, 12, 1});
  struct Case {
    double x, y;
    int32_t first_row;
    std::optional<GridColumn> column;  // nothing: no hit
    int32_t row;
    std::optional<int32_t> colour;
  } cases[] = {
      {1, 0, 1, GridColumn::Name, 1, {}},
      {1999, 284, 1, GridColumn::Name, 1, {}},
      {1000, 285, 1, GridColumn::Name, 2, {}},
      {1000, 284.6, 1, GridColumn::Name, 2, {}},  // y is rounded first
      {2000, 10, 1, {}, 0, {}},                   // the bound itself
      {2500, 10, 1, {}, 0, {}},                   // "Old N/D/C"
      {2900, 10, 1, {}, 0, {}},
      {2901, 10, 1, GridColumn::Network, 1, {}},
      {3400, 10, 1, {}, 0, {}},
      {3401, 10, 1, GridColumn::Device, 1, {}},
      {4000, 10, 1, GridColumn::Channel, 1, {}},
      {5000, 10, 1, GridColumn::Colour, 1, {}},
      {5205, 10, 1, {}, 0, {}},  // the gap between the colour text and the swatches
      {5215, 10, 1, {}, 0, {}},
      {5216, 10, 1, GridColumn::Colour, 1, 0xFF},
      {5350, 10, 1, {}, 0, {}},  // between two swatches
      {5351, 10, 1, GridColumn::Colour, 1, 0x80FF},
      {5700, 10, 1, GridColumn::Colour, 1, 0xAA00},
      {6399, 10, 1, GridColumn::Colour, 1, 0xAAEEFF},
      {6400, 10, 1, {}, 0, {}},
      {6401, 10, 1, GridColumn::DeviceType, 1, {}},
      {8849, 10, 1, GridColumn::DeviceType, 1, {}},
      {8850, 10, 1, {}, 0, {}},
      {5700, 10, 2, {}, 0, {}},  // an RGB row's strip
      {5000, 10, 2, GridColumn::Colour, 2, {}},
      {5700, 300, 2, GridColumn::Colour, 3, 0xAA00},
      {1000, 600, 2, {}, 0, {}},  // below the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " from row " << c.first_row);
    const auto hit = HitTest(c.x, c.y, c.first_row, rows);
    ASSERT_EQ(hit.has_value(), c.column.has_value());
    if (!hit) continue;
    EXPECT_EQ(hit->column, *c.column);
    EXPECT_EQ(hit->row, c.row);
    EXPECT_EQ(hit->colour, c.colour);
  }
}

TEST(BulkGridTest, ColourTextConvertsBothWays) {
  struct Case {
    const char* text;
    std::optional<int32_t> colour;
  } cases[] = {{"FF", 0xFF},         {"12345", 0x503412}, {"", 0},          {"GZ", std::nullopt},
               {"00AA00", 0xAA00},   {"ff8000", 0x80FF},  {"1", 0x10},      {"1234567", 0x563412},
               {"12 456", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToColor(c.text), c.colour);
  }
  EXPECT_EQ(ColorToHex(0x80FF), "FF8000");
  EXPECT_EQ(ColorToHex(0xAA00), "00AA00");
  EXPECT_EQ(ColorToHex(0x010203), "030201");
  for (const int32_t colour : {0, 0xFFFFFF, 0x123456}) {
    EXPECT_EQ(HexToColor(ColorToHex(colour)), colour);
  }
}

TEST(BulkGridTest, FitTextDropsThreeCharactersAtATime) {
  const auto hundred_each = [](std::string_view t) { return 100.0 * t.size(); };
  EXPECT_EQ(FitText("ABCDEFGHIJ", 500, hundred_each), "ABCD");
  EXPECT_EQ(FitText("ABCD", 400, hundred_each), "A");  // as wide as the cell is too wide
  EXPECT_EQ(FitText("ABC", 400, hundred_each), "ABC");
  EXPECT_EQ(FitText("AB", 50, hundred_each), "AB");  // under three characters: left whole
  // Characters, not bytes: a cut never falls inside one.
  const auto per_character = [](std::string_view t) { return 100.0 * velkin::text::Utf8Length(t); };
  EXPECT_EQ(FitText("Ель ★☆Łuk", 500, per_character), "Ель");
  EXPECT_EQ(FitText("🎄🎄🎄🎄", 200, per_character), "🎄");
  EXPECT_EQ(FitText("Łé", 50, per_character), "Łé");

  // With the grid's own font on a surface: what is left fits the name cell.
  velkin::gdi::Surface s(600, 20);
  s.set_FontName("Arial");
  s.set_FontSize(6.75);
  const std::string name(60, 'W');
  const std::string cut = FitText(name, 2000, [&](std::string_view t) { return s.TextWidth(t); });
  EXPECT_LT(s.TextWidth(cut), 2000);
  EXPECT_GE(s.TextWidth(cut + "WWW"), 2000);
  EXPECT_EQ((name.size() - cut.size()) % 3, 0u);
}

TEST(BulkGridTest, TabStopsAtBothEnds) {
  GridState g;
  g.EditRow = 2;
  g.EditColumn = GridColumn::DeviceType;
  MoveForward(g, 2);
  EXPECT_EQ(g.EditRow, 2);
  EXPECT_EQ(g.EditColumn, GridColumn::DeviceType);
  g.EditRow = 1;
  MoveForward(g, 2);
  EXPECT_EQ(g.EditRow, 2);
  EXPECT_EQ(g.EditColumn, GridColumn::Name);
  MoveForward(g, 2);
  EXPECT_EQ(g.EditColumn, GridColumn::Network);
  MoveBackward(g, 2);
  MoveBackward(g, 2);
  EXPECT_EQ(g.EditRow, 1);
  EXPECT_EQ(g.EditColumn, GridColumn::DeviceType);
  g.EditColumn = GridColumn::Name;
  MoveBackward(g, 2);
  EXPECT_EQ(g.EditRow, 1);
  EXPECT_EQ(g.EditColumn, GridColumn::Name);
}

TEST(BulkGridTest, TheEditCellFollowsTheViewAndTheViewTheEditCell) {
  struct Case {
    const char* what;
    GridState before;
    bool scrolled;
    GridState after;
  } cases[] = {
      {"scrolled past the edit cell", {20, 3, GridColumn::Device}, true, {20, 20, GridColumn::Name}},
      {"scrolled above the edit cell", {1, 40, GridColumn::Colour}, true, {1, 17, GridColumn::Name}},
      {"edit cell moved below the view", {1, 30, GridColumn::Device}, false,
       {14, 30, GridColumn::Device}},
      {"edit cell moved above the view", {20, 5, GridColumn::Name}, false,
       {5, 5, GridColumn::Name}},
      {"edit cell in view", {10, 12, GridColumn::Channel}, true, {10, 12, GridColumn::Channel}},
      {"view beyond the last row", {70, 70, GridColumn::Name}, true, {50, 70 > 50 ? 50 : 70,
                                                                      GridColumn::Name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridState g = c.before;
    FollowEditCell(g, 50, 17, c.scrolled);
    EXPECT_EQ(g.FirstRow, c.after.FirstRow);
    EXPECT_EQ(g.EditRow, c.after.EditRow);
    EXPECT_EQ(g.EditColumn, c.after.EditColumn);
  }
}

TEST(BulkGridTest, ADrawnRowShowsItsCellsOnPixels) {
  velkin::gdi::Surface area(kGridWidth / 15, kDataHeight / 15);
  area.set_FontName("Arial");
  area.set_FontSize(6.75);
  std::vector<ChannelRecord> rows(3);
  rows[1].Name = PaddedName("Tree");
  rows[1].Network = rows[1].LoadedNetwork = 1;
  rows[1].Device = rows[1].LoadedDevice = 2;
  rows[1].Channel = rows[1].LoadedChannel = 3;
  rows[1].DeviceType = 5;
  rows[1].Color = 0xFF;
  rows[2] = rows[1];
  rows[2].DeviceType = 12;
  GridState g;
  DrawRows(area, rows, g, 17);
  auto px = [&](int32_t x_px, int32_t y_px) { return area.Point(x_px * 15, y_px * 15); };
  // Row 1 lies on pixels 0 to 19; its edges are black, the old address cell grey.
  EXPECT_EQ(px(10, 0), 0);
  EXPECT_EQ(px(10, 19), 0);
  EXPECT_EQ(px(0, 10), 0);
  EXPECT_EQ(px(2000 / 15, 10), 0);
  EXPECT_EQ(px(2800 / 15, 16), kOldAddressGrey);
  // The colour text cell on the row's colour, then each swatch's own colour.
  EXPECT_EQ(px(5150 / 15, 16), 0xFF);
  for (const Swatch& s : kSwatches) {
    EXPECT_EQ(px((s.from + s.to) / 2 / 15, 10), s.colour) << s.from;
  }
  // The colour text cell is ruled on its right; the swatches meet without lines.
  EXPECT_EQ(px(347, 10), 0);
  for (const Swatch& s : kSwatches) {
    const int32_t edge = area.Point(s.from, 150);
    EXPECT_NE(edge, 0) << s.from;
  }
  // The RGB row: no swatches, white where they would be.
  EXPECT_EQ(px(5700 / 15, 19 + 10), 0xFFFFFF);
  // Below the last row everything is white.
  EXPECT_EQ(px(1000 / 15, 60), 0xFFFFFF);
}

}  // namespace
}  // namespace vavoviruv::channels
