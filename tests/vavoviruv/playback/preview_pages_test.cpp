#include "vavoviruv/playback/preview_pages.h"

#include <gtest/gtest.h>

namespace {

using namespace modPlayback;
constexpr uint64_t kGB = 1'000'000'000;

TEST(FramesFitInMemory, KeepsAReserveAndNeverAnswersBelowFour) {
  struct Case {
    uint64_t total, available;
    int64_t size;
    int32_t frames;
    bool low;
  };
  const Case cases[] = {
      {16 * kGB, 1 * kGB, 10'000'000, 97, false},   // reserve capped at 32,000,000
      {1 * kGB, 110'000'000, 10'000'000, 10, false},  // reserve 10,000,000: exactly 10
      {1 * kGB, 115'000'000, 10'000'000, 10, false},  // 10.5 rounds to even
      {1 * kGB, 125'000'000, 10'000'000, 12, false},  // 11.5 rounds to even
      {16 * kGB, 20'000'000, 10'000'000, 4, true},    // below the reserve
      {16 * kGB, 60'000'000, 10'000'000, 4, true},    // 2.8 pages
  };
  for (const Case& c : cases) {
    bool low = !c.low;
    EXPECT_EQ(FramesFitInMemory(c.size, {c.total, c.available}, &low), c.frames) << c.available;
    EXPECT_EQ(low, c.low) << c.available;
  }
}

TEST(PreviewPages, PageCountAndSizes) {
  const auto plenty = [] { return MemoryFigures{16 * kGB, 8 * kGB}; };
  EXPECT_EQ(PlanPreviewPages(700000, 705600, 1'000'000, plenty, 0).last_page, 0);
  EXPECT_EQ(PlanPreviewPages(3 * 705600, 705600, 1'000'000, plenty, 0).last_page, 3);
  const PagePlan p = PlanPreviewPages(3 * 705600, 705600, 1'000'000, plenty, 0);
  EXPECT_EQ(p.view_span, 705600);
  EXPECT_FALSE(p.on_disk);
  EXPECT_FALSE(p.low_memory);
  // The two pictures' pixels, 1 % more and 128 bytes.
  EXPECT_EQ(PageBytes(1000, 500, 1000, 20), static_cast<int64_t>(2'080'000 * 1.01) + 128);
}

TEST(PreviewPages, StorageFollowsMemoryAndTheSetting) {
  // Room for about 10 pages of 10 MB.
  const auto tight = [] { return MemoryFigures{1 * kGB, 110'000'000}; };
  const int32_t long_show = 300 * 88200;  // five minutes
  struct Case {
    int32_t setting;
    int32_t span;
    bool on_disk;
  };
  // One second widens by Int(x 1.1) to 189062, the first span of two seconds or more.
  const Case cases[] = {{0, 189062, true}, {2, 189062, false}, {1, 0, false}};
  for (const Case& c : cases) {
    const PagePlan p = PlanPreviewPages(long_show, 88200, 10'000'000, tight, c.setting);
    EXPECT_EQ(p.on_disk, c.on_disk) << c.setting;
    if (c.span) {
      EXPECT_EQ(p.view_span, c.span) << c.setting;
    } else {
      // Setting 1 widens until the pages fit in the room there is.
      EXPECT_LE(p.last_page, 10) << c.setting;
      EXPECT_GT(p.view_span, 189062);
    }
    EXPECT_FALSE(p.low_memory);
  }
  // Below the reserve the count is 4 (low); a short span still ends.
  const auto none = [] { return MemoryFigures{16 * kGB, 1'000'000}; };
  const PagePlan q = PlanPreviewPages(1000, 5, 10'000'000, none, 2);
  EXPECT_TRUE(q.low_memory);
  EXPECT_GE(q.view_span, 5);
  // A view without width gets the default span instead of dividing by zero.
  EXPECT_EQ(PlanPreviewPages(705600, 0, 1000, none, 2).view_span, 705600);
}

TEST(PreviewPages, NoPagesWhenThePlayRangeFitsTheView) {
  EXPECT_FALSE(PagesNeeded(true, 100000, 705600, 0, 705600));
  EXPECT_TRUE(PagesNeeded(true, 100000, 705601, 0, 705600));  // one sample past the edge
  EXPECT_TRUE(PagesNeeded(true, 0, 1000, 2000, 705600));      // starts left of the view
  EXPECT_TRUE(PagesNeeded(false, 100000, 200000, 0, 705600));
}

}  // namespace
