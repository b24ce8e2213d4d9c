/*
 * Converts between decibels and sample levels, limiting extreme input at both ends instead of
 * failing.
 */
#include "vavoviruv/media/mod_decibels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modDecibels {

int32_t DecibelsToLevel(double db) {
  const double level = std::nearbyint(std::pow(10.0, db / 20.0) * 32767.0);
  // The negated comparison also sends NaN here, which must not reach the cast.
  if (!(level < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(std::max(level, 0.0));
}

double LevelToDecibels(int32_t level) {
  return 10.0 * std::log(static_cast<double>(std::max(level, 1)) / 32767.0);
}

}  // namespace modDecibels
