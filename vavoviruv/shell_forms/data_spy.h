#pragma once

// The data spy's paging and cell texts without its window.

#include <array>
#include <cstdint>
#include <string>

namespace VelkinData3 {
class Events;
}

namespace vavoviruv::data_spy {

inline constexpr int32_t kColumns = 9;
inline constexpr int32_t kColumnWidth = 1000;  // twips
inline constexpr std::array<const char*, kColumns> kTitles = {
    "Pointer", "Sample", "N", "D", "C", "Command", "SI", "EI", "Options"};
inline constexpr int32_t kSampleColumn = 1;

// Rows that fit: the largest r with r x row_height not above the height.
int32_t RowsShown(int32_t height, int32_t row_height);

// The first row after Dn and after Up. Neither goes below `low`; Dn on the last page keeps the
// last event in view.
int32_t PageDown(int32_t low, int32_t high, int32_t first, int32_t rows);
int32_t PageUp(int32_t low, int32_t first, int32_t rows);

// Whether row `d` of a page starting at `first` shows an event: inside low..high, inside the
// table (last event index `last`), and the page not starting before the table.
bool ShowsEvent(int32_t d, int32_t low, int32_t high, int32_t first, int32_t last);

// "&" and the value in upper-case hexadecimal; negative values as their 32-bit two's complement.
std::string HexCell(int32_t value);

// The nine texts of event `d`'s row.
std::array<std::string, kColumns> RowCells(const VelkinData3::Events& events, int32_t d);

}  // namespace vavoviruv::data_spy
