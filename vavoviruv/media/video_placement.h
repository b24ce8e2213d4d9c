#pragma once

// Where the video window goes after a move: floating with a caption on monitor 1, or borderless
// and full screen on any other monitor (and on monitor 1 too when allowed). A pure function of
// the moved-to position, the monitors, the program and the window's flags, so it is tested
// without a screen; frmVideo applies the result.

#include <cstdint>

#include "vavoviruv/media/monitors.h"

namespace frmVideoPlacement {

inline constexpr int32_t kWindowedWidth = 320;  // pixels
inline constexpr int32_t kCaptionAllowance = 26;
inline constexpr int32_t kReturnButtonSize = 33;  // 495 twips
inline constexpr double kDefaultAspect = 1.33;

struct Input {
  int32_t x = 0;  // the window frame's top-left, pixels
  int32_t y = 0;
  int32_t stored_left = 0;  // AlternateMediaLeft, twips
  int32_t stored_top = 0;   // AlternateMediaTop
  bool force_refresh = false;
  bool allow_fullscreen_on_monitor1 = false;
  bool auto_save_coordinates = false;
  int32_t program_kind = 1;  // 1 editor, 2 scheduler
  double aspect = kDefaultAspect;
  bool hide_cursor = false;  // as it is now
  // The program window's controls a floating window must leave clear (the editor's palette and
  // transport buttons), and that window's frame, all on screen in pixels; empty when none.
  MMonitors::PixelRect keep_clear;
  MMonitors::PixelRect owner;
};

enum class Mode { kUnchanged, kWindowed, kFullScreen };

struct Result {
  Mode mode = Mode::kUnchanged;
  int32_t monitor = 0;
  MMonitors::PixelRect window;  // frame position and client size (full screen: the monitor)
  MMonitors::PixelRect video;   // inside the window
  bool caption = true;
  bool return_button_visible = false;
  MMonitors::PixelRect return_button;
  bool hide_cursor = false;
  bool save_coordinates = false;
  int32_t saved_left = 0;  // twips
  int32_t saved_top = 0;
};

// The aspect ratio of a video of this native size; 1.33 when the size is unknown.
double VideoAspectRatio(int32_t width, int32_t height);

Result Place(const Input& in, MMonitors::MonitorList& monitors);

}  // namespace frmVideoPlacement
