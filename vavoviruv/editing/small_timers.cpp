/*
 * Holds the work done by the small timers and the helpers that connect a handler to a tick, with a
 * shared guard that reports a handler's standard exceptions instead of letting them out of the
 * tick.
 */
#include "vavoviruv/editing/small_timers.h"

#include <exception>
#include <memory>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {

namespace {

// A VelkinError keeps its own number, source and text; another std::exception is reported as
// number 5 under `source`.
void RunGuarded(const char* source, const std::function<void()>& body) {
  try {
    body();
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, source, e.what());
  }
}

}  // namespace

void SmallTimers::Guard(const char* source, const std::function<void()>& body) {
  RunGuarded(source, body);
}

void SmallTimers::tmrRedraw_Timer() {
  Guard("frmMain.tmrRedraw_Timer", [&] { x_.grid.RefreshGrid(-1, false); });
}

void SmallTimers::tmrRefreshGrid_Timer() {
  if (s_.FileBusy || s_.InDrawingMode) return;
  Guard("frmMain.tmrRefreshGrid_Timer", [&] { x_.grid.RefreshGrid(-1, false); });
}

void SmallTimers::tmrRedrawPreview_Timer() {
  // The steps share one guard, so a failure in one skips the rest, including the final copy to the
  // screen.
  Guard("frmMain.tmrRedrawPreview_Timer", [&] {
    x_.preview.ClearDisplay();
    x_.preview.ReloadPicture();
    x_.preview.ResizePreviewPicture();
    x_.preview.DrawChannelPreview(s_.ContextChannel, true);
    x_.preview.ShowBackBuffer();
  });
}

void SmallTimers::tmrResetApp_Timer() { x_.host.ResetApp(); }

void SmallTimers::tmrHeartbeatTimer_Timer() {
  Guard("frmMain.tmrHeartbeatTimer_Timer", [&] { x_.heartbeat.SendHeartbeats(); });
}

uint64_t ConnectOneShot(velkin::forms::Timer& timer, const char* source,
                        std::function<void()> handler) {
  // Switching off first lets the handler arm the timer again; done afterwards, it would undo that.
  // The timer is captured by reference and `source` as a bare pointer, so both must outlive the
  // connection.
  return timer.Tick.Connect([&timer, source, handler = std::move(handler)] {
    timer.set_Enabled(false);
    RunGuarded(source, handler);
  });
}

uint64_t ConnectRepeating(velkin::forms::Timer& timer, const char* source,
                          std::function<void()> handler) {
  return timer.Tick.Connect(
      [source, handler = std::move(handler)] { RunGuarded(source, handler); });
}

}  // namespace vavoviruv
