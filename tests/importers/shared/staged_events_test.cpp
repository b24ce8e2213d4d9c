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

// An empty table ends byte for byte as adding straight to it. A table's own rows stay (a staged
// event at one of their keys is refused), and an address too long for the keys is dropped alone.
TEST(StagedEvents, CommitKeepsTableRowsAndDropsUnstorableAddresses) {
  struct Case {
    const char* name;
    bool table_has_events;
    bool unstorable_address;
  };
  const Case cases[] = {
      {"empty table", false, false},
      {"table with events", true, false},
      {"unstorable address", false, true},
      {"both", true, true},
  };
  for (const Case& c : cases) {
    VelkinData3::Events direct, committed;
    StagedEvents staged;
    if (c.table_has_events) {
      for (VelkinData3::Events* ev : {&direct, &committed}) {
        for (int32_t s : {-1, 50, 7}) ev->SetCommand(ev->Add(1, 2, 3, s), 90 + s);
      }
    }
    struct Op {
      int32_t d, c, s;
      bool overwrite;
    };
    std::vector<Op> ops = {{2, 3, 7, true},   {2, 3, 8, false},  {1, 1, -1, false},
                           {5, 16, 3, false}, {2, 3, 50, false}, {1, 1, 0, true}};
    if (c.unstorable_address) ops.push_back({-2000000000, -2000000000, 4, false});
    int32_t op_number = 0;
    for (const Op& op : ops) {
      ++op_number;
      const int32_t row = direct.Add(1, op.d, op.c, op.s, op.overwrite);
      if (row >= 0) direct.SetCommand(row, op_number);
      // Staging compares only with what it holds itself, not with the table's rows.
      if (StagedEvents::Event* e = staged.Add(1, op.d, op.c, op.s, op.overwrite)) {
        e->command = op_number;
      }
    }
    VelkinData3::Timeline timeline;
    staged.CommitTo(committed, timeline);
    if (!c.table_has_events) {
      EXPECT_EQ(Rows(committed), Rows(direct)) << c.name;
      EXPECT_EQ(committed.UndoData(), direct.UndoData()) << c.name;
    }
    EXPECT_LT(committed.FindBegin(1, -2000000000, -2000000000), 0) << c.name;
    EXPECT_GE(committed.FindBegin(1, 5, 16), 0) << c.name;
    // Rows already in the table stay; staged events at their keys are refused.
    if (c.table_has_events) {
      EXPECT_EQ(committed.Command(committed.FindLeft(1, 2, 3, 50)), 140) << c.name;
      EXPECT_EQ(committed.Command(committed.FindLeft(1, 2, 3, 7)), 97) << c.name;
      EXPECT_EQ(committed.Command(committed.FindLeft(1, 2, 3, 8)), 2) << c.name;
    }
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
