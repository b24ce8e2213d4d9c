/*
 * Works out which rows a paged event table shows and turns one event into its cell texts, without
 * touching a window.
 */
#include "vavoviruv/shell_forms/data_spy.h"

#include <algorithm>
#include <cstdio>

#include "data_model/events.h"

namespace vavoviruv::data_spy {

int32_t RowsShown(int32_t height, int32_t row_height) {
  if (row_height <= 0 || height < 0) return 0;
  return height / row_height;
}

// Consecutive pages share one row: from first = 0 with 20 rows the next page starts at 19. Near
// the end, with high = 99 and first = 90, it starts at 80. The sums use 64 bits so that they
// cannot overflow.
int32_t PageDown(int32_t low, int32_t high, int32_t first, int32_t rows) {
  const int64_t next =
      int64_t{high} < int64_t{first} + rows ? int64_t{high} - rows + 1 : int64_t{first} + rows - 1;
  return static_cast<int32_t>(std::max<int64_t>(next, low));
}

int32_t PageUp(int32_t low, int32_t first, int32_t rows) {
  if (int64_t{first} - rows < low) return low;
  return static_cast<int32_t>(int64_t{first} - rows + 1);
}

bool ShowsEvent(int32_t d, int32_t low, int32_t high, int32_t first, int32_t last) {
  return first >= 0 && d >= low && d <= high && d <= last;
}

std::string HexCell(int32_t value) {
  char buffer[16];
  // The cast makes -1 print as &FFFFFFFF.
  std::snprintf(buffer, sizeof buffer, "&%X", static_cast<uint32_t>(value));
  return buffer;
}

std::array<std::string, kColumns> RowCells(const VelkinData3::Events& events, int32_t d) {
  return {std::to_string(d),
          std::to_string(events.SampleNumber(d)),
          std::to_string(events.Network(d)),
          HexCell(events.Device(d)),
          std::to_string(events.Channel(d)),
          std::to_string(events.Command(d)),
          HexCell(events.StartIntensity(d)),
          HexCell(events.EndIntensity(d)),
          std::to_string(events.Setting(d, 0))};
}

}  // namespace vavoviruv::data_spy
