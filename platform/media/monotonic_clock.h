#pragma once

// The time source of the null audio output and of the clock smoothing: the steady clock in
// programs, a hand-driven clock in tests.

#include <atomic>
#include <cstdint>
#include <memory>

namespace velkin::media {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t NowNs() const = 0;
};

class SteadyClock final : public MonotonicClock {
 public:
  int64_t NowNs() const override;
  static std::shared_ptr<MonotonicClock> Shared();
};

// Moves only when told to.
class ManualClock final : public MonotonicClock {
 public:
  int64_t NowNs() const override { return now_.load(); }
  void AdvanceNs(int64_t ns) { now_.fetch_add(ns); }
  void AdvanceSeconds(double s) { AdvanceNs(static_cast<int64_t>(s * 1e9)); }

 private:
  std::atomic<int64_t> now_{1'000'000'000};
};

}  // namespace velkin::media
