/*
 * Lays out and draws the bulk editor's grid and turns clicks and Tab moves into cells. It keeps no
 * state of its own: GridState carries the view and the edit cell, and the channel rows are just
 * read. MoveForward and MoveBackward may take the edit cell out of view, so FollowEditCell has to
 * run before DrawRows. Column positions are written out separately in SpanOf, HitTest, DrawHeader
 * and DrawRows, so a change of layout must be made in all four.
 */
#include "vavoviruv/channels/bulk_grid.h"

#include <cmath>
#include <cstdio>

#include "platform/base/text_codec.h"
#include "vavoviruv/channels/channel_text.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::channels {

namespace {

constexpr int32_t kBlack = 0;
constexpr int32_t kTextInset = 30;  // two pixels
constexpr int32_t kColourTextWidth = 800;
constexpr int32_t kStripFrom = 5215;
constexpr int32_t kStripTo = 6400;

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Black text, or white on a dark fill, so a colour cell's own text stays readable.
int32_t TextColourOn(int32_t fill) {
  const int32_t r = fill & 0xFF, g = (fill >> 8) & 0xFF, b = (fill >> 16) & 0xFF;
  // The weights add up to 1000, so the sum runs from 0 to 255000 and the limit matches a
  // brightness of 100. Pure red gives 255 * 299 = 76245 and gets white text; pure green gives
  // 149685 and gets black.
  return r * 299 + g * 587 + b * 114 < 100000 ? kWhite : kBlack;
}

void DrawCell(velkin::gdi::Surface& s, int32_t x, int32_t y, int32_t w, int32_t h,
              std::string_view text, bool grey, int32_t fill, bool side_lines) {
  // Fills come before the lines, which they would otherwise paint over.
  if (grey) modGraphics::FillBox(s, x, y, x + w, y + h, kOldAddressGrey);
  // A white fill paints nothing, which lets the grey show and relies on the surface being white
  // already.
  if (fill != kWhite) modGraphics::FillBox(s, x, y, x + w, y + h, fill);
  s.Line(x, y, x + w, y, kBlack);
  s.Line(x, y + h, x + w, y + h, kBlack);
  if (side_lines) {
    s.Line(x, y, x, y + h, kBlack);
    s.Line(x + w, y, x + w, y + h, kBlack);
  }
  if (!text.empty()) {
    const std::string shown = FitText(std::string(text), w,
                                      [&](std::string_view t) { return s.TextWidth(t); });
    modGraphics::PrintAt(s, x + kTextInset, y + kTextInset, shown, TextColourOn(fill));
  }
}

}  // namespace

// The stretch from 2000 to 2900 belongs to no column: it shows the old address, which cannot be
// edited.
ColumnSpan SpanOf(GridColumn column) {
  switch (column) {
    case GridColumn::Name: return {0, 2000};
    case GridColumn::Network: return {2900, 500};
    case GridColumn::Device: return {3400, 500};
    case GridColumn::Channel: return {3900, 500};
    case GridColumn::Colour: return {4400, 2000};
    case GridColumn::DeviceType: return {6400, 2450};
  }
  return {0, 0};
}

bool IsFixedType(int32_t device_type) { return device_type >= 11 && device_type <= 13; }

std::string ColorToHex(int32_t colour) {
  char buf[8];
  // Red sits in the lowest byte and is printed first. The masks hold the output to six digits,
  // which fit the buffer with the terminator.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return buf;
}

