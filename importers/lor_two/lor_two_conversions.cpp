#include "importers/lor_two/lor_two_conversions.h"

#include <cmath>

#include "platform/base/vb_math.h"

namespace LorTwoIntake {

int32_t CentisecondsToSamples(int32_t centiseconds) {
  const double samples = static_cast<double>(centiseconds) / 100.0 * 88200.0;
  // Every effect time comes here: below 2^31 and not negative, cutting off the fraction is the
  // floor and the result fits, without the library's floor and rounding calls.
  if (centiseconds >= 0 && samples < 2147483648.0) return static_cast<int32_t>(samples);
  return velkin::vb::CLng(std::floor(samples));
}

bool TypeIs(std::string_view effect_type, std::string_view lower_name) {
  if (effect_type.size() != lower_name.size()) return false;
  for (size_t i = 0; i < effect_type.size(); ++i) {
    char c = effect_type[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_name[i]) return false;
  }
  return true;
}

int32_t CommandForEffectType(std::string_view effect_type, bool fading) {
  if (TypeIs(effect_type, "intensity")) return fading ? kCommandFade : kCommandSetIntensity;
  if (TypeIs(effect_type, "shimmer")) return kCommandShimmer;
  if (TypeIs(effect_type, "twinkle")) return kCommandTwinkle;
  return 0;
}

}  // namespace LorTwoIntake
