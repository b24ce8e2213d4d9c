#pragma once

// What a playback run needs of the program that plays: its main window (both the editor's and
// the scheduler's implement this), the media it is clocked by and the display steps that keep
// the preview in step. Tests implement it with a scripted clock and no window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transport/mm_comm_array.h"
#include "vavoviruv/common/host_window.h"
#include "vavoviruv/playback/media_clock.h"
#include "vavoviruv/playback/playback_state.h"

namespace modPlayback {

class PlaybackHost;

// The preview's part of a run: grid pages and cursor, visualizer frames and the time label.
// Every step does nothing until a display is plugged in.
class DisplaySteps {
 public:
  virtual ~DisplaySteps() = default;
  // Set-up: offsets, the grid pages' pre-roll, the first visualizer frame.
  virtual void Prepare(PlaybackHost&) {}
  // Grid modes, every pass: turn the page or move the cursor.
  virtual void GridStep(PlaybackHost&, int32_t /*current_sample*/) {}
  // Visualizer modes, every pass: the next preview frame when due.
  virtual void VisualizerStep(PlaybackHost&, int32_t /*current_sample*/) {}
  // With a window, every pass: the time label.
  virtual void TimeStep(PlaybackHost&, int32_t /*current_sample*/) {}
};

class PlaybackHost : public vavoviruv::HostWindow {
 public:
  virtual PlaybackState& Playback() = 0;
  virtual MediaClock& Media() = 0;
  virtual DisplaySteps& Display();

  // oSerialCOM, the window's serial-port controls 0 to 32.
  virtual velkin::transport::MMCommArray& oSerialCOM() = 0;

  // True when the run was handed this window (the editor); false when the program plays with
  // no window (the scheduler), which then gets no focus and no time label.
  virtual bool HandsInWindow() const = 0;
  // Whether the Space key may stop a run: the editor's yes, the scheduler's never.
  virtual bool SpaceMayStop() const = 0;
  // The asynchronous state of the Space key: bit 15 while down, bit 0 when pressed since the
  // last poll. Only a press stops a run; a Space held since before the run does not.
  virtual int16_t SpaceKeyState() = 0;
  // True when this window is the one in front.
  virtual bool IsForeground() const = 0;

  virtual bool HeartbeatTimerEnabled() const = 0;
  virtual void SetHeartbeatTimerEnabled(bool enabled) = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetFocus() = 0;
  virtual void SetTimeLabel(std::string_view text) = 0;
  // What the sub-status line shows now; nothing when it cannot be read.
  virtual std::optional<std::string> SubStatus() const { return std::nullopt; }
  // frmVideo.pbxVideo.Visible.
  virtual void SetVideoVisible(bool visible) = 0;
  // Puts ViewSpan, ChannelsShown, FirstChannel and ViewStart back to the saved view.
  virtual void RestoreSavedView() = 0;

  // The message pump (re-entrant: Stop, Play and the preview button run inside it) and a sleep.
  virtual void DoEvents() = 0;
  virtual void Sleep(int32_t ms) = 0;
  // While a window the user opens from DoEvents runs its own loop (a modal dialog), `pass` is
  // called in that loop until the handle is dropped, so the show is not held by the window. A
  // host whose pump never runs such a window keeps nothing.
  virtual std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) {
    (void)pass;
    return nullptr;
  }
  // A run's media ended under such a window: the run is closed down, though its call returns
  // only once the window is gone. Called from the window's loop.
  virtual void RunEndedUnderWindow() {}

  // HostWindow's serial-port members, over oSerialCOM.
  bool SerialPortExists(int32_t index) const override;
  bool SerialPortOpen(int32_t index) const override;
  void SetSerialPortOpen(int32_t index, bool open) override;
};

}  // namespace modPlayback
