/*
 * Reads the kernel's monotonic clock in whole milliseconds and sleeps for a given number of them.
 */
#include "servers/lor_server/clock.h"

#include <time.h>

namespace velkin::lor_server {

int64_t SteadyClock::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SteadyClock::SleepMs(int32_t ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace velkin::lor_server
