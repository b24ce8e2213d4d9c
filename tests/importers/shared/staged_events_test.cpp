#include "importers/shared/staged_events.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data_model/events.h"
#include "data_model/timeline.h"

namespace velkin::importers {
namespace {

struct Row {
  int32_t n, d, c, s, command, a, b;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.n << "," << r.d << "," << r.c << " @" << r.s << " " << r.command << "}";
}

std::vector<Row> Rows(const VelkinData3::Events& ev) {
  std::vector<Row> rows;
  for (int32_t r = 0; r <= ev.GetBounds(); ++r) {
    rows.push_back({ev.Network(r), ev.Device(r), ev.Channel(r), ev.SampleNumber(r), ev.Command(r),
                    ev.StartIntensity(r), ev.EndIntensity(r)});
  }
  return rows;
}

// Staging must leave exactly what adding straight to the table leaves: same refusals, same
// replacements, same moves, in any order of arrival.
TEST(StagedEvents, EndsAsAddingStraightToTheTable) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) {
      return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    VelkinData3::Events direct;
    StagedEvents staged;
    for (int32_t op = 1; op <= 400; ++op) {
      const int32_t d = pick(1, 3), c = pick(9, 11);  // 9..11: keys of unequal text length
      if (pick(0, 19) == 0) {
        const int32_t td = pick(1, 3), tc = pick(9, 11);
        const bool moved = direct.MoveGroup(1, d, c, 1, td, tc) >= 0;
        const bool staged_moved = staged.MoveAddress(1, d, c, 1, td, tc);
        if (!moved) {
          // The table refuses a move of an address without events; staging accepts it as a
          // no-op. Both refuse a destination that has events.
          EXPECT_TRUE(!staged_moved || direct.FindBegin(1, d, c) < 0 || (d == td && c == tc));
        }
        continue;
      }
      const int32_t s = pick(-1, 30);
      // The table keeps a second opening event for an overwriting add at -1; imports add the
      // opening event only without overwriting.
      const bool overwrite = s != -1 && pick(0, 1) == 1;
      const int32_t row = direct.Add(1, d, c, s, overwrite);
      StagedEvents::Event* e = staged.Add(1, d, c, s, overwrite);
      ASSERT_EQ(row >= 0, e != nullptr) << "seed " << seed << " op " << op;
      if (row >= 0) {
        direct.SetCommand(row, op);
        direct.SetStartIntensity(row, op % 240);
        direct.SetEndIntensity(row, 240 - op % 240);
        *e = {op, op % 240, 240 - op % 240};
      }
    }
    VelkinData3::Events committed;
    VelkinData3::Timeline timeline;
    staged.CommitTo(committed, timeline);
    EXPECT_EQ(Rows(committed), Rows(direct)) << "seed " << seed;
    EXPECT_EQ(staged.EventCount(), static_cast<size_t>(direct.GetBounds() + 1));
  }
}

TEST(StagedEvents, SnapPointsAreWrittenOnceInTimeOrder) {
  StagedEvents staged;
  EXPECT_EQ(staged.LastSnapPoint(), 0);
  for (int32_t s : {500, 0, 88200, 500, 30869}) staged.AddSnapPoint(s);
  EXPECT_EQ(staged.LastSnapPoint(), 88200);
  VelkinData3::Events events;
  VelkinData3::Timeline timeline;
  staged.CommitTo(events, timeline);
  std::vector<int32_t> points;
  for (int32_t i = 0; i <= timeline.GetBounds(); ++i) points.push_back(timeline.SampleNumber(i));
  EXPECT_EQ(points, (std::vector<int32_t>{0, 500, 30869, 88200}));
}

}  // namespace
}  // namespace velkin::importers
