#pragma once

#include <cstdint>

namespace VelkinData3::modRampCalc {

// The two fade-rate bytes the controllers take for a fade lasting `length` samples
// (88200 per second).
void LengthToIntervals(int32_t length, int32_t& short_interval, int32_t& long_interval);

}  // namespace VelkinData3::modRampCalc
