#pragma once

// Holds the DMX frame period on the monotonic clock. The event loop's timer only brings the
// server close to the next frame; the last stretch is waited on the clock, and deadlines follow
// a fixed grid so lateness of one tick does not push every later frame back.

#include <chrono>

namespace velkin::dmx_server {

class FramePacer {
 public:
  using ns = std::chrono::nanoseconds;

  // min_gap: the shortest time from one frame's start to the next, so a late frame is never cut
  // short on the line by the next break.
  FramePacer(ns period, ns min_gap) : period_(period), min_gap_(min_gap) {}

  // The first frame is due at once.
  void Start(ns now) { due_ = now; }
  ns due() const { return due_; }

  // Called with the time the frame just sent was started. The next deadline is one period after
  // the last one, but never less than min_gap after this frame's start; after a long stall the
  // grid restarts from this frame instead of sending a burst of catch-up frames.
  void Advance(ns frame_started);

  // How long the event loop may wait before the next frame: whole milliseconds, one short of
  // the deadline so the rest can be waited on the clock.
  std::chrono::milliseconds TimerWait(ns now) const;

 private:
  ns period_;
  ns min_gap_;
  ns due_{0};
};

}  // namespace velkin::dmx_server
