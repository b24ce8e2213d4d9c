/*
 * Deadline arithmetic only: it reads no clock, callers pass the times in.
 */
#include "servers/dmx_server/frame_pacer.h"

#include <algorithm>

namespace velkin::dmx_server {

void FramePacer::Advance(ns frame_started) {
  // Period 30 ms, gap 24, due 100: a start at 101 gives 130, at 200 gives 224.
  due_ = std::max(due_ + period_, frame_started + min_gap_);
}

std::chrono::milliseconds FramePacer::TimerWait(ns now) const {
  const ns left = due_ - now - std::chrono::milliseconds(1);
  if (left <= ns(0)) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(left);
}

}  // namespace velkin::dmx_server
