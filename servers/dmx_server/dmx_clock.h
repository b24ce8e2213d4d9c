#pragma once

// The monotonic clock the frame writer times itself by. Injected so tests can check the waits
// without real time passing.

#include <chrono>

namespace velkin::dmx_server {

class DmxClock {
 public:
  virtual ~DmxClock() = default;
  // Time since an arbitrary start; never goes back.
  virtual std::chrono::nanoseconds Now() = 0;
  // Returns at `when` or later; at once when `when` has passed.
  virtual void SleepUntil(std::chrono::nanoseconds when) = 0;
};

}  // namespace velkin::dmx_server
