/*
 * Reads the steady clock in nanoseconds and gives callers of Shared one common instance, made on
 * first use and kept afterwards.
 */
#include "platform/media/monotonic_clock.h"

#include <chrono>

namespace velkin::media {

int64_t SteadyClock::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::shared_ptr<MonotonicClock> SteadyClock::Shared() {
  static const std::shared_ptr<MonotonicClock> clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace velkin::media
