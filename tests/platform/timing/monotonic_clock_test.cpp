/*
 * Checks a clock moved by hand and a real one, both of which sleep towards deadlines. The manual
 * clock jumps and reports each wait to a callback, so its results are exact. The real clock can
 * only be held to bounds: not before the deadline, and never backwards.
 */
#include "platform/timing/monotonic_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/timing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using velkin::timing::ManualClock;
using velkin::timing::MonotonicClock;
using velkin::timing::SteadyClock;

TEST(ManualClock, SleepsJumpToTheirDeadlineAndReportEachWait) {
  std::vector<std::string> waits;
  // The start and the reported times are nanoseconds, so 5'000'000 reads as 5 ms.
  ManualClock clock(5'000'000, [&](int64_t from, int64_t to) {
    waits.push_back(std::to_string(from) + "->" + std::to_string(to));
  });
  MonotonicClock& c = clock;
  EXPECT_EQ(c.NowMs(), 5);
  c.SleepMs(3);
  c.SleepUntil(7ms);  // already past: no wait, time stays
  c.SleepUntil(10ms);
  c.SleepFor(0ns);
  clock.Advance(1ms);  // a test moving time is not a wait
  // 5 ms at the start, 3 slept, 2 more to reach the 10 ms deadline, then 1 advanced.
  EXPECT_EQ(c.Now(), 11ms);
  EXPECT_EQ(waits, (std::vector<std::string>{"5000000->8000000", "8000000->10000000"}));
}

TEST(SteadyClock, NeverReturnsBeforeTheDeadline) {
  // Spun (within the spin limit) and slept waits alike.
  for (const auto spin : {0ns, std::chrono::nanoseconds(2ms)}) {
    SteadyClock clock(spin);
    int64_t before = clock.NowNs();
    for (const auto wait : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(300us),
                            std::chrono::nanoseconds(3ms)}) {
      const auto deadline = clock.Now() + wait;
      clock.SleepUntil(deadline);
      const int64_t after = clock.NowNs();
      EXPECT_GE(after, deadline.count()) << spin.count() << " " << wait.count();
      EXPECT_GE(after, before);
      before = after;
    }
  }
}

TEST(SteadyClock, SharedClockIsOneAndRunsOnTheSameTimeBase) {
  EXPECT_EQ(SteadyClock::Shared(), SteadyClock::Shared());
  SteadyClock own;
  const int64_t a = own.NowNs();
  const int64_t b = SteadyClock::Shared()->NowNs();
  // Reading the shared clock between two readings of another one gives a <= b <= c only if both
  // count from the same origin.
  const int64_t c = own.NowNs();
  EXPECT_LE(a, b);
  EXPECT_LE(b, c);
}

}  // namespace
