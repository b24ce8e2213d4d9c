/*
 * Checks SplitCells by the complete list of snap points it leaves, so stray, missing and repeated
 * points all fail. Refused requests must leave that list as it was and ask for no redraw.
 */
#include "vavoviruv/editing/split_cells.h"

#include <gtest/gtest.h>

#include <vector>

#include "data_model/file.h"

namespace vavoviruv {
namespace {

std::vector<int32_t> Points(const VelkinData3::File& f) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i <= f.Timeline()->GetBounds(); ++i)
    out.push_back(f.Timeline()->SampleNumber(i));
  return out;
}

struct SplitCase {
  const char* name;
  SplitSpec request;
  std::vector<int32_t> points;  // after, from a file with snap points 0 and 1000
};

TEST(SplitCellsTest, TypesOnOneRange) {
  // Forward points follow a logarithm whose base is the last field: with 4 parts and 10, point k
  // is 1000 * log10(1 + 9k/4), so k = 1 gives 512. Reverse mirrors it: 1000 - 889 = 111. The even
  // convex case halves the range at 500 and runs reverse, then forward: 130 and 500 + 370 = 870.
  const SplitCase cases[] = {
      {"equal parts", {0, 1000, 1, 4, 0}, {0, 250, 500, 750, 1000}},
      {"one part adds nothing", {0, 1000, 1, 1, 0}, {0, 1000}},
      {"10 ms step", {0, 1000, 2, 10, 0}, {0, 882, 1000}},
      {"forward", {0, 1000, 5, 4, 10}, {0, 512, 740, 889, 1000}},
      {"reverse", {0, 1000, 6, 4, 10}, {0, 111, 260, 488, 1000}},
      {"convex odd", {0, 1000, 7, 5, 10}, {0, 142, 365, 635, 858, 1000}},
      {"convex even", {0, 1000, 7, 4, 10}, {0, 130, 500, 870, 1000}},
      {"concave odd", {0, 1000, 8, 5, 10}, {0, 324, 455, 545, 676, 1000}},
      {"concave even", {0, 1000, 8, 4, 10}, {0, 370, 500, 630, 1000}},
      {"forward halves", {0, 1000, 5, 2, 10}, {0, 740, 1000}},
      {"an empty range", {500, 500, 5, 4, 10}, {0, 500, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VelkinData3::File f;
    f.Timeline()->Add(0);
    f.Timeline()->Add(1000);
    f.Length = 1000;
    int refreshes = 0;
    EXPECT_TRUE(SplitCells(f, c.request, [&] { ++refreshes; }));
    EXPECT_EQ(Points(f), c.points);
    EXPECT_EQ(refreshes, 1) << "one redraw, not one per point";
  }
}

TEST(SplitCellsTest, StepThatReachesTheEndExactlyStopsBeforeIt) {
  VelkinData3::File f;
  f.Timeline()->Add(0);
  f.Timeline()->Add(1764);
  // 882 + 882 lands on 1764, which is already a point and must not appear twice.
  EXPECT_TRUE(SplitCells(f, {0, 1764, 2, 10, 0}, nullptr));
  EXPECT_EQ(Points(f), (std::vector<int32_t>{0, 882, 1764}));
}

TEST(SplitCellsTest, EachCellOnItsOwnWithoutSplittingTheNewPointsAgain) {
  VelkinData3::File f;
  for (int32_t t : {0, 100, 300, 700, 2000}) f.Timeline()->Add(t);
  f.Length = 2000;
  // Each cell gets its midpoint: 50, 200 and 500. Walking over the new points as well would also
  // cut 0 to 50 at 25.
  EXPECT_TRUE(SplitCells(f, {0, 700, 3, 2, 0}, nullptr));
  EXPECT_EQ(Points(f), (std::vector<int32_t>{0, 50, 100, 200, 300, 500, 700, 2000}));
  // Up to the last snap point: the walk ends there.
  EXPECT_TRUE(SplitCells(f, {700, 99999, 3, 2, 0}, nullptr));
  EXPECT_EQ(Points(f).back(), 2000);
  // (700 + 2000) / 2 = 1350; the requested end of 99999 adds nothing past 2000.
  EXPECT_EQ(Points(f)[Points(f).size() - 2], 1350);
}

TEST(SplitCellsTest, BadRequestsAreRefused) {
  // Covers amounts of 0 and below, types 0 and 9, and a last field of 1 or 26 for the curved
  // types.
  const SplitSpec bad[] = {{0, 1000, 2, 0, 0},   {0, 1000, 4, -5, 0}, {0, 1000, 5, 4, 1},
                           {0, 1000, 7, 4, 26},  {0, 1000, 9, 4, 10}, {0, 1000, 0, 4, 10}};
  for (const auto& r : bad) {
    VelkinData3::File f;
    f.Timeline()->Add(0);
    f.Timeline()->Add(1000);
    int refreshes = 0;
    EXPECT_FALSE(SplitCells(f, r, [&] { ++refreshes; })) << r.SplitType << " " << r.Amount;
    EXPECT_EQ(Points(f), (std::vector<int32_t>{0, 1000}));
    EXPECT_EQ(refreshes, 0);
  }
}

}  // namespace
}  // namespace vavoviruv
