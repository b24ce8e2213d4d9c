#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>

#include "platform/app/app_paths.h"
#include "scheduler/show_ports.h"

namespace velkin::scheduler {
using namespace std::chrono;

local_seconds LocalNow() {
  const std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto day = local_days{year{tm.tm_year + 1900} / month(static_cast<unsigned>(tm.tm_mon + 1)) /
                              std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
  return day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

SystemSchedulerClock::SystemSchedulerClock() {
  // A test clock: the wall time starts at the given local time and runs at the real rate.
  if (const char* v = std::getenv("VELKIN_TEST_LOCAL_TIME")) {
    int y, mo, d, h, mi, s;
    if (std::sscanf(v, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
      const local_seconds want = local_days{year{y} / month(static_cast<unsigned>(mo)) /
                                            std::chrono::day(static_cast<unsigned>(d))} +
                                 hours{h} + minutes{mi} + seconds{s};
      offset_ = want - LocalNow();
    }
  }
}

local_seconds SystemSchedulerClock::Now() { return LocalNow() + offset_; }

int64_t SystemSchedulerClock::MonotonicMs() {
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemSchedulerClock::SleepMs(int32_t ms) { app::SleepMs(ms); }

}  // namespace velkin::scheduler
