#include "servers/dmx_server/monotonic_clock.h"

#include <cerrno>
#include <ctime>

namespace velkin::dmx_server {

std::chrono::nanoseconds MonotonicClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void MonotonicClock::SleepUntil(std::chrono::nanoseconds when) {
  const auto left = when - Now();
  if (left <= std::chrono::nanoseconds(0)) return;
  // Short waits (break, mark-after-break, the last stretch before a frame) are spun: a sleeping
  // thread on a busy machine wakes milliseconds late, which would stretch every frame.
  if (left <= kSpinLimit) {
    while (Now() < when) {
    }
    return;
  }
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(secs.count());
  ts.tv_nsec = static_cast<long>((when - secs).count());
  // An absolute deadline: a signal that interrupts the sleep cannot shorten the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace velkin::dmx_server
