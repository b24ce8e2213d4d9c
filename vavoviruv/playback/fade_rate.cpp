/*
 * Converts fade lengths at 88200 samples per second to rate byte pairs and back: one second gives
 * rate 506, High 1 and Low 250, which decode to 88200 samples again.
 */
#include "vavoviruv/playback/fade_rate.h"

#include <algorithm>
#include <cmath>

#include "platform/base/vb_math.h"

namespace modPlayback {

RateBytes CompiledRateBytes(int32_t lengthSamples) {
  const double length = lengthSamples > 0 ? static_cast<double>(lengthSamples) : 88200.0 * 0.001;
  const double rate = 506.0 * 88200.0 / length;
  const double whole = std::floor(rate / 256.0);
  RateBytes b;
  b.High = static_cast<int32_t>(std::min(whole, 127.0));
  if (b.High == 0) b.High = 128;
  // Rounding can lift a remainder of 255.5 or more to 256, which would not fit the byte.
  b.Low = std::min(velkin::vb::CLng(rate - 256.0 * whole), 255);
  if (b.Low == 0) b.Low = 128;
  return b;
}

int32_t FadeRateToSamples(int32_t rateLow, int32_t rateHigh) {
  const int32_t rate = RateFromBytes(rateLow, rateHigh);
  if (rate <= 0) return 0;
  return velkin::vb::CLng(88200.0 / (static_cast<double>(rate) / 506.0));
}

}  // namespace modPlayback
