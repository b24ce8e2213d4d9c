#pragma once

// The on/off and level patterns with which the preview imitates shimmer and twinkle: four tables
// of 120 16-bit circuit masks, one entry per 735-sample step (1/120 s).

#include <array>
#include <cstddef>
#include <cstdint>

namespace modMain {

class EffectsMap {
 public:
  static constexpr int32_t kSteps = 120;
  static constexpr int32_t kSamplesPerStep = 735;
  // Table offsets in the one block of 480 values.
  static constexpr int32_t kShimmer = 0;
  static constexpr int32_t kTwinkle = 120;
  static constexpr int32_t kRandomShimmer = 240;
  static constexpr int32_t kRandomTwinkle = 360;

  // Built from a generator reseeded with 1, so every build gives the same tables. Block lengths
  // are in steps and must be above 0 (VelkinError 11 otherwise).
  static EffectsMap Build(int32_t shimmer_block, int32_t twinkle_block);

  int32_t At(int32_t index) const { return values_[static_cast<size_t>(index)]; }  // 0..479
  int32_t Shimmer(int32_t step) const { return At(kShimmer + step); }
  int32_t Twinkle(int32_t step) const { return At(kTwinkle + step); }
  int32_t RandomShimmer(int32_t step) const { return At(kRandomShimmer + step); }
  int32_t RandomTwinkle(int32_t step) const { return At(kRandomTwinkle + step); }
  const std::array<int32_t, 480>& values() const { return values_; }

  bool operator==(const EffectsMap&) const = default;

 private:
  std::array<int32_t, 480> values_{};
};

// The program's table, filled by InitEffectsMap at start-up (with 4 and 4) and unchanged after.
const EffectsMap& ProgramEffectsMap();
void InitEffectsMap(int32_t shimmer_block, int32_t twinkle_block);

}  // namespace modMain
