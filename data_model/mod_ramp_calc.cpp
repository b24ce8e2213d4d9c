#include "data_model/mod_ramp_calc.h"

#include "platform/base/vb_math.h"

namespace VelkinData3::modRampCalc {

void LengthToIntervals(int32_t length, int32_t& short_interval, int32_t& long_interval) {
  double seconds = static_cast<double>(length) / 88200.0;
  if (seconds == 0) seconds = 0.001;
  // Written as 1 / (s / 506), not 506 / s: the two differ in the last bit near whole numbers,
  // and the controllers' tables were made with this form.
  const double rate = 1.0 / (seconds / 506.0);
  short_interval = velkin::vb::IntL(rate / 256.0);
  long_interval = velkin::vb::CLng(rate - static_cast<double>(short_interval) * 256.0);
  if (short_interval > 255) short_interval = 255;
  if (long_interval > 255) long_interval = 255;
  if (short_interval > 127) short_interval = 127;
  if (short_interval == 0) short_interval = 128;
  if (long_interval == 0) long_interval = 128;
}

}  // namespace VelkinData3::modRampCalc
