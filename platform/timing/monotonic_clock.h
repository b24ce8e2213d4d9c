#pragma once

// The suite's one time source for pacing and timeouts: the media engine's null output, the
// output servers' loops, the playback loop and the scheduler. Code takes a MonotonicClock& (or a
// shared one) so tests drive it with ManualClock (manual_clock.h) instead of waiting.

#include <chrono>
#include <cstdint>
#include <memory>

namespace velkin::timing {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;

  // Nanoseconds since an arbitrary start; never goes back. Safe to call from any thread.
  virtual int64_t NowNs() const = 0;
  // Returns at `when_ns` or later; at once when it has passed.
  virtual void SleepUntilNs(int64_t when_ns) = 0;

  std::chrono::nanoseconds Now() const { return std::chrono::nanoseconds(NowNs()); }
  int64_t NowMs() const { return NowNs() / 1'000'000; }
  void SleepUntil(std::chrono::nanoseconds when) { SleepUntilNs(when.count()); }
  void SleepFor(std::chrono::nanoseconds span) { SleepUntilNs(NowNs() + span.count()); }
  void SleepMs(int32_t ms) { SleepFor(std::chrono::milliseconds(ms)); }
};

// CLOCK_MONOTONIC, the clock the virtual adapters stamp their records with.
class SteadyClock final : public MonotonicClock {
 public:
  // Waits of up to `spin` are spun instead of slept: a sleeping thread on a busy machine wakes
  // milliseconds late, which a frame-paced writer cannot afford. The default never spins, so a
  // loop that sleeps a millisecond at a time leaves the processor to others.
  explicit SteadyClock(std::chrono::nanoseconds spin = std::chrono::nanoseconds(0))
      : spin_ns_(spin.count()) {}

  int64_t NowNs() const override;
  void SleepUntilNs(int64_t when_ns) override;

  // One non-spinning clock for code that has none injected.
  static std::shared_ptr<MonotonicClock> Shared();

 private:
  int64_t spin_ns_;
};

}  // namespace velkin::timing
