#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/app/app_paths.h"
#include "scheduler/show_ports.h"

namespace velkin::scheduler {
using namespace std::chrono;

local_seconds ToLocal(sys_seconds instant) {
  const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto day = local_days{year{tm.tm_year + 1900} / month(static_cast<unsigned>(tm.tm_mon + 1)) /
                              std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
  return day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

std::vector<sys_seconds> InstantsShowing(local_seconds wall) {
  // The offsets in effect a day either side of `wall` (no zone changes twice within two days)
  // each give one candidate; those that show `wall` are real.
  const sys_seconds as_utc{wall.time_since_epoch()};
  std::vector<sys_seconds> out;
  sys_seconds lo = sys_seconds::max(), hi = sys_seconds::min();
  for (const sys_seconds probe : {as_utc - hours{26}, as_utc + hours{26}}) {
    const sys_seconds cand = as_utc - (ToLocal(probe).time_since_epoch() - probe.time_since_epoch());
    if (ToLocal(cand) == wall && std::find(out.begin(), out.end(), cand) == out.end()) out.push_back(cand);
    lo = std::min(lo, cand);
    hi = std::max(hi, cand);
  }
  if (!out.empty()) {
    std::sort(out.begin(), out.end());
    return out;
  }
  // A wall time the clock skips: the first instant past it, which is the change itself.
  while (hi - lo > seconds{1}) {
    const sys_seconds mid = lo + (hi - lo) / 2;
    if (ToLocal(mid) >= wall) hi = mid;
    else lo = mid;
  }
  return {hi};
}

sys_seconds ToInstant(local_seconds wall) { return InstantsShowing(wall).front(); }

local_seconds LocalNow() { return ToLocal(floor<seconds>(system_clock::now())); }

SystemSchedulerClock::SystemSchedulerClock() {
  // A test clock: the wall time starts at the given local time and runs at the real rate.
  if (const char* v = std::getenv("VELKIN_TEST_LOCAL_TIME")) {
    int y, mo, d, h, mi, s;
    if (std::sscanf(v, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
      const local_seconds want = local_days{year{y} / month(static_cast<unsigned>(mo)) /
                                            std::chrono::day(static_cast<unsigned>(d))} +
                                 hours{h} + minutes{mi} + seconds{s};
      offset_ = ToInstant(want) - floor<seconds>(system_clock::now());
    }
  }
}

sys_seconds SystemSchedulerClock::Instant() { return floor<seconds>(system_clock::now()) + offset_; }

int64_t SystemSchedulerClock::MonotonicMs() {
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemSchedulerClock::SleepMs(int32_t ms) { app::SleepMs(ms); }

}  // namespace velkin::scheduler
