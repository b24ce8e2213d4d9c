/*
 * Checks that staging events and snap points ends like writing them straight to the tables. A
 * StagedEvents is bound to an event table and a timeline, takes entries through Add and
 * AddSnapPoint, and is compared after Commit. Two tests feed the same input to a second table
 * through that table's own Add and expect equal contents; the snap point order test compares with
 * a fixed list.
 */
#include "importers/shared/staged_events.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "data_model/events.h"
#include "data_model/timeline.h"

namespace velkin::importers {
namespace {

// Rows fills this by position, so the order of the fields must match the order of its reads.
struct Row {
  int32_t n, d, c, s, command, a, b;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.n << "," << r.d << "," << r.c << " @" << r.s << " " << r.command << "}";
}

std::vector<Row> Rows(const VelkinData3::Events& ev) {
  std::vector<Row> rows;
  // GetBounds gives the index of the last row, not the number of rows, hence the <=.
  for (int32_t r = 0; r <= ev.GetBounds(); ++r) {
    rows.push_back({ev.Network(r), ev.Device(r), ev.Channel(r), ev.SampleNumber(r), ev.Command(r),
                    ev.StartIntensity(r), ev.EndIntensity(r)});
  }
  return rows;
}

// Staged events follow Events::Add whatever the table holds: an empty table ends byte for byte
// as adding straight to it, a table's own rows are replaced or kept as Add would, and an address
// too long for the keys is refused alone.
TEST(StagedEvents, CommitEndsAsAddingStraightToTheTable) {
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
    VelkinData3::Timeline timeline;
    if (c.table_has_events) {
      for (VelkinData3::Events* ev : {&direct, &committed}) {
        // The rows are added out of time order and get commands 89, 140 and 97, which differ from
        // the operation numbers used below, so a surviving row can be told from a replaced one.
        for (int32_t s : {-1, 50, 7}) ev->SetCommand(ev->Add(1, 2, 3, s), 90 + s);
      }
    }
    StagedEvents staged(committed, timeline);
    struct Op {
      int32_t d, c, s;
      bool overwrite;
    };
    // Where the table has events, the first operation replaces sample 7, while the fifth meets
    // sample 50 without overwrite and must leave command 140 there. In a table that starts empty,
    // both simply add a row.
    std::vector<Op> ops = {{2, 3, 7, true},   {2, 3, 8, false},  {1, 1, -1, false},
                           {5, 16, 3, false}, {2, 3, 50, false}, {1, 1, 0, true}};
    if (c.unstorable_address) ops.push_back({-2000000000, -2000000000, 4, false});
    int32_t op_number = 0;
    for (const Op& op : ops) {
      ++op_number;
      const int32_t row = direct.Add(1, op.d, op.c, op.s, op.overwrite);
      if (row >= 0) direct.SetCommand(row, op_number);
      StagedEvents::Event* e = staged.Add(1, op.d, op.c, op.s, op.overwrite);
      // Add on the staged side signals refusal with null exactly where the table's Add gives a
      // negative row.
      EXPECT_EQ(e != nullptr, row >= 0) << c.name << " op " << op_number;
      if (e) e->Command = op_number;
    }
    staged.Commit();
    EXPECT_EQ(Rows(committed), Rows(direct)) << c.name;
    // Equal rows are not enough: the undo data must match as well.
    EXPECT_EQ(committed.UndoData(), direct.UndoData()) << c.name;
    EXPECT_LT(committed.FindBegin(1, -2000000000, -2000000000), 0) << c.name;
    // An ordinary address is still found, so a refused one does not take the others with it.
    EXPECT_GE(committed.FindBegin(1, 5, 16), 0) << c.name;
    if (c.table_has_events) {
      EXPECT_EQ(committed.Command(committed.FindLeft(1, 2, 3, 50)), 140) << c.name;  // kept
      EXPECT_EQ(committed.Command(committed.FindLeft(1, 2, 3, 7)), 1) << c.name;     // replaced
      EXPECT_EQ(committed.Command(committed.FindLeft(1, 2, 3, 8)), 2) << c.name;
    }
  }
}

TEST(StagedEvents, SnapPointsAreWrittenOnceInTimeOrder) {
  VelkinData3::Events events;
  VelkinData3::Timeline timeline;
  StagedEvents staged(events, timeline);
  EXPECT_EQ(staged.LastSnapPoint(), 0);
  for (int32_t s : {500, 0, 88200, 500, 30869}) staged.AddSnapPoint(s);
  // This is the largest point, not the one added last, which was 30869.
  EXPECT_EQ(staged.LastSnapPoint(), 88200);
  staged.Commit();
  std::vector<int32_t> points;
  for (int32_t i = 0; i <= timeline.GetBounds(); ++i) points.push_back(timeline.SampleNumber(i));
  EXPECT_EQ(points, (std::vector<int32_t>{0, 500, 30869, 88200}));
}

// Many points, as an import of many channels gives them (each channel's times again, in order,
// then shuffled ones, negatives and the extremes): the timeline is the one adding each straight
// to it gives.
TEST(StagedEvents, ManySnapPointsGiveTheTimelineAddingEachGives) {
  std::vector<int32_t> input;
  for (int channel = 0; channel < 40; ++channel) {
    // The channel term takes only the values 0, 1 and 2, so these 12000 entries hold just 900
    // different times and most of them are duplicates.
    for (int32_t t = 0; t < 300; ++t) input.push_back(t * 882 + channel % 3);
  }
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) input.push_back(static_cast<int32_t>(rng() % 200000) - 100000);
  // Besides the two extremes, these values lie on both sides of 2^11, 2^16 and 2^22 and of their
  // negatives, and around zero.
  for (int32_t v : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1, 0,
                    65535, 65536, -65536, -65537, 2047, 2048, -2048, -2049, (1 << 22) - 1, 1 << 22,
                    -(1 << 22), -(1 << 22) - 1}) {
    input.push_back(v);
  }
  VelkinData3::Events events;
  VelkinData3::Timeline staged_timeline, straight;
  StagedEvents staged(events, staged_timeline);
  for (int32_t s : input) {
    staged.AddSnapPoint(s);
    straight.Add(s);
  }
  staged.Commit();
  // Equal bounds must hold before the loop, which uses the same index on both timelines.
  ASSERT_EQ(staged_timeline.GetBounds(), straight.GetBounds());
  for (int32_t i = 0; i <= straight.GetBounds(); ++i) {
    ASSERT_EQ(staged_timeline.SampleNumber(i), straight.SampleNumber(i)) << i;
  }
}

}  // namespace
}  // namespace velkin::importers
