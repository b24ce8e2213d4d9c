#pragma once

// The test twin of the monotonic clock: time moves only when a test advances it or when code
// under test sleeps, so runs are exact and take no real time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/timing/monotonic_clock.h"

namespace velkin::timing {

class ManualClock final : public MonotonicClock {
 public:
  // Called after every sleep that moved time on, with the time before and after. A test uses it
  // to log the waits or to act at a given time (deliver a datagram, unplug an adapter).
  using SleepHook = std::function<void(int64_t from_ns, int64_t to_ns)>;

  explicit ManualClock(int64_t start_ns = 1'000'000'000, SleepHook on_sleep = nullptr)
      : now_(start_ns), on_sleep_(std::move(on_sleep)) {}

  int64_t NowNs() const override { return now_.load(); }
  // Jumps to `when_ns` (never back) and runs the hook; no real waiting.
  void SleepUntilNs(int64_t when_ns) override {
    const int64_t from = now_.load();
    if (when_ns <= from) return;
    now_.store(when_ns);
    if (on_sleep_) on_sleep_(from, when_ns);
  }

  void AdvanceNs(int64_t ns) { now_.fetch_add(ns); }
  void Advance(std::chrono::nanoseconds span) { AdvanceNs(span.count()); }
  void AdvanceSeconds(double s) { AdvanceNs(static_cast<int64_t>(s * 1e9)); }

  void OnSleep(SleepHook hook) { on_sleep_ = std::move(hook); }

 private:
  std::atomic<int64_t> now_;
  SleepHook on_sleep_;
};

}  // namespace velkin::timing
