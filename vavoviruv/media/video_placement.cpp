#include "vavoviruv/media/video_placement.h"

#include <algorithm>
#include <cmath>

namespace frmVideoPlacement {

namespace {

bool Overlap(const MMonitors::PixelRect& a, const MMonitors::PixelRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.left < b.right() &&
         b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// A floating window over the controls to keep clear goes where the dialogs open, centred over
// its program's window; still over them there (a small window), just right of them. A click
// meant for Play would otherwise land on its caption.
MMonitors::PixelRect ClearOfControls(MMonitors::PixelRect w, const Input& in) {
  if (!Overlap(w, in.keep_clear)) return w;
  if (in.owner.width > 0 && in.owner.height > 0) {
    w.left = in.owner.left + (in.owner.width - w.width) / 2;
    w.top = in.owner.top + (in.owner.height - w.height) / 2;
  }
  if (Overlap(w, in.keep_clear)) w.left = in.keep_clear.right();
  return w;
}

}  // namespace

double VideoAspectRatio(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return kDefaultAspect;
  return static_cast<double>(width) / height;
}

Result Place(const Input& in, MMonitors::MonitorList& monitors) {
  Result r;
  const int32_t X = in.x * MMonitors::kTwipsPerPixel;
  const int32_t Y = in.y * MMonitors::kTwipsPerPixel;
  if (X == in.stored_left && Y == in.stored_top && !in.force_refresh) return r;

  r.monitor = monitors.MonitorIndexFromPoint(in.x, in.y);
  const bool scheduler = in.program_kind == 2;
  r.hide_cursor = in.hide_cursor;
  if (r.monitor != 1 || in.allow_fullscreen_on_monitor1) {
    const MMonitors::CMonitor& m = monitors.Monitor(r.monitor);
    r.mode = Mode::kFullScreen;
    r.caption = false;
    r.window = m.Rect();
    r.video = {0, 0, m.Rect().width, m.Rect().height};
    // The way back: always in the editor; in the scheduler only where someone is watching the
    // operator's screen, since on a show screen the audience would see it.
    r.return_button_visible = !scheduler || r.monitor == 1;
    r.return_button = {m.Rect().width - kReturnButtonSize, 0, kReturnButtonSize, kReturnButtonSize};
    if (scheduler) r.hide_cursor = true;
  } else {
    r.mode = Mode::kWindowed;
    const double aspect = in.aspect > 0 && std::isfinite(in.aspect) ? in.aspect : kDefaultAspect;
    const int32_t height =
        static_cast<int32_t>(std::nearbyint(kWindowedWidth / aspect + kCaptionAllowance));
    // A floating window left beside the screens (a monitor since unplugged, a drop off the
    // edge) is pulled back onto monitor 1, where it can be seen and dragged.
    const MMonitors::PixelRect& m = monitors.Monitor(r.monitor).Rect();
    const MMonitors::PixelRect w = ClearOfControls({in.x, in.y, kWindowedWidth, height}, in);
    const int32_t left = std::clamp(w.left, m.left, std::max(m.left, m.left + m.width - kWindowedWidth));
    const int32_t top = std::clamp(w.top, m.top, std::max(m.top, m.top + m.height - height));
    r.window = {left, top, kWindowedWidth, height};
    r.video = {0, 0, kWindowedWidth, height - kCaptionAllowance};
    r.caption = true;
    r.return_button_visible = false;
    r.hide_cursor = false;
  }
  if (in.auto_save_coordinates) {
    // Where the window is now: a floating window pulled back is stored where it was put.
    r.save_coordinates = true;
    r.saved_left = r.mode == Mode::kWindowed ? r.window.left * MMonitors::kTwipsPerPixel : X;
    r.saved_top = r.mode == Mode::kWindowed ? r.window.top * MMonitors::kTwipsPerPixel : Y;
  }
  return r;
}

}  // namespace frmVideoPlacement
