#pragma once

// The bulk channel editor's grid: its layout in twips, what a click picks, how the edit cell
// moves and follows the view, the colour text, and drawing the header and the rows on surfaces.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/surface.h"
#include "vavoviruv/channels/bulk_channels.h"

namespace vavoviruv::channels {

inline constexpr int32_t kRowHeight = 285;
inline constexpr int32_t kGridWidth = 8850;
inline constexpr int32_t kHeaderHeight = 255;
inline constexpr int32_t kDataHeight = 4935;
inline constexpr int32_t kOldAddressGrey = 0xAAAAAA;
inline constexpr int32_t kHeaderBack = 0xC0FFFF;

// The editable cells, in Tab order.
enum class GridColumn : int32_t { Name = 0, Network, Device, Channel, Colour, DeviceType };

struct ColumnSpan {
  int32_t x, width;
};
ColumnSpan SpanOf(GridColumn column);

struct Swatch {
  int32_t from, to, colour;
};
inline constexpr std::array<Swatch, 8> kSwatches = {{{5215, 5350, 0xFF},
                                                     {5350, 5500, 0x80FF},
                                                     {5500, 5650, 0xFFFF},
                                                     {5650, 5800, 0xAA00},
                                                     {5800, 5950, 0xFF0000},
                                                     {5950, 6100, 0xFF00FF},
                                                     {6100, 6250, 0xFFFFFF},
                                                     {6250, 6400, 0xAAEEFF}}};
// The device types the grid's list offers, in order (11 to 13 are neither offered nor changed).
inline constexpr std::array<int32_t, 10> kGridTypes = {1, 5, 6, 7, 9, 8, 10, 2, 3, 4};

// Types 11 to 13 show "RGB" for their colour and keep their type.
bool IsFixedType(int32_t device_type);

// "RRGGBB" of a colour (R + G * 256 + B * 65536): &H80FF gives "FF8000".
std::string ColorToHex(int32_t colour);
// Up to six hexadecimal digits red, green, blue; missing digits count as 0 ("FF" is &HFF, ""
// is 0). Nothing for a text with other characters.
std::optional<int32_t> HexToColor(std::string_view text);

// The text shortened by three characters (whole UTF-8 characters) at a time while it is at
// least `width` wide.
std::string FitText(std::string text, double width,
                    const std::function<double(std::string_view)>& text_width);

// What a mouse-up at (x, y) twips in the data area picks.
struct GridHit {
  int32_t row = 0;
  GridColumn column = GridColumn::Name;
  std::optional<int32_t> colour;  // a swatch's colour for the row
};
std::optional<GridHit> HitTest(double x, double y, int32_t first_row,
                               const std::vector<ChannelRecord>& rows);

// The edit cell and the view.
struct GridState {
  int32_t FirstRow = 1;
  int32_t EditRow = 1;
  GridColumn EditColumn = GridColumn::Name;
};
// Tab and Shift+Tab: through the cells of a row, then on to the next or previous row; the cell
// stays at the last row's Device Type and at row 1's Name.
void MoveForward(GridState& g, int32_t last_row);
void MoveBackward(GridState& g, int32_t last_row);
// Brings the edit cell and the view together before a redraw: a scrolled view takes the edit
// cell to its nearest shown row's name; a moved edit cell scrolls the view to it. FirstRow ends
// within 1 to the last row.
void FollowEditCell(GridState& g, int32_t last_row, int32_t visible_rows, bool view_scrolled);

// Draws the header cells.
void DrawHeader(velkin::gdi::Surface& header);
// Fills the data area white and draws the rows FirstRow to FirstRow + visible - 1.
void DrawRows(velkin::gdi::Surface& area, const std::vector<ChannelRecord>& rows,
              const GridState& g, int32_t visible_rows);

}  // namespace vavoviruv::channels
