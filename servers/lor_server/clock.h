#pragma once

// The server loop's time: monotonic milliseconds and the loop's short sleep. Tests give the loop
// a clock of their own.

#include <cstdint>

namespace velkin::lor_server {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int32_t ms) = 0;
};

class SteadyClock : public Clock {
 public:
  int64_t NowMs() override;
  void SleepMs(int32_t ms) override;
};

}  // namespace velkin::lor_server
