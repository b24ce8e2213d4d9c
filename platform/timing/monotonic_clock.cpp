/*
 * Reads and waits on CLOCK_MONOTONIC, so a deadline must be on the same scale as NowNs.
 */
#include "platform/timing/monotonic_clock.h"

#include <cerrno>
#include <ctime>

namespace velkin::timing {

int64_t SteadyClock::NowNs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SteadyClock::SleepUntilNs(int64_t when_ns) {
  const int64_t left = when_ns - NowNs();
  if (left <= 0) return;
  // Only a wait that is this short on entry is spun; a longer one sleeps right through, with no
  // spin at its end.
  if (left <= spin_ns_) {
    while (NowNs() < when_ns) {
    }
    return;
  }
  // 2,500,000,000 ns splits into 2 s and 500,000,000 ns.
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(when_ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(when_ns % 1'000'000'000);
  // An absolute deadline: a signal that interrupts the sleep cannot shorten the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

std::shared_ptr<MonotonicClock> SteadyClock::Shared() {
  static const std::shared_ptr<MonotonicClock> clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace velkin::timing