std::optional<int32_t> HexToColor(std::string_view text) {
  // Characters after the sixth are ignored, and '~' marks the places that were not typed.
  std::string t(text.substr(0, 6));
  t.resize(6, '~');
  int32_t colour = 0;
  for (int32_t pair = 0; pair < 3; ++pair) {
    std::string digits;
    for (int32_t k = 0; k < 2; ++k) {
      const char c = t[static_cast<size_t>(pair * 2 + k)];
      if (c != '~') digits += c;
    }
    if (digits.empty()) digits = "00";
    // A lone digit is taken as the high one. "ABC" splits into AB, C0 and 00, which gives 0xC0AB.
    if (digits.size() == 1) digits += '0';
    const int32_t hi = HexDigit(digits[0]), lo = HexDigit(digits[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    colour |= (hi * 16 + lo) << (8 * pair);
  }
  return colour;
}

std::string FitText(std::string text, double width,
                    const std::function<double(std::string_view)>& text_width) {
  // Whole characters: a cut inside one would draw as a stray mark.
  size_t chars = velkin::text::Utf8Length(text);
  // Stops below three characters, which also keeps the unsigned count from wrapping. A text of 8
  // characters that does not fit shrinks to 5 and then 2, and those 2 stay even if they are too
  // wide.
  while (chars >= 3 && text_width(text) >= width) {
    text.resize(velkin::text::DropLastChars(text, 3).size());
    chars -= 3;
  }
  return text;
}

std::optional<GridHit> HitTest(double x, double y, int32_t first_row,
                               const std::vector<ChannelRecord>& rows) {
  // With first_row 5 and y 600, 600 / 285 rounds down to 2 and the row is 7. The floor sends a
  // negative y to a row above instead of to first_row.
  const int32_t row =
      first_row + static_cast<int32_t>(std::floor(std::nearbyint(y) / double(kRowHeight)));
  const bool exists = row >= 1 && row < static_cast<int32_t>(rows.size());
  // The swatch strip lies inside the colour column and is settled first. Comparisons are strict,
  // so a click exactly on the border at 5350 picks no swatch.
  if (x > kStripFrom && x < kStripTo) {
    if (!exists || IsFixedType(rows[static_cast<size_t>(row)].DeviceType)) return std::nullopt;
    for (const Swatch& s : kSwatches) {
      if (x > s.from && x < s.to) return GridHit{row, GridColumn::Colour, s.colour};
    }
    return std::nullopt;
  }
  if (!exists) return std::nullopt;
  struct Band {
    int32_t from, to;
    GridColumn column;
  };
  static constexpr Band kBands[] = {{0, 2000, GridColumn::Name},
                                    {2900, 3400, GridColumn::Network},
                                    {3400, 3900, GridColumn::Device},
                                    {3900, 4400, GridColumn::Channel},
                                    {4400, 5200, GridColumn::Colour},
                                    {6400, kGridWidth, GridColumn::DeviceType}};
  for (const Band& b : kBands) {
    if (x > b.from && x < b.to) return GridHit{row, b.column, std::nullopt};
  }
  return std::nullopt;
}

void MoveForward(GridState& g, int32_t last_row) {
  if (g.EditColumn == GridColumn::DeviceType) {
    if (g.EditRow >= last_row) return;
    ++g.EditRow;
    g.EditColumn = GridColumn::Name;
    return;
  }
  // Relies on the enum values being consecutive and in Tab order; the last column was handled
  // above, so the sum stays a valid column.
  g.EditColumn = static_cast<GridColumn>(static_cast<int32_t>(g.EditColumn) + 1);
}

void MoveBackward(GridState& g, int32_t) {
  if (g.EditColumn == GridColumn::Name) {
    if (g.EditRow <= 1) return;
    --g.EditRow;
    g.EditColumn = GridColumn::DeviceType;
    return;
  }
  // Name, the lowest value, was handled above, so this cannot go below 0.
  g.EditColumn = static_cast<GridColumn>(static_cast<int32_t>(g.EditColumn) - 1);
}

// If 10 rows are shown from row 1 and Tab moves to row 11, FirstRow becomes 11 - 10 + 1 = 2. If
// instead the view was scrolled to start at row 5 while row 2 was edited, the edit cell goes to
// the name in row 5.
void FollowEditCell(GridState& g, int32_t last_row, int32_t visible_rows, bool view_scrolled) {
  const int32_t shown = std::max(visible_rows, 1);
  const int32_t last_shown = g.FirstRow + shown - 1;
  if (g.EditRow < g.FirstRow || g.EditRow > last_shown) {
    if (view_scrolled) {
      g.EditRow = g.EditRow < g.FirstRow ? g.FirstRow : last_shown;
      g.EditColumn = GridColumn::Name;
    } else if (g.EditRow < g.FirstRow) {
      g.FirstRow = g.EditRow;
    } else {
      g.FirstRow = g.EditRow - shown + 1;
    }
  }
  // The upper limit is applied before the lower one, so with no rows (last_row 0) FirstRow still
  // ends at 1.
  if (g.FirstRow > last_row) g.FirstRow = last_row;
  if (g.FirstRow < 1) g.FirstRow = 1;
  if (g.EditRow > last_row) g.EditRow = std::max(last_row, 1);
}

void DrawHeader(velkin::gdi::Surface& header) {
  header.Cls();
  const struct {
    const char* text;
    int32_t x, width;
  } cells[] = {{"Channel Name", 0, 2000}, {"Old N/D/C", 2000, 900}, {"NET", 2900, 500},
               {"DEV", 3400, 500},        {"CHAN", 3900, 500},     {"Color", 4400, 2000},
               {"Device Type", 6400, 2450}};
  // Leaves one pixel (15 twips) at the bottom so the lower border line falls within the surface.
  const int32_t h = std::min<int32_t>(kHeaderHeight, static_cast<int32_t>(header.ScaleHeight()) - 15);
  for (const auto& c : cells) DrawCell(header, c.x, 0, c.width, h, c.text, false, kWhite, true);
}

void DrawRows(velkin::gdi::Surface& area, const std::vector<ChannelRecord>& rows,
              const GridState& g, int32_t visible_rows) {
  // Erases the previous picture; cells with a white fill do not paint their own background.
  modGraphics::FillBox(area, 0, 0, static_cast<int32_t>(area.ScaleWidth()),
                       static_cast<int32_t>(area.ScaleHeight()), kWhite);
  const int32_t last = static_cast<int32_t>(rows.size()) - 1;
  for (int32_t i = g.FirstRow; i <= last && i < g.FirstRow + visible_rows; ++i) {
    // Row 0 is not a grid row. Skipping it leaves its space blank, since y is counted from
    // FirstRow.
    if (i < 1) continue;
    const ChannelRecord& r = rows[static_cast<size_t>(i)];
    const int32_t y = (i - g.FirstRow) * kRowHeight;
    const int32_t h = kRowHeight;
    DrawCell(area, 0, y, 2000, h, Trimmed(r.Name), false, kWhite, true);
    // Shows the address from Load, so it stays the same while the new one is edited beside it.
    DrawCell(area, 2000, y, 900, h,
             AddressKey(r.LoadedNetwork, r.LoadedDevice, r.LoadedChannel), true, kWhite, true);
    DrawCell(area, 2900, y, 500, h, std::to_string(r.Network), false, kWhite, true);
    DrawCell(area, 3400, y, 500, h, HexDevice(r.Device), false, kWhite, true);
    DrawCell(area, 3900, y, 500, h, std::to_string(r.Channel), false, kWhite, true);
    if (IsFixedType(r.DeviceType)) {
      DrawCell(area, 4400, y, 2000, h, "RGB", false, kWhite, true);
    } else {
      // The text part ends at 5200, just short of the swatches that start at 5215.
      DrawCell(area, 4400, y, kColourTextWidth, h, ColorToHex(r.Color), false, r.Color, true);
      for (const Swatch& s : kSwatches) {
        DrawCell(area, s.from, y, s.to - s.from, h, "", false, s.colour, false);
      }
    }
    DrawCell(area, 6400, y, 2450, h, TypeName(r.DeviceType), false, kWhite, true);
  }
}

}  // namespace vavoviruv::channels
