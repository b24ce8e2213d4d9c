#include "importers/lor_two/lor_two_conversions.h"

#include <cmath>

#include "platform/base/text_codec.h"
#include "platform/base/vb_math.h"

namespace LorTwoIntake {

int32_t CentisecondsToSamples(int32_t centiseconds) {
  return velkin::vb::CLng(std::floor(static_cast<double>(centiseconds) / 100.0 * 88200.0));
}

int32_t CommandForEffectType(std::string_view effect_type, bool fading) {
  const std::string type = velkin::text::ToLowerAscii(effect_type);
  if (type == "intensity") return fading ? kCommandFade : kCommandSetIntensity;
  if (type == "shimmer") return kCommandShimmer;
  if (type == "twinkle") return kCommandTwinkle;
  return 0;
}

}  // namespace LorTwoIntake
