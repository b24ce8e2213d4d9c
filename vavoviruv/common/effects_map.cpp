#include "vavoviruv/common/effects_map.h"

#include <random>

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace modMain {
namespace {
EffectsMap g_effects;

// A number in [0, 1) from a generator whose sequence is fixed by the standard.
class Rnd {
 public:
  explicit Rnd(uint32_t seed) : engine_(seed) {}
  double Next() {
    return static_cast<double>(engine_() - std::minstd_rand::min()) /
           (static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min()) + 1.0);
  }

 private:
  std::minstd_rand engine_;
};
}  // namespace

EffectsMap EffectsMap::Build(int32_t shimmer_block, int32_t twinkle_block) {
  if (shimmer_block <= 0 || twinkle_block <= 0) {
    throw velkin::VelkinError(11, "modMain.InitEffectsMap", "Division by zero");
  }
  using velkin::vb::CLng;
  EffectsMap map;
  auto& v = map.values_;
  Rnd rnd(1);
  for (int32_t i = 0; i < kSteps; ++i) {
    const int32_t shimmer = (i / shimmer_block) % 2 == 0 ? 65535 : 0;
    v[static_cast<size_t>(kShimmer + i)] = shimmer;
    // Halves go to even, so exactly 0.5 keeps the step off.
    v[static_cast<size_t>(kRandomShimmer + i)] = CLng(rnd.Next()) == 1 ? shimmer : 0;
  }
  int32_t level = 65535;
  int32_t parity = -1;
  for (int32_t i = 0; i < kSteps; ++i) {
    const int32_t e = (i / twinkle_block) % 2;
    v[static_cast<size_t>(kTwinkle + i)] = level;
    v[static_cast<size_t>(kRandomTwinkle + i)] = level;
    if (e != parity) {
      parity = e;
      level = CLng(rnd.Next() * 65535);  // takes effect from the next step
    }
  }
  return map;
}

const EffectsMap& ProgramEffectsMap() { return g_effects; }

void InitEffectsMap(int32_t shimmer_block, int32_t twinkle_block) {
  g_effects = EffectsMap::Build(shimmer_block, twinkle_block);
}

}  // namespace modMain
