#include "vavoviruv/playback/preview_display.h"

#include <cmath>

#include "platform/gdi/blit.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace modPlayback {

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The cursor bar: a white box three pixels wide, drawn inverted so drawing it again removes it.
void InvertBar(velkin::gdi::Surface& s, int32_t x, int32_t top) {
  const int32_t mode = s.DrawMode();
  s.set_DrawMode(velkin::gdi::kDrawModeInvert);
  modGraphics::FillBox(s, x - velkin::gdi::kTwipsPerPixel, top, x + velkin::gdi::kTwipsPerPixel,
                       s.Height(), kWhite);
  s.set_DrawMode(mode == velkin::gdi::kDrawModeInvert ? velkin::gdi::kDrawModeCopy : mode);
}

}  // namespace

void PreviewDisplay::Prepare(PlaybackHost& host) {
  const PlaybackState& state = host.Playback();
  play_to_ = state.PlayToSample;
  // The animation buffer sits centred on the grid display.
  auto* display = surfaces_.GridDisplay();
  auto* buffer = surfaces_.AnimationBuffer();
  if (display && buffer) {
    offset_x_ = static_cast<int32_t>(std::nearbyint(
        static_cast<double>(display->Width() / 2 - buffer->Width() / 2) /
        velkin::gdi::kTwipsPerPixel));
    offset_y_ = static_cast<int32_t>(std::nearbyint(
        static_cast<double>(display->Height() / 2 - buffer->Height() / 2) /
        velkin::gdi::kTwipsPerPixel));
  }
  // Pages read from a disk file take a moment: show the first one before the media starts.
  const int32_t mode = state.OutputMode;
  if (mode >= kVisualizerPreview && mode <= kVisualizerAndLights && surfaces_.PagesOnDisk() &&
      surfaces_.PageSpan() > 0) {
    surfaces_.ShowPage(state.PlayFromSample / surfaces_.PageSpan());
    host.Sleep(kPreRollMs);
  }
  if (IsVisualizerMode(mode)) {
    surfaces_.RenderPreviewFrame(state.PlayFromSample);
    if (display) display->Cls();
  }
  next_page_ = 0;
  next_cursor_ = 0;
  next_preview_ = state.PlayFromSample;
}

void PreviewDisplay::GridStep(PlaybackHost&, int32_t cur) {
  if (!surfaces_.PagesReady() || surfaces_.PageSpan() <= 0) {
    MoveCursor(cur, false);
    return;
  }
  const int32_t span = surfaces_.PageSpan();
  const bool forced = surfaces_.TakeForcePageRefresh();
  if (cur >= next_page_ || forced) {
    const int32_t start = (cur / span) * span;
    surfaces_.SetViewStart(start);
    next_page_ = start;
    surfaces_.ShowPage(next_page_ / span);
    surfaces_.DrawAudio(next_page_, span);
    surfaces_.AudioOverlay();
    time_cursor_x_ = -1;  // the fresh page carries no cursor
    next_page_ += span;
    return;
  }
  MoveCursor(cur, true);
}

void PreviewDisplay::MoveCursor(int32_t cur, bool on_audio_view) {
  if (cur <= next_cursor_) return;
  auto* display = surfaces_.GridDisplay();
  auto* audio = on_audio_view ? surfaces_.AudioDrawing() : nullptr;
  constexpr int32_t kAudioTop = 5;
  if (time_cursor_x_ > -1) {
    if (display) InvertBar(*display, time_cursor_x_, 0);
    if (audio) InvertBar(*audio, time_cursor_x_, kAudioTop);
  }
  time_cursor_x_ = modMath::SampleToX(cur, -1, surfaces_.View());
  if (display) InvertBar(*display, time_cursor_x_, 0);
  if (audio) InvertBar(*audio, time_cursor_x_, kAudioTop);
  if (display) display->Refresh();
  if (audio) audio->Refresh();
  next_cursor_ = cur + kCursorStep;
}

void PreviewDisplay::VisualizerStep(PlaybackHost&, int32_t cur) {
  if (cur < next_preview_) return;
  auto* display = surfaces_.GridDisplay();
  auto* buffer = surfaces_.AnimationBuffer();
  if (display && buffer) {
    velkin::gdi::BitBlt(*display, offset_x_, offset_y_, buffer->PixelWidth(),
                        buffer->PixelHeight(), *buffer, 0, 0, velkin::gdi::kSrcCopy);
    // Painted by the run's pump after the pass. A pump here, in the middle of the pass, would
    // let a window open where the run cannot go on under it.
    display->Refresh();
  }
  const int32_t step = surfaces_.MonitorFrameSize() > 0 ? surfaces_.MonitorFrameSize() : 2940;
  next_preview_ += step;
  if (next_preview_ < cur) next_preview_ = cur;  // missed frames are skipped, not shown late
  if (next_preview_ > play_to_) next_preview_ = play_to_;
  surfaces_.RenderPreviewFrame(next_preview_);
}

void PreviewDisplay::TimeStep(PlaybackHost& host, int32_t cur) {
  if (cur % kCursorStep != 0) host.SetTimeLabel(modMath::SampleToTimeText(cur, true));
}

}  // namespace modPlayback
