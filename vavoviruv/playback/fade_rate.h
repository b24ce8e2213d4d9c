#pragma once

// The two rate bytes of a compiled fade and the fade length they stand for. The output server's
// own rate word (computed from a Duration) is a different rule and lives with the server.

#include <cstdint>

namespace modPlayback {

struct RateBytes {
  int32_t High = 0;  // ShortInterval
  int32_t Low = 0;   // LongInterval
};

// Rate bytes as compiled data carries them for a fade of lengthSamples (0 or less counts as
// 0.001 s): rate = 506 x 88200 / length; a high or low part of 0 travels as 128.
RateBytes CompiledRateBytes(int32_t lengthSamples);

// The rate the bytes carry: the top bit of the high byte only marks a rate below 256.
inline int32_t RateFromBytes(int32_t rateLow, int32_t rateHigh) {
  return rateLow | ((rateHigh & 0x7F) << 8);
}

// Fade length in samples from the rate bytes, halves to even. A rate of 0 or below (never in
// compiled data) gives 0 rather than a division by zero.
int32_t FadeRateToSamples(int32_t rateLow, int32_t rateHigh);

// Bit 15 taken as the sign, so a 16-bit mask reaches the wire unchanged (&H8000 -> -32768).
inline int16_t SignExtend16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

}  // namespace modPlayback
