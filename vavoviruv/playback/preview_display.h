#pragma once

// The preview during a run: the grid turning page by page under a moving time cursor, the
// visualizer's frames shown as the media reaches them, and the running time label. The pages,
// frames and audio view are made elsewhere and reached through PreviewSurfaces.

#include <cstdint>

#include "vavoviruv/common/mod_math.h"
#include "vavoviruv/playback/playback_host.h"

namespace velkin::gdi {
class Surface;
}

namespace modPlayback {

// What the display steps draw on and read; the Play handler prepares it before each run.
class PreviewSurfaces {
 public:
  virtual ~PreviewSurfaces() = default;
  // EDITOR_DISPLAY, the audio view's drawing (null when there is none) and the animation
  // back buffer.
  virtual velkin::gdi::Surface* GridDisplay() = 0;
  virtual velkin::gdi::Surface* AudioDrawing() = 0;
  virtual velkin::gdi::Surface* AnimationBuffer() = 0;

  // The pre-rendered pages: ready, their span, whether they sit in a disk file, and showing
  // page k of the grid and of the time ruler.
  virtual bool PagesReady() const = 0;
  virtual int32_t PageSpan() const = 0;
  virtual bool PagesOnDisk() const = 0;
  virtual void ShowPage(int32_t page) = 0;

  virtual void DrawAudio(int32_t start_sample, int32_t span) = 0;
  virtual void AudioOverlay() = 0;
  // Renders the visualizer frame of a sample into the animation back buffer.
  virtual void RenderPreviewFrame(int32_t sample) = 0;

  // The grid's view (for the cursor's x) and its start, moved from page to page.
  virtual modMath::GridView View() const = 0;
  virtual void SetViewStart(int32_t sample) = 0;
  // ForcePageRefresh: read and cleared.
  virtual bool TakeForcePageRefresh() = 0;
  // Samples per visualizer frame.
  virtual int32_t MonitorFrameSize() const = 0;
};

class PreviewDisplay final : public DisplaySteps {
 public:
  static constexpr int32_t kCursorStep = 882;  // the cursor moves at most once per 1/100 s
  static constexpr int32_t kPreRollMs = 1500;

  explicit PreviewDisplay(PreviewSurfaces& surfaces) : surfaces_(surfaces) {}

  void Prepare(PlaybackHost& host) override;
  void GridStep(PlaybackHost& host, int32_t current_sample) override;
  void VisualizerStep(PlaybackHost& host, int32_t current_sample) override;
  void TimeStep(PlaybackHost& host, int32_t current_sample) override;

  // x in twips of the cursor drawn on the grid display; -1 when none is. It outlives a run, so a
  // repeated run removes the bar the last one left; a redraw of the grid forgets it.
  int32_t TimeCursorX() const { return time_cursor_x_; }
  void ForgetCursor() { time_cursor_x_ = -1; }
  int32_t PreviewOffsetX() const { return offset_x_; }
  int32_t PreviewOffsetY() const { return offset_y_; }

 private:
  void MoveCursor(int32_t current_sample, bool on_audio_view);

  PreviewSurfaces& surfaces_;
  int32_t next_page_ = 0;
  int32_t next_cursor_ = 0;
  int32_t next_preview_ = 0;
  int32_t play_to_ = 0;
  int32_t offset_x_ = 0;
  int32_t offset_y_ = 0;
  int32_t time_cursor_x_ = -1;
};

}  // namespace modPlayback
