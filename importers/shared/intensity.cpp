#include "importers/shared/intensity.h"

#include <algorithm>

#include "platform/base/vb_math.h"

namespace velkin::importers {

int32_t PercentToIntensity(double percent) { return vb::CLng(240.0 - percent / 100.0 * 239.0); }

int32_t PercentToClampedIntensity(double percent) {
  const double value = 240.0 - percent / 100.0 * 239.0;
  return vb::CLng(std::clamp(value, static_cast<double>(kFullOn), static_cast<double>(kOff)));
}

}  // namespace velkin::importers
