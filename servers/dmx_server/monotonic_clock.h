#pragma once

#include "servers/dmx_server/dmx_clock.h"

namespace velkin::dmx_server {

// CLOCK_MONOTONIC, the clock the virtual adapters stamp their records with.
class MonotonicClock : public DmxClock {
 public:
  std::chrono::nanoseconds Now() override;
  void SleepUntil(std::chrono::nanoseconds when) override;

  static constexpr std::chrono::milliseconds kSpinLimit{2};
};

}  // namespace velkin::dmx_server
