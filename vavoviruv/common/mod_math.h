#pragma once

// Conversions between intensities and percent, and between samples, time texts and grid x.

#include <cstdint>
#include <string>

namespace modMath {

inline constexpr int32_t kSamplesPerSecond = 88200;
inline constexpr int32_t kSamplesPerMinute = 60 * kSamplesPerSecond;

// The part of the editor's view state the grid conversions read.
struct GridView {
  int32_t ViewStart = 0;  // first sample shown
  int32_t ViewSpan = 0;   // samples across the grid
  int32_t GridWidth = 0;  // the grid picture's width as it reports it
};

// 1 (full on) is 100 %, 240 (off) is 0 %.
double IntensityToPercent(int32_t intensity);
// The nearest intensity, halves to even: 50 % gives 120.
int32_t PercentToIntensity(double percent);

// "m:ss.cc" (long) or "m:ss" / "m:ss.t00" (short); every division floors, so samples before 0
// count back from the previous minute (-1 gives "-1:59.99").
std::string SampleToTimeText(int32_t sample, bool long_form);

// Grid x of a sample: 0 for samples at or before 0; `span` is the distance to convert, or -1
// for the distance from the view start. Samples left of the view give negative x. No cap: a wide
// grid gets its full width; only a value beyond 32 bits is held at the 32-bit limit.
int32_t SampleToX(int32_t sample, int32_t span, const GridView& view);

// Samples across `x` grid units; throws VelkinError 11 for a grid without width.
int32_t XToSamples(int32_t x, const GridView& view);

}  // namespace modMath
