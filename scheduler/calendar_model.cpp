/*
 * Lays out a month as a grid of day cells with cropped schedule labels, and maps a point in the
 * picture back to a label's key. BuildCalendar takes the first day and the row count from the
 * helpers, then adds the cells row by row; HitTest relies on that order to index them. Cells and
 * labels are placed in pixels, while the label-line arithmetic is in twips, 15 to the pixel.
 */
#include "scheduler/calendar_model.h"

#include <algorithm>
#include <cmath>

namespace velkin::scheduler {
using namespace std::chrono;

Day GetCalStartDate(Day first) {
  // Sunday encodes as 0, so a month starting on Sunday stays put, while one starting on Wednesday
  // goes back 3 days.
  return first - days{weekday{first}.c_encoding()};
}

int32_t CalendarRows(Day first) {
  // Day 35 is where a sixth row would begin. In a 31-day month starting on Saturday the grid
  // begins 6 days early, so day 35 is the 30th and the row is needed.
  const year_month_day a{GetCalStartDate(first) + days{35}};
  const year_month_day f{first};
  return a.year() == f.year() && a.month() == f.month() ? 6 : 5;
}

std::string TimeString(int32_t start, int32_t end) {
  auto one = [](int32_t m) {
    // The % 24 makes an end of 1440 read "12 am".
    const int32_t h = m / 60 % 24, mi = m % 60;
    int32_t h12 = h % 12;
    if (h12 == 0) h12 = 12;
    std::string s = std::to_string(h12);
    if (mi > 0) s += (mi < 10 ? ":0" : ":") + std::to_string(mi);
    return s + (h < 12 ? " am" : " pm");
  };
  return one(start) + "-" + one(end);
}

std::string CropText(const std::string& text, double width,
                     const std::function<double(std::string_view)>& measure) {
  if (measure(text) <= width) return text;
  std::string t = text;
  while (t.size() > 1) {
    t.pop_back();
    // Never leave half a UTF-8 character.
    while (t.size() > 1 && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    if (measure(t + "...") <= width) break;
  }
  return t + "...";
}

CalendarLayout BuildCalendar(const ScheduleStore& store, int y, unsigned m, Day today,
                             int32_t width, int32_t height,
                             const std::function<double(std::string_view)>& measure,
                             std::map<std::string, int32_t>* label_widths) {
  CalendarLayout out;
  const Day first = sys_days{year{y} / month{m} / day{1}};
  out.rows = CalendarRows(first);
  out.cell_width = width / 7.0;
  out.row_height = static_cast<double>(height) / out.rows;
  // Whole label lines below the day number.
  out.max_lines = static_cast<int32_t>(std::lround(out.row_height * 15 - 220) / 225);
  // A 90 px row gives (1350 - 220) / 225 = 5 lines. Height 0 gives -220 / 225, which truncates to
  // 0, so only a negative height needs this clamp.
  if (out.max_lines < 0) out.max_lines = 0;
  const Day start = GetCalStartDate(first);
  for (int32_t i = 0; i < out.rows * 7; ++i) {
    CalendarCell c;
    c.date = start + days{i};
    const year_month_day ymd{c.date};
    c.other_month = ymd.month() != month{m};
    c.today = c.date == today;
    const int32_t col = i % 7, row = i / 7;
    // Neighbouring cells floor the same product for their common edge, so they meet without a gap:
    // at width 100, column 0 ends and column 1 starts at 14.
    c.x0 = static_cast<int32_t>(std::floor(col * out.cell_width));
    c.x1 = static_cast<int32_t>(std::floor((col + 1) * out.cell_width));
    c.y0 = static_cast<int32_t>(std::floor(row * out.row_height));
    c.y1 = static_cast<int32_t>(std::floor((row + 1) * out.row_height));
    int32_t k = 0;
    for (const ScheduleItem& it : store.FilterSchedule(c.date)) {
      if (k >= out.max_lines) break;
      const int32_t offset = kLabelTop + k * kLabelLine;
      if (offset > out.row_height) break;
      CalendarLabel l;
      l.key = it.key;
      // The text starts 4 px inside the cell, so taking 8 px off leaves a similar margin on the
      // right.
      l.text = CropText(TimeString(it.start_minute, it.end_minute) + " " + it.show_name,
                        std::floor(out.cell_width) - 8, measure);
      l.x = c.x0 + 4;
      l.y = c.y0 + offset;
      l.width = static_cast<int32_t>(std::lround(measure(l.text)));
      // emplace leaves an existing entry alone, so a key met again keeps its first width.
      if (label_widths) label_widths->emplace(l.key, l.width);
      c.labels.push_back(std::move(l));
      ++k;
    }
    out.cells.push_back(std::move(c));
  }
  return out;
}

std::string HitTest(const CalendarLayout& layout, int32_t x, int32_t y) {
  // Division truncates toward zero, so x = -5 would otherwise count as column 0.
  if (x < 0 || y < 0) return {};
  const auto cw = static_cast<int32_t>(std::lround(layout.cell_width));
  const auto rh = static_cast<int32_t>(std::lround(layout.row_height));
  if (cw <= 0 || rh <= 0) return {};
  const int32_t col = x / cw, row = y / rh;
  if (col > 6 || row >= layout.rows) return {};
  const size_t index = static_cast<size_t>(row * 7 + col);
  if (index >= layout.cells.size()) return {};
  const CalendarCell& c = layout.cells[index];
  // The line under the point in twips as the labels are placed (220 below the cell's top, 225
  // apart); the day-number strip above the first label counts as its line.
  const int32_t offset_tw = static_cast<int32_t>(std::lround(y - row * layout.row_height)) * 15;
  const int32_t line = std::max(1, (offset_tw - 220) / 225 + 1);
  if (static_cast<size_t>(line) > c.labels.size()) return {};
  const CalendarLabel& l = c.labels[static_cast<size_t>(line - 1)];
  // The 4 is the label's inset, so this is its right edge; the inset itself also counts as a hit.
  if (x < col * layout.cell_width + l.width + 4) return l.key;
  return {};
}

}  // namespace velkin::scheduler
