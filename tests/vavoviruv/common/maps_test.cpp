#include <gtest/gtest.h>

#include <set>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/effects_map.h"
#include "vavoviruv/common/colour_map.h"

namespace modMain {
namespace {

TEST(SpectrogramColorMap, Checkpoints) {
  const ColorMap map = BuildSpectrogramColorMap();
  struct Row {
    int index, r, g, b;
  } rows[] = {{0, 0, 0, 32},     {6, 0, 0, 224},     {7, 0, 0, 255},     {8, 0, 4, 255},
              {70, 0, 252, 255}, {71, 0, 255, 250},  {121, 0, 255, 0},   {122, 0, 255, 0},
              {123, 4, 255, 0},  {185, 252, 255, 0}, {186, 255, 250, 0}, {248, 255, 2, 0},
              {249, 255, 0, 0},  {255, 255, 0, 0}};
  for (const Row& row : rows) {
    const int32_t c = map[static_cast<size_t>(row.index)];
    EXPECT_EQ(c, row.r | row.g << 8 | row.b << 16) << "index " << row.index;  // 0x00BBGGRR
  }
  for (int32_t c : map) EXPECT_EQ(c & ~0xFFFFFF, 0);

  InitColorMap();
  EXPECT_EQ(SpectrogramColorMap(), map);
}

void ExpectEffectsRules(const EffectsMap& m, int32_t a, int32_t b) {
  int on_steps = 0, kept_on = 0;
  for (int32_t i = 0; i < EffectsMap::kSteps; ++i) {
    const bool on = (i / a) % 2 == 0;
    ASSERT_EQ(m.Shimmer(i), on ? 65535 : 0) << i;
    // Random shimmer only ever keeps an "on" step of the plain pattern.
    ASSERT_TRUE(m.RandomShimmer(i) == 0 || m.RandomShimmer(i) == m.Shimmer(i)) << i;
    on_steps += on;
    kept_on += m.RandomShimmer(i) != 0;
    ASSERT_EQ(m.Twinkle(i), m.RandomTwinkle(i)) << i;
    ASSERT_GE(m.Twinkle(i), 0);
    ASSERT_LE(m.Twinkle(i), 65535);
  }
  EXPECT_GT(kept_on, 0);
  EXPECT_LT(kept_on, on_steps);

  // Entry 0 is full on; then each random level holds for b steps, starting at entry 1.
  EXPECT_EQ(m.Twinkle(0), 65535);
  int runs = 0;
  for (int32_t start = 1; start < EffectsMap::kSteps; start += b) {
    ++runs;
    for (int32_t i = start; i < std::min(start + b, EffectsMap::kSteps); ++i) {
      EXPECT_EQ(m.Twinkle(i), m.Twinkle(start)) << "entry " << i;
    }
  }
  EXPECT_EQ(runs, (EffectsMap::kSteps - 1 + b - 1) / b);
}

TEST(EffectsMap, FollowsThePatternRules) {
  const EffectsMap m = EffectsMap::Build(4, 4);
  ExpectEffectsRules(m, 4, 4);
  for (int32_t i : {0, 1, 2, 3, 8, 112, 115}) EXPECT_EQ(m.Shimmer(i), 65535) << i;
  for (int32_t i : {4, 5, 6, 7, 12, 116, 119}) EXPECT_EQ(m.Shimmer(i), 0) << i;

  // Thirty random levels; neighbouring runs differ (a repeat would mean a lost level).
  std::vector<int32_t> levels;
  for (int32_t i = 1; i < 120; i += 4) levels.push_back(m.Twinkle(i));
  EXPECT_EQ(levels.size(), 30u);
  EXPECT_GT(std::set<int32_t>(levels.begin(), levels.end()).size(), 20u);

  ExpectEffectsRules(EffectsMap::Build(3, 5), 3, 5);
  ExpectEffectsRules(EffectsMap::Build(1, 1), 1, 1);
}

TEST(EffectsMap, SameOnEveryStartAndBlocksMustBePositive) {
  EXPECT_EQ(EffectsMap::Build(4, 4), EffectsMap::Build(4, 4));
  InitEffectsMap(4, 4);
  EXPECT_EQ(ProgramEffectsMap(), EffectsMap::Build(4, 4));
  // The twinkle levels do not depend on the shimmer block: both draw from one reseeded sequence
  // in a fixed order, 120 shimmer draws first.
  EXPECT_EQ(EffectsMap::Build(2, 4).Twinkle(1), EffectsMap::Build(4, 4).Twinkle(1));
  EXPECT_THROW(EffectsMap::Build(0, 4), velkin::VelkinError);
  EXPECT_THROW(EffectsMap::Build(4, -1), velkin::VelkinError);
}

}  // namespace
}  // namespace modMain
