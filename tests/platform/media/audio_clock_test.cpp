#include "platform/media/audio_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace velkin::media {
namespace {

constexpr int kRate = 44100;
constexpr int kPeriod = 1024;
constexpr int kLatency = 1024;

// Runs `periods` device pulls whose times jitter by up to `jitter_ns`, at `speed` times the
// nominal rate, sampling the clock every millisecond; returns the worst distance from the true
// count heard and checks the answers never fall.
double WorstError(int periods, int64_t jitter_ns, double speed) {
  AudioClock clock(kRate);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int64_t> jitter(0, jitter_ns);
  const double period_ns = 1e9 * kPeriod / kRate / speed;
  const int64_t start = 5'000'000'000;
  int64_t last = 0;
  double worst = 0.0;
  for (int k = 0; k < periods; ++k) {
    const double ideal = start + k * period_ns;
    clock.OnPeriod(static_cast<int64_t>(ideal) + jitter(rng), kPeriod, kPeriod, kLatency);
    for (double t = ideal; t < ideal + period_ns; t += 1e6) {
      const int64_t answer = clock.FramesAt(static_cast<int64_t>(t));
      EXPECT_GE(answer, last);
      last = answer;
      // After the loop settles, compare with the frames really heard at t.
      if (k > 200) {
        const double heard = (t - start) / period_ns * kPeriod - kLatency;
        worst = std::max(worst, std::abs(answer - heard));
      }
    }
  }
  return worst;
}

TEST(AudioClockTest, SmoothsJitteredPullsIntoTheTrueLine) {
  struct Case {
    const char* name;
    int64_t jitter_ns;
    double speed;
  };
  const Case cases[] = {
      {"steady device", 0, 1.0},
      {"3 ms of scheduling jitter", 3'000'000, 1.0},
      {"device 14% fast", 1'000'000, 1.14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Within 2 ms (88 frames) of the truth, although single pulls are up to 3 ms late.
    EXPECT_LT(WorstError(1500, c.jitter_ns, c.speed), 88.0 + c.jitter_ns * kRate / 2e9);
  }
}

TEST(AudioClockTest, StartsAtZeroCorrectsLatencyAndNeverPassesWhatWasDelivered) {
  AudioClock clock(kRate);
  EXPECT_EQ(clock.FramesAt(1'000'000), 0);
  const int64_t t0 = 1'000'000'000;
  const int64_t period_ns = 1'000'000'000LL * kPeriod / kRate;
  clock.OnPeriod(t0, kPeriod, kPeriod, kLatency);
  // The first period is still queued behind the latency: nothing heard yet.
  EXPECT_EQ(clock.FramesAt(t0 + period_ns / 2), 0);
  clock.OnPeriod(t0 + period_ns, kPeriod, kPeriod, kLatency);
  EXPECT_NEAR(clock.FramesAt(t0 + period_ns + period_ns / 2), kPeriod / 2, 2);
  // The device stops pulling: the count stops at what was handed over, less the latency.
  EXPECT_EQ(clock.FramesAt(t0 + 50 * period_ns), kPeriod);

  // An underrun period counts only its media frames.
  clock.OnPeriod(t0 + 2 * period_ns, kPeriod, 100, kLatency);
  clock.OnPeriod(t0 + 3 * period_ns, kPeriod, kPeriod, kLatency);
  EXPECT_NEAR(clock.FramesAt(t0 + 4 * period_ns), 2 * kPeriod + 100 - kLatency + kPeriod, 1);

  clock.Reset();
  EXPECT_EQ(clock.FramesAt(t0 + 5 * period_ns), 0);
}

}  // namespace
}  // namespace velkin::media
