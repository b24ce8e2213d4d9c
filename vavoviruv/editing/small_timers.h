#pragma once

// The main window's small timers: deferred redraws, the deferred reset and the heartbeat, and
// the helpers that make a timer a one-shot. Other code arms a one-shot by enabling it; its
// handler switches it off first, so any number of armings before it fires give one run.

#include <cstdint>
#include <functional>

#include "platform/forms/timer.h"
#include "vavoviruv/common/host_window.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

// The light-drawing preview of one channel, drawn on the grid picture.
class ChannelPreview {
 public:
  virtual ~ChannelPreview() = default;
  // Clears the grid picture's background picture and drawing.
  virtual void ClearDisplay() = 0;
  virtual void ReloadPicture() = 0;
  virtual void ResizePreviewPicture() = 0;
  virtual void DrawChannelPreview(int32_t channel, bool show_channel_data) = 0;
  // Copies the whole grid back buffer onto the grid picture and shows it.
  virtual void ShowBackBuffer() = 0;
};

class Heartbeat {
 public:
  virtual ~Heartbeat() = default;
  virtual void SendHeartbeats() = 0;
};

class SmallTimers {
 public:
  struct Seams {
    GridPainter& grid;
    ChannelPreview& preview;
    Heartbeat& heartbeat;
    HostWindow& host;
  };
  SmallTimers(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  void tmrRedraw_Timer();
  // Dropped, not postponed, while a load or import runs or lights are being drawn.
  void tmrRefreshGrid_Timer();
  void tmrRedrawPreview_Timer();
  void tmrResetApp_Timer();
  void tmrHeartbeatTimer_Timer();

 private:
  void Guard(const char* source, const std::function<void()>& body);

  EditorState& s_;
  Seams x_;
};

// Makes `timer` a one-shot running `handler`: each tick switches it off, then runs the handler.
// The handler's errors go to the error handler under `source`. Returns the connection id.
uint64_t ConnectOneShot(velkin::forms::Timer& timer, const char* source,
                        std::function<void()> handler);
// Runs `handler` at every tick.
uint64_t ConnectRepeating(velkin::forms::Timer& timer, const char* source,
                          std::function<void()> handler);

}  // namespace vavoviruv
