/*
 * Converts intensities to percent and back, and samples to time texts and grid positions.
 */
#include "vavoviruv/common/mod_math.h"

#include <cmath>
#include <limits>

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace modMath {
using velkin::vb::Int;

double IntensityToPercent(int32_t intensity) { return 100.0 - (intensity - 1) / 239.0 * 100.0; }

// 50 % gives 240 - 119.5 = 120.5, which rounds to the even 120. Nothing is clamped, so a percent
// outside 0 to 100 gives an intensity outside 1 to 240.
int32_t PercentToIntensity(double percent) {
  return velkin::vb::CLng(240.0 - percent / 100.0 * 239.0);
}

std::string SampleToTimeText(int32_t sample, bool long_form) {
  // 64 bits are needed because the floored minute can start below the 32-bit range when the sample
  // is near its lower limit.
  const int64_t s64 = sample;
  const int64_t m = static_cast<int64_t>(Int(static_cast<double>(s64) / kSamplesPerMinute));
  const int64_t r = s64 - m * kSamplesPerMinute;
  const int64_t s = static_cast<int64_t>(Int(static_cast<double>(r) / kSamplesPerSecond));
  const int64_t within = r - s * kSamplesPerSecond;
  std::string text = std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
  if (long_form) {
    const int64_t c = static_cast<int64_t>(Int(static_cast<double>(within) / 882));
    if (c <= 0) {
      text += ".00";
    } else if (c < 10) {
      text += ".0" + std::to_string(c);
    } else {
      text += "." + std::to_string(c);
    }
  } else {
    // One tenth is 8820 samples: 44100 gives "0:00.500", while anything below 8820 within the
    // second adds no fraction.
    const int64_t t = static_cast<int64_t>(Int(static_cast<double>(within) / 8820));
    if (t > 0) text += "." + std::to_string(t) + "00";
  }
  return text;
}

int32_t SampleToX(int32_t sample, int32_t span, const GridView& view) {
  if (sample <= 0) return 0;
  // With ViewStart 100, ViewSpan 1000 and GridWidth 500, sample 301 gives 201 * 0.5 = 100.5 and so
  // x 100; sample 99 gives -0.5, floored to -1. A view without span gives 0.
  const double d = span == -1 ? static_cast<double>(sample) - view.ViewStart : span;
  const double scale =
      view.ViewSpan > 0 ? static_cast<double>(view.GridWidth) / view.ViewSpan : 0.0;
  const double x = Int(d * scale);
  // Converting a double outside the int32_t range is undefined in C++, so the limits are applied
  // before the cast.
  if (x > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (x < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

int32_t XToSamples(int32_t x, const GridView& view) {
  if (view.GridWidth == 0) throw velkin::VelkinError(11, "modMath.XToSamples", "Division by zero");
  return velkin::vb::IntL(x * (static_cast<double>(view.ViewSpan) / view.GridWidth));
}

}  // namespace modMath
