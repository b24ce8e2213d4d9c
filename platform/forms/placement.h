#pragma once

// Where a form placed at the pointer goes, in twips: at the pointer (centred on it when asked, by
// half the form's size, truncated), kept inside the screen's width and above the bottom of the
// main window, never negative. Plain arithmetic with no Qt, so headless modules share it.

#include <algorithm>
#include <cstdint>

#include "platform/base/vb_math.h"

namespace velkin::forms {

struct Placement {
  int32_t left = 0;
  int32_t top = 0;
};

inline Placement PlaceAtCursor(int64_t cursor_left, int64_t cursor_top, int32_t form_width,
                               int32_t form_height, bool centre, int32_t screen_width,
                               int64_t main_bottom) {
  int64_t left = cursor_left;
  int64_t top = cursor_top;
  if (centre) {
    left -= vb::IDiv(form_width, 2);
    top -= vb::IDiv(form_height, 2);
  }
  if (left + form_width > screen_width) left = int64_t{screen_width} - form_width;
  if (top + form_height > main_bottom) top = main_bottom - form_height;
  left = std::clamp<int64_t>(left, 0, INT32_MAX);
  top = std::clamp<int64_t>(top, 0, INT32_MAX);
  return {static_cast<int32_t>(left), static_cast<int32_t>(top)};
}

}  // namespace velkin::forms
