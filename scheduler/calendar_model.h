#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/schedule_store.h"

namespace velkin::scheduler {

// The Sunday on or before the first of the month: the calendar's top-left day.
Day GetCalStartDate(Day first_of_month);
// 6 rows when the sixth week still starts inside the month, else 5.
int32_t CalendarRows(Day first_of_month);
// "6 pm-11 pm", "6:30 pm-11:05 pm", "12 am-1 am".
std::string TimeString(int32_t start_minute, int32_t end_minute);
// Cuts characters until text + "..." fits (at least one character stays); whole when it fits.
std::string CropText(const std::string& text, double width,
                     const std::function<double(std::string_view)>& measure);

struct CalendarLabel {
  std::string key;
  std::string text;
  int32_t x = 0, y = 0, width = 0;  // pixels in the picture; the label line is 15 px high
};

struct CalendarCell {
  Day date{};
  bool other_month = false;
  bool today = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, from line to line
  std::vector<CalendarLabel> labels;
};

struct CalendarLayout {
  int32_t rows = 5;
  double cell_width = 0, row_height = 0;
  int32_t max_lines = 0;
  std::vector<CalendarCell> cells;  // rows x 7, Sunday first
};

inline constexpr int32_t kLabelTop = 15;   // 220 twips below a cell's top line
inline constexpr int32_t kLabelLine = 15;  // one label line

// The month as it is drawn in a picture of width x height pixels; labels from the store's day
// query (never the run loop's item), widths from `measure` in pixels.
CalendarLayout BuildCalendar(const ScheduleStore& store, int year, unsigned month, Day today,
                             int32_t width, int32_t height,
                             const std::function<double(std::string_view)>& measure,
                             std::map<std::string, int32_t>* label_widths = nullptr);

// The key of the label under a point of the picture, or empty.
std::string HitTest(const CalendarLayout& layout, int32_t x, int32_t y);

}  // namespace velkin::scheduler
