/*
 * Exercises the Events table, rows ordered by network, device, channel and sample, through single
 * edits, bulk loads, undo snapshots, clones, the builder and channel runs. Small tests fix exact
 * rows and return values, with AddAll filling a table and Rows turning it into readable text.
 * Larger ones build the same table in two ways and compare UndoData, which also catches
 * differences in bytes that the getters do not show. The longest test drives a table and a sorted
 * map through the same random changes and compares them after each step. A sample of -1 marks a
 * channel's initial event, which has its own rules for removal, overwriting and moving. Refresh
 * counters are attached after the setup, so setup notifications are not counted.
 */
#include "data_model/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/events_builder.h"
#include "data_model/mod_ramp_calc.h"
#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/collections/refresh_counter.h"

namespace VelkinData3 {
namespace {

using velkin::test::RefreshCounter;

// Values in the order Events::Add takes them: network, device, channel, sample. EventRecord
// differs by putting the sample first, so the two brace lists cannot be swapped.
struct Ev {
  int n, d, c, s;
};

// Adds events and gives each a command equal to its sample, so rows can be recognised.
void AddAll(Events& ev, std::initializer_list<Ev> list) {
  // Add returns the row the event landed in, which depends on what is already there, so the
  // command must go to that row and not to the list position. The ASSERT ends just this helper on
  // a refused event; the calling test goes on.
  for (const auto& e : list) {
    const int row = ev.Add(e.n, e.d, e.c, e.s);
    ASSERT_GE(row, 0);
    ev.SetCommand(row, e.s);
  }
}

// Samples of the rows, in row order, as "n,d,c@s" for readable failures.
std::vector<std::string> Rows(const Events& ev) {
  std::vector<std::string> out;
  // GetBounds is the last row's index, not a count, so the loop includes it, and an empty table
  // with -1 gives no strings.
  for (int r = 0; r <= ev.GetBounds(); ++r) {
    out.push_back(std::to_string(ev.Network(r)) + "," + std::to_string(ev.Device(r)) + "," +
                  std::to_string(ev.Channel(r)) + "@" + std::to_string(ev.SampleNumber(r)));
  }
  return out;
}

TEST(LengthToIntervals, RateBytesOfKnownLengths) {
  struct Case {
    int length, short_interval, long_interval;
  };
  // 88200 samples make one second, so 882000 is 10 s. Inputs 1 and 0 give different long values,
  // 208 and 144, so zero is not simply raised to one sample.
  const Case cases[] = {
      {88200, 1, 250},       {44100, 3, 244}, {882000, 128, 51},
      {1, 127, 208},         {0, 127, 144},  // zero counts as a thousandth of a second
      {8820000, 128, 5},                     // 100 s: short 0 becomes 128
      {176400000, 128, 128},                 // 2000 s: both 0 become 128
  };
  for (const auto& t : cases) {
    // Both start at -9, a value no case expects, so an output that is left unwritten fails the
    // check.
    int s = -9, l = -9;
    modRampCalc::LengthToIntervals(t.length, s, l);
    EXPECT_EQ(s, t.short_interval) << t.length;
    EXPECT_EQ(l, t.long_interval) << t.length;
  }
}

TEST(Events, NewTableIsEmpty) {
  Events ev;
  EXPECT_EQ(ev.GetBounds(), -1);
  EXPECT_EQ(ev.FindBegin(1, 2, 3), -1);
  EXPECT_EQ(ev.FindEnd(1, 2, 3), -1);
  EXPECT_EQ(ev.FindLeft(1, 2, 3, 0), -1);
  EXPECT_EQ(Events::MaxSetting, 0);
  // Reading a row that does not exist gives 0 and not an error.
  EXPECT_EQ(ev.SampleNumber(0), 0);
}

// Channel 1,2,3 between neighbours that sort just before and after it.
class EventsWithNeighbours : public ::testing::Test {
 protected:
  // Added out of order on purpose. After sorting, channel 2 has rows 0 and 1, channel 3 rows 2 to
  // 4, channel 4 rows 5 and 6, and channel 10 row 7; the tests on this fixture use these row
  // numbers directly, so a changed event here shifts their expectations.
  void SetUp() override {
    AddAll(ev, {{1, 2, 3, 88200},
                {1, 2, 2, 500000},
                {1, 2, 3, -1},
                {1, 2, 4, -1},
                {1, 2, 3, 0},
                {1, 2, 2, 0},
                {1, 2, 4, 10},
                {1, 2, 10, 5}});
  }
  Events ev;
};

// Channel 10 comes after channel 4, which holds for numbers but not for text, where "10" sorts
// before "2". The initial event at -1 sorts ahead of sample 0 in its channel.
TEST_F(EventsWithNeighbours, RowsSortByAddressThenSample) {
  EXPECT_EQ(Rows(ev),
            (std::vector<std::string>{"1,2,2@0", "1,2,2@500000", "1,2,3@-1", "1,2,3@0",
                                      "1,2,3@88200", "1,2,4@-1", "1,2,4@10", "1,2,10@5"}));
}

TEST_F(EventsWithNeighbours, FindsStayWithinTheChannel) {
  struct Case {
    const char* what;
    int found;
    int expected;
  };
  // FindLeft gives the last row at or before the sample and FindRight the first row strictly after
  // it. For sample 50000 the left row is 3, since 0 <= 50000 < 88200. A hit by position alone is
  // not enough: the row before 1,2,3@-5 is row 1, but it belongs to channel 2, so the result is
  // -1.
  const Case cases[] = {
      {"left inside", ev.FindLeft(1, 2, 3, 50000), 3},
      {"left exact", ev.FindLeft(1, 2, 3, 88200), 4},
      {"left after last", ev.FindLeft(1, 2, 3, 9000000), 4},
      {"left before first: previous channel's row", ev.FindLeft(1, 2, 3, -5), -1},
      {"left exact initial", ev.FindLeft(1, 2, 3, -1), 2},
      {"right inside", ev.FindRight(1, 2, 3, 0), 4},
      {"right of last: next channel's row", ev.FindRight(1, 2, 3, 88200), -1},
      {"right before first", ev.FindRight(1, 2, 3, -2), 2},
      {"right of last channel", ev.FindRight(1, 2, 10, 5), -1},
      {"left of missing channel", ev.FindLeft(1, 2, 5, 100), -1},
      {"begin", ev.FindBegin(1, 2, 3), 2},
      {"end", ev.FindEnd(1, 2, 3), 4},
      {"begin of missing channel", ev.FindBegin(1, 2, 5), -1},
      {"end of 1,2,10 (sorted after 1,2,9)", ev.FindEnd(1, 2, 10), 7},
  };
  for (const auto& t : cases) EXPECT_EQ(t.found, t.expected) << t.what;
}

TEST_F(EventsWithNeighbours, EventLengthStopsAtTheChannelEnd) {
  EXPECT_EQ(ev.EventLength(3), 88200);  // 0 to 88200
  EXPECT_EQ(ev.EventLength(2), 1);      // -1 to 0
  EXPECT_EQ(ev.EventLength(4), 1);      // last of its channel, another channel follows
  EXPECT_EQ(ev.EventLength(7), 1);      // last row
  EXPECT_EQ(ev.EventLength(6), 1);
  EXPECT_EQ(ev.EventLength(5), 11);  // -1 to 10
  // Here the event that ends the length is at index 1, equal to GetBounds, so a bounds test that
  // stopped one row early would give 1 instead of 88200.
  Events tail;
  AddAll(tail, {{1, 1, 1, 0}, {1, 1, 1, 88200}});
  EXPECT_EQ(tail.EventLength(0), 88200);  // the next event is the table's last row
}

TEST_F(EventsWithNeighbours, EventLengthWriteSetsTheRateBytes) {
  // The pair 3 and 244 is what LengthToIntervals gives for 44100, so the write goes through the
  // same conversion. Row 3's distance to the next event is 88200, so the bytes follow the length
  // passed in and not the gap in the table.
  ev.SetEventLength(3, 44100);
  EXPECT_EQ(ev.ShortInterval(3), 3);
  EXPECT_EQ(ev.LongInterval(3), 244);
  ev.SetEventLength(99, 44100);  // ignored
}

TEST(Events, OverwriteRules) {
  Events ev;
  AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 100}, {1, 1, 1, 200}});
  ev.SetStartIntensity(1, 50);
  // Counts the Refresh notifications of this table. Take returns the count since the last Take and
  // starts again from zero, so each check covers just the calls between two Takes.
  RefreshCounter refresh(ev.Refresh);

  // A refused duplicate returns -1, sends no Refresh and leaves the existing row's values alone.
  EXPECT_EQ(ev.Add(1, 1, 1, 100), -1);
  EXPECT_EQ(refresh.Take(), 0);
  EXPECT_EQ(ev.StartIntensity(1), 50);

  // Replaced in place by a fresh row.
  EXPECT_EQ(ev.Add(1, 1, 1, 100, true), 1);
  EXPECT_EQ(ev.GetBounds(), 2);
  EXPECT_EQ(ev.StartIntensity(1), 0);
  EXPECT_EQ(ev.Command(1), 0);
  EXPECT_EQ(refresh.Take(), 2);  // the remove and the add

  // The initial event cannot be removed: it is handed back cleared, never doubled.
  ev.SetStartIntensity(0, 77);
  // Called twice so that the second call meets a row that is already cleared. It must again give
  // row 0 and not insert a second event at -1, which the row list below would show.
  EXPECT_EQ(ev.Add(1, 1, 1, -1, true), 0);
  EXPECT_EQ(ev.Add(1, 1, 1, -1, true), 0);
  EXPECT_EQ(Rows(ev), (std::vector<std::string>{"1,1,1@-1", "1,1,1@100", "1,1,1@200"}));
  EXPECT_EQ(ev.Command(0), 0);
  EXPECT_EQ(ev.StartIntensity(0), 0);
  EXPECT_EQ(ev.FindLeft(1, 1, 1, -1), 0);
  EXPECT_EQ(ev.Add(1, 1, 1, -1), -1);  // without Overwrite still refused
}

TEST(Events, RemoveSparesTheInitialEventButRemoveGroupTakesAll) {
  Events ev;
  AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 100}, {2, 1, 1, -1}});
  RefreshCounter refresh(ev.Refresh);
  // Row 0 is an initial event and row 3 is one past the last row; both calls must do nothing,
  // without a Refresh.
  ev.Remove(0);
  ev.Remove(3);
  EXPECT_EQ(ev.GetBounds(), 2);
  EXPECT_EQ(refresh.Take(), 0);
  ev.RemoveGroup(1, 1, 1);
  EXPECT_EQ(Rows(ev), (std::vector<std::string>{"2,1,1@-1"}));
  EXPECT_EQ(refresh.Take(), 1);
  // The group is already gone, so a second removal changes nothing and must not notify.
  ev.RemoveGroup(1, 1, 1);
  EXPECT_EQ(refresh.Take(), 0);
}

// A ranged removal leaves the same table as removing each row of the range on its own (back to
// front, so the indexes hold), initial events kept, and one Refresh where any row went.
TEST(Events, RangedRemovalMatchesRemovingEachRow) {
  // The seed is fixed, but uniform_int_distribution may map the same engine output differently in
  // different standard libraries, so a trial number identifies a table only for one library.
  std::mt19937 random(2604);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Events ev;
    for (int c = 1, channels = pick(1, 4); c <= channels; ++c) {
      // About one channel in four has no initial event, so ranges meet channels both with and
      // without a row that must stay.
      if (pick(0, 3) > 0) AddAll(ev, {{1, 1, c, -1}});
      // The set drops repeated samples. Add refuses duplicates, so without it the ASSERT inside
      // AddAll would fail.
      std::set<int> samples;
      for (int k = 0, events = pick(0, 12); k < events; ++k) samples.insert(pick(0, 40) * 10);
      for (int t : samples) AddAll(ev, {{1, 1, c, t}});
    }
    const int bounds = ev.GetBounds();
    // Ranges reach past both ends and counts may be zero or negative. An empty table has bounds
    // -1, which gives first from -3 to 1 and count from -1 to 3.
    const int first = pick(-3, bounds + 2), count = pick(-1, bounds + 4);
    // Cloned before either removal, so both tables start from the same rows, and each has its own
    // counter.
    auto one_by_one = ev.Clone();
    RefreshCounter each(one_by_one->Refresh);
    // The part of a range in front of row 0 still uses up the count: first -2 and count 4 give
    // last = 1, so just rows 0 and 1 are in range. A count of zero or less puts last below first
    // and the loop does not run.
    const int last = std::min(first + count - 1, bounds);
    for (int i = last; i >= std::max(first, 0); --i) one_by_one->Remove(i);

    RefreshCounter ranged(ev.Refresh);
    ev.RemoveRange(first, count);
    ASSERT_EQ(Rows(ev), Rows(*one_by_one)) << "first " << first << ", count " << count;
    EXPECT_EQ(ev.UndoData(), one_by_one->UndoData());
    // One-by-one removal notifies for each row that goes, so its total is reduced to whether
    // anything went at all. A range holding just initial events must give 0 on both sides.
    EXPECT_EQ(ranged.Take(), each.Take() > 0 ? 1 : 0);
    // Channels up to 4 are probed even when the trial made fewer, so finds for absent channels are
    // compared as well. Equal rows alone would not show that the seeks still point at the right
    // places after the range closed up.
    for (int c = 1; c <= 4; ++c) {
      const int t = pick(-1, 400);
      EXPECT_EQ(ev.FindLeft(1, 1, c, t), one_by_one->FindLeft(1, 1, c, t));
      EXPECT_EQ(ev.FindEnd(1, 1, c), one_by_one->FindEnd(1, 1, c));
    }
  }
}

TEST(Events, SampleNumberWriteMovesReplacesOrCopies) {
  Events ev;
  AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 100}, {1, 1, 1, 200}, {1, 1, 1, 300}});
  // Every value of row 1 is set to something other than zero, so what is carried over and what is
  // reset can be told apart after the move.
  ev.SetStartIntensity(1, 10);
  ev.SetEndIntensity(1, 90);
  ev.SetSetting(1, 0, 8);
  ev.SetShortInterval(1, 3);
  ev.SetLongInterval(1, 244);

  // Onto the event at 300: that one is replaced, the moved one keeps its values but not its
  // rate bytes.
  ev.SetSampleNumber(1, 300);
  EXPECT_EQ(Rows(ev), (std::vector<std::string>{"1,1,1@-1", "1,1,1@200", "1,1,1@300"}));
  // Commands equal the original samples, so 100 at sample 300 proves that the moved event stayed
  // and the one that was there went.
  EXPECT_EQ(ev.Command(2), 100);
  EXPECT_EQ(ev.StartIntensity(2), 10);
  EXPECT_EQ(ev.EndIntensity(2), 90);
  EXPECT_EQ(ev.Setting(2, 0), 8);
  EXPECT_EQ(ev.ShortInterval(2), 0);
  EXPECT_EQ(ev.LongInterval(2), 0);

  // The initial event stays and a copy appears at the new sample.
  ev.SetSampleNumber(0, 50);
  EXPECT_EQ(Rows(ev), (std::vector<std::string>{"1,1,1@-1", "1,1,1@50", "1,1,1@200", "1,1,1@300"}));
  // The copy carries the initial event's command, -1, which shows that its values came from there
  // and are not those of a fresh row.
  EXPECT_EQ(ev.Command(1), -1);

  RefreshCounter refresh(ev.Refresh);
  // With bounds 3, index 4 is the first one past the end. None of these may change a row or
  // notify.
  for (int bad : {-1, 4, 1000}) ev.SetSampleNumber(bad, 10);
  EXPECT_EQ(ev.GetBounds(), 3);
  EXPECT_EQ(refresh.Take(), 0);
}

TEST(Events, MoveGroupOnlyToAFreeAddress) {
  Events ev;
  AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 100}, {1, 1, 5, 7}, {3, 1, 1, 0}});
  ev.SetEndIntensity(1, 77);
  RefreshCounter refresh(ev.Refresh);

  // The result is the first row of the group at its new address. Channel 1,1,5 moves up to row 0
  // once the group has left, so 2,0,0 begins at row 1.
  EXPECT_EQ(ev.MoveGroup(1, 1, 1, 2, 0, 0), 1);
  EXPECT_EQ(Rows(ev), (std::vector<std::string>{"1,1,5@7", "2,0,0@-1", "2,0,0@100", "3,1,1@0"}));
  EXPECT_EQ(ev.Command(2), 100);
  EXPECT_EQ(ev.EndIntensity(2), 77);
  EXPECT_EQ(ev.FindLeft(2, 0, 0, 150), 2);
  EXPECT_GT(refresh.Take(), 0);

  // Kept so that a refused move can be shown to change nothing, neither at the source nor at the
  // occupied address.
  const auto before = Rows(ev);
  EXPECT_EQ(ev.MoveGroup(2, 0, 0, 3, 1, 1), -1);  // occupied
  EXPECT_EQ(ev.MoveGroup(9, 9, 9, 4, 4, 4), -1);  // nothing to move
  EXPECT_EQ(Rows(ev), before);
  EXPECT_EQ(refresh.Take(), 0);
}

TEST(Events, KeysThatDoNotFitTheirColumnsAreRefused) {
  Events ev;
  // The channel key joins network, device and channel with commas. Three numbers of 11 characters
  // make 35, more than the 24 the column holds, so nothing is stored.
  EXPECT_EQ(ev.Add(-2000000000, -2000000000, -2000000000, -2000000000), -1);
  EXPECT_EQ(ev.Add(-2000000000, -2000000000, 1, 5), -1);  // channel key of 25 characters
  EXPECT_EQ(ev.GetBounds(), -1);
  EXPECT_EQ(ev.Add(-200000000, -20000000, 1, -2000000000), 0);  // 24 and 35 characters
}

// A recordset with the nine event fields (names in mixed case), optionally Setting0.
Recordset EventRecordset(bool with_setting, DataTypeEnum address_type = adInteger) {
  Recordset rs;
  // Twelve characters are enough for the longest 32-bit number, which takes 11 with its minus
  // sign. The size matters for the tests that hold addresses as text.
  const int size = address_type == adInteger ? 4 : 12;
  rs.AppendField("network", address_type, size);
  rs.AppendField("DEVICE", address_type, size);
  rs.AppendField("Channel", address_type, size);
  rs.AppendField("SampleNumber", adInteger, 4);
  rs.AppendField("Command", adInteger, 4);
  rs.AppendField("StartIntensity", adInteger, 4);
  rs.AppendField("EndIntensity", adInteger, 4);
  rs.AppendField("ShortInterval", adInteger, 4);
  rs.AppendField("LongInterval", adInteger, 4);
  if (with_setting) rs.AppendField("Setting0", adInteger, 4);
  rs.Open();
  return rs;
}

void AddRecord(Recordset& rs, int n, int d, int c, int s, int command, int setting = 0) {
  rs.AddNew();
  // The name differs in case from the field appended as "network", so these writes rely on field
  // lookup ignoring case.
  rs.SetValue("Network", n);
  rs.SetValue("Device", d);
  rs.SetValue("Channel", c);
  rs.SetValue("SampleNumber", s);
  rs.SetValue("Command", command);
  // The intensities are derived from the command so that mixed-up columns show: a record with
  // command 10 must read back as 10, 11 and 12.
  rs.SetValue("StartIntensity", command + 1);
  rs.SetValue("EndIntensity", command + 2);
  rs.SetValue("ShortInterval", 3);
  rs.SetValue("LongInterval", 244);
  // Some recordsets are made without Setting0; for those the setting argument is ignored.
  if (rs.FieldExists("Setting0")) rs.SetValue("Setting0", setting);
}

TEST(EventsBulkCreate, SortsStablyAndKeepsTheFirstOfDuplicates) {
  Recordset rs = EventRecordset(true);
  AddRecord(rs, 2, 1, 1, 0, 10, 4);
  AddRecord(rs, 1, 1, 1, 500, 11);
  AddRecord(rs, 1, 1, 1, -1, 12);
  AddRecord(rs, 2, 1, 1, 0, 13);    // duplicate of the first record: dropped
  AddRecord(rs, 1, 1, 1, 500, 14);  // duplicate: dropped
  AddRecord(rs, 1, 1, 10, 5, 15);
  AddRecord(rs, 1, 1, 9, 5, 16);

  Events ev;
  // The load replaces the table, so 7,7,7 must not appear among the rows below.
  AddAll(ev, {{7, 7, 7, 7}});
  RefreshCounter refresh(ev.Refresh);
  ev.BulkCreate(rs);
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(Rows(ev),
            (std::vector<std::string>{"1,1,1@-1", "1,1,1@500", "1,1,9@5", "1,1,10@5", "2,1,1@0"}));
  // Commands identify the input records: 10 and 11 are the first of their repeats, while 13 and 14
  // were dropped. 16 comes before 15 because channel 9 sorts before channel 10.
  const std::vector<int> commands = {12, 11, 16, 15, 10};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(ev.Command(r), commands[r]) << r;
  EXPECT_EQ(ev.StartIntensity(4), 11);
  EXPECT_EQ(ev.EndIntensity(4), 12);
  EXPECT_EQ(ev.Setting(4, 0), 4);
  EXPECT_EQ(ev.ShortInterval(4), 3);
  EXPECT_EQ(ev.LongInterval(4), 244);
  EXPECT_EQ(ev.FindLeft(1, 1, 1, 400), 0);
  EXPECT_EQ(ev.FindEnd(1, 1, 1), 1);
}

TEST(EventsBulkCreate, FirstInInputOrderWinsInALargeShuffledLoad) {
  // Enough records that an unstable sort would reorder equal keys.
  Recordset rs = EventRecordset(true);
  const int kKeys = 60, kCopies = 5;
  std::mt19937 rng(11);
  std::vector<int> order(kKeys * kCopies);
  // Places each of the 60 keys five times among the 300 records before the shuffle.
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i % kKeys);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<int> first_command(kKeys, -1);
  for (size_t i = 0; i < order.size(); ++i) {
    const int key = order[i];
    // The sample, key * 1000, makes each key unique even where network and device or channel
    // repeat. The command is the record's position in the input, so it tells which of the five
    // copies was kept.
    AddRecord(rs, 1, key % 3, key % 4, key * 1000, static_cast<int>(i));
    if (first_command[key] < 0) first_command[key] = static_cast<int>(i);
  }
  Events ev;
  ev.BulkCreate(rs);
  ASSERT_EQ(ev.GetBounds(), kKeys - 1);
  // Loading over a fuller or an emptier table gives the very same rows.
  for (int rows : {200, 3}) {
    Events reused;
    // 200 rows are more than the 60 loaded and 3 are fewer, so the load has to shrink one table
    // and grow the other. Comparing snapshots shows any remains of the earlier rows.
    for (int r = 0; r < rows; ++r) reused.Add(r, r, r, r);
    reused.BulkCreate(rs);
    EXPECT_EQ(reused.UndoData(), ev.UndoData()) << rows;
  }
  for (int key = 0; key < kKeys; ++key) {
    // The key is present, so FindLeft must land exactly on it; the sample check after it rules out
    // an earlier row of the same channel.
    const int row = ev.FindLeft(1, key % 3, key % 4, key * 1000);
    ASSERT_GE(row, 0);
    EXPECT_EQ(ev.SampleNumber(row), key * 1000);
    EXPECT_EQ(ev.Command(row), first_command[key]) << "key " << key;
  }
}

TEST(EventsBulkCreate, OptionalSettingAndNumbersHeldAsText) {
  // Addresses are held as text and there is no Setting0 field. They must still sort as numbers: as
  // text, "10" would come before "9".
  Recordset rs = EventRecordset(false, adVarChar);
  AddRecord(rs, 10, 1, 1, 0, 1);
  AddRecord(rs, 9, 1, 1, 0, 2);
  rs.AddNew();  // fields left unset read as 0
  rs.SetValue("Network", " 9 ");
  rs.SetValue("Device", "1");
  rs.SetValue("Channel", "1");
  rs.SetValue("SampleNumber", 88200);
  Events ev;
  ev.BulkCreate(rs);
  EXPECT_EQ(Rows(ev), (std::vector<std::string>{"9,1,1@0", "9,1,1@88200", "10,1,1@0"}));
  for (int r = 0; r <= 2; ++r) EXPECT_EQ(ev.Setting(r, 0), 0);
  // Row 1 comes from the last record, at sample 88200, whose Command was not set.
  EXPECT_EQ(ev.Command(1), 0);
  EXPECT_EQ(ev.FindRight(9, 1, 1, 0), 1);
}

TEST(EventsBulkCreate, BadInputLeavesTheTableAsItWas) {
  Events ev;
  AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 100}});
  const std::string before = ev.UndoData();
  RefreshCounter refresh(ev.Refresh);

  // A missing field is handled differently from bad values: the load returns without throwing and
  // keeps the old rows.
  Recordset missing;  // no LongInterval field
  for (const char* f : {"Network", "Device", "Channel", "SampleNumber", "Command", "StartIntensity",
                        "EndIntensity", "ShortInterval"}) {
    missing.AppendField(f, adInteger, 4);
  }
  missing.Open();
  missing.AddNew();
  ev.BulkCreate(missing);
  EXPECT_EQ(ev.UndoData(), before);

  Recordset text = EventRecordset(true, adVarChar);
  // A good record comes first, so the failure strikes after part of the input has been read, and
  // the rows already in the table must survive that.
  AddRecord(text, 1, 1, 1, 0, 1);
  text.AddNew();
  text.SetValue("Network", "two");
  EXPECT_THROW(ev.BulkCreate(text), velkin::VelkinError);
  EXPECT_EQ(ev.UndoData(), before);

  Recordset too_long = EventRecordset(true);
  AddRecord(too_long, -2000000000, -2000000000, 1, 0, 1);
  EXPECT_THROW(ev.BulkCreate(too_long), velkin::VelkinError);
  EXPECT_EQ(ev.UndoData(), before);
  // The counter has not been read since before the first attempt, so this one check covers all
  // three failed loads.
  EXPECT_EQ(refresh.Take(), 0);

  // A recordset that has the fields but no records is valid input: it empties the table and
  // notifies once, unlike the failures above.
  Recordset empty = EventRecordset(true);
  ev.BulkCreate(empty);
  EXPECT_EQ(ev.GetBounds(), -1);
  EXPECT_EQ(refresh.Take(), 1);
}

// An empty table is filled as the records are read; a bad record part-way through must still
// leave it empty, with no refresh, and ready for the next load.
TEST(EventsBulkCreate, BadInputPartWayLeavesAnEmptyTableEmpty) {
  const struct {
    const char* name;
    std::vector<EventRecord> records;
  } cases[] = {
      {"address too long after good rows",
       {{-1, 1, 1, 1, 33}, {0, 1, 1, 1, 33}, {5, 1, 1, 2, 33}, {0, -2000000000, -2000000000, 1}}},
      {"address too long after the order breaks",
       {{-1, 1, 1, 2, 33}, {0, 1, 1, 1, 33}, {0, 1, 1, 3, 33}, {0, -2000000000, -2000000000, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Events ev;
    RefreshCounter refresh(ev.Refresh);
    EXPECT_THROW(ev.BulkCreate(c.records), velkin::VelkinError);
    EXPECT_EQ(ev.GetBounds(), -1);
    EXPECT_EQ(refresh.Take(), 0);
    // One record after a failed load must give exactly one row; rows left over from the failure
    // would raise the bounds or put another sample in row 0.
    ev.BulkCreate(std::vector<EventRecord>{{7, 1, 1, 1, 34, 1, 2}});
    ASSERT_EQ(ev.GetBounds(), 0);
    EXPECT_EQ(ev.SampleNumber(0), 7);
    EXPECT_EQ(ev.Command(0), 34);
  }

  Events ev;
  Recordset text = EventRecordset(true, adVarChar);
  AddRecord(text, 1, 1, 1, 0, 1);
  AddRecord(text, 1, 1, 1, 5, 1);
  text.AddNew();
  text.SetValue("Network", "two");
  EXPECT_THROW(ev.BulkCreate(text), velkin::VelkinError);
  EXPECT_EQ(ev.GetBounds(), -1);
}

// A bulk load writes each row byte for byte as adding the events one at a time does, whatever
// the digit counts of neighbouring rows (a channel's keys are kept from row to row and only the
// sample's digits rewritten), in table order and out of it.
TEST(EventsBulkCreate, RowsAreByteForByteThoseOfAddingOneByOne) {
  // Signs and digit counts vary so that a short key often follows a long one; digits left behind
  // from the longer key would then differ from a freshly added row.
  const int32_t parts[] = {0, 1, 9, 10, -1, -10, 123456, -99999};
  const int32_t samples[] = {-1,     0,       9,           10,          99,
                             100,    -5,      1000000000,  2147483647,  -2147483648,
                             123,    4410000, -1000000000, 88200,       7};
  std::mt19937 rng(17);
  for (const bool in_order : {true, false}) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::string(in_order ? "table order" : "shuffled") + " round " +
                   std::to_string(round));
      std::vector<EventRecord> records(1 + rng() % 200);
      for (EventRecord& r : records) {
        r.Network = parts[rng() % std::size(parts)];
        r.Device = parts[rng() % std::size(parts)];
        // The longest key here stays within the columns: 123456,123456,100000 has 20 characters,
        // and 32 with a comma and -2147483648. Add therefore cannot refuse one of these for its
        // length.
        r.Channel = rng() % 4 == 0 ? 100000 : static_cast<int32_t>(1 + rng() % 24);
        r.SampleNumber = samples[rng() % std::size(samples)];
        r.Command = static_cast<int32_t>(rng() % 40);
        // The whole 32-bit range is used, negative values included, so all four bytes of these
        // cells take part in the comparison.
        r.StartIntensity = static_cast<int32_t>(rng());
        r.EndIntensity = static_cast<int32_t>(rng());
        r.ShortInterval = static_cast<int32_t>(rng() % 256);
        r.LongInterval = static_cast<int32_t>(rng() % 256);
        r.Setting = static_cast<int32_t>(rng() % 9);
      }
      if (in_order) {
        std::stable_sort(records.begin(), records.end(),
                         [](const EventRecord& a, const EventRecord& b) {
                           return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) <
                                  std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
                         });
      }
      Events added;
      // Both tables are filled from this same vector, so they agree on which of several repeats
      // comes first, whether or not it was sorted.
      for (const EventRecord& r : records) {
        const int32_t row = added.Add(r.Network, r.Device, r.Channel, r.SampleNumber);
        if (row < 0) continue;  // a repeat: the first stays
        added.SetCommand(row, r.Command);
        added.SetStartIntensity(row, r.StartIntensity);
        added.SetEndIntensity(row, r.EndIntensity);
        added.SetShortInterval(row, r.ShortInterval);
        added.SetLongInterval(row, r.LongInterval);
        added.SetSetting(row, 0, r.Setting);
      }
      Events bulk;
      bulk.BulkCreate(records);
      EXPECT_EQ(bulk.UndoData(), added.UndoData());
    }
  }
  // A key too long for its cell is refused naming it, also when it follows shorter keys of
  // the same channel.
  const std::vector<EventRecord> too_long = {{5, -2000000000, -200000000, 1, 33},
                                             {-1000000000, -2000000000, -200000000, 1, 33}};
  // In the given order the long key follows a shorter one of its channel; reversed, it is the
  // first record and no earlier key exists to reuse.
  for (const auto& records : {too_long, std::vector<EventRecord>(too_long.rbegin(), too_long.rend())}) {
    Events ev;
    // The message is checked too, which EXPECT_THROW cannot do, so a load that does not throw has
    // to be failed by hand.
    try {
      ev.BulkCreate(records);
      ADD_FAILURE() << "stored";
    } catch (const velkin::VelkinError& e) {
      // The space after the key is part of the search, so the sample must be written out in full
      // and end there.
      EXPECT_NE(e.description().find("-2000000000,-200000000,1,-1000000000 "), std::string::npos)
          << e.description();
    }
    EXPECT_EQ(ev.GetBounds(), -1);
  }
}

// Records load exactly as the same records in a recordset do: order, first of duplicates,
// every column, and a refused address leaving the table whole.
TEST(EventsBulkCreate, RecordsGiveTheSameTableAsARecordset) {
  std::mt19937 rng(5);
  std::vector<EventRecord> shuffled;
  for (int i = 0; i < 300; ++i) {
    // 300 records share 90 keys, so at least 210 are repeats. Key 0 gives sample -1, which brings
    // an initial event into the data, and the command i tells the repeats apart.
    const int key = static_cast<int>(rng() % 90);
    shuffled.push_back({key * 1000 - 1, 1 + key % 3, key % 5, 1 + key % 16, i, i + 1, i + 2, i % 7,
                        i % 11, i % 2});
  }
  std::vector<EventRecord> in_order = shuffled;
  // A stable sort keeps the earliest of equal keys in front, so the same records win as in the
  // shuffled input.
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const EventRecord& a, const EventRecord& b) {
                     return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) <
                            std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
                   });
  const struct {
    const char* name;
    std::vector<EventRecord> records;
  } cases[] = {{"shuffled with repeats", shuffled}, {"in table order", in_order}, {"none", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recordset rs = EventRecordset(true);
    for (const EventRecord& r : c.records) {
      rs.AddNew();
      rs.SetValue("Network", r.Network);
      rs.SetValue("Device", r.Device);
      rs.SetValue("Channel", r.Channel);
      rs.SetValue("SampleNumber", r.SampleNumber);
      rs.SetValue("Command", r.Command);
      rs.SetValue("StartIntensity", r.StartIntensity);
      rs.SetValue("EndIntensity", r.EndIntensity);
      rs.SetValue("ShortInterval", r.ShortInterval);
      rs.SetValue("LongInterval", r.LongInterval);
      rs.SetValue("Setting0", r.Setting);
    }
    Events from_table, from_records;
    from_table.BulkCreate(rs);
    // This table starts with a row and the other starts empty, yet both must end up the same. With
    // no records at all, the 4,4,4 row must go.
    AddAll(from_records, {{4, 4, 4, 4}});
    RefreshCounter refresh(from_records.Refresh);
    from_records.BulkCreate(c.records);
    EXPECT_EQ(refresh.Take(), 1);
    EXPECT_EQ(from_records.UndoData(), from_table.UndoData());
  }

  Events ev;
  AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 100}});
  const std::string before = ev.UndoData();
  const std::vector<EventRecord> too_long = {{0, 1, 1, 1, 33},
                                             {0, -2000000000, -2000000000, 1, 33}};
  EXPECT_THROW(ev.BulkCreate(too_long), velkin::VelkinError);
  EXPECT_EQ(ev.UndoData(), before);
}

TEST(Events, UndoSnapshotRestoresRowsExactly) {
  Events ev;
  // Makes groups of four rows: network 1 has samples -1, 100, 200 and 300, network 2 starts at row
  // 4, and network 3 gets the last three rows.
  for (int r = 0; r < 11; ++r) AddAll(ev, {{1 + r / 4, 1, 1, r % 4 == 0 ? -1 : r * 100}});
  // Six number cells per row, four bytes each: together they take every byte value.
  int b = 0;
  // Packs four consecutive byte values into one number, lowest byte first, so the first call gives
  // 0x03020100. Eleven rows of six cells use 264 bytes, enough to pass through all 256 values.
  auto next = [&b] {
    int v = 0;
    for (int k = 0; k < 4; ++k) v |= (b++ % 256) << (8 * k);
    return v;
  };
  for (int r = 0; r <= ev.GetBounds(); ++r) {
    ev.SetCommand(r, next());
    ev.SetStartIntensity(r, next());
    ev.SetEndIntensity(r, next());
    ev.SetShortInterval(r, next());
    ev.SetLongInterval(r, next());
    ev.SetSetting(r, 0, next());
  }
  const std::string data = ev.UndoData();
  // Each row takes 158 bytes and the snapshot adds one more byte. Other tests compute offsets from
  // this row size.
  ASSERT_EQ(data.size(), 11u * 158u + 1u);
  // Confirms that the snapshot really holds every byte value, zero included, so it must be handled
  // by its size and not as text that ends at a zero.
  std::array<bool, 256> seen{};
  for (unsigned char c : data) seen[c] = true;
  for (int v = 0; v < 256; ++v) ASSERT_TRUE(seen[v]) << v;

  // Three changes that shift rows in different ways: a move, a group removal and an insert at the
  // very front. Restoring has to undo them together.
  ev.SetSampleNumber(1, 50);
  ev.RemoveGroup(2, 1, 1);
  ev.Add(0, 0, 0, 0);
  RefreshCounter refresh(ev.Refresh);
  ev.SetUndoData(data);
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(ev.UndoData(), data);
  // The finds must follow the restored rows too: 150 lies between samples 100 and 200, so row 1 is
  // right, and the address 0,0,0 added after the snapshot must no longer be found.
  EXPECT_EQ(ev.FindLeft(1, 1, 1, 150), 1);
  EXPECT_EQ(ev.FindBegin(2, 1, 1), 4);
  EXPECT_EQ(ev.FindBegin(0, 0, 0), -1);

  // The clone is made first and the original changed afterwards; equal snapshots show that the two
  // do not share rows.
  auto copy = ev.Clone();
  ev.RemoveGroup(1, 1, 1);
  EXPECT_EQ(copy->UndoData(), data);
}

TEST(Events, RateBytesLieLongBeforeShortInTheRow) {
  Events ev;
  AddAll(ev, {{1, 1, 1, 0}});
  ev.SetLongInterval(0, 0x11);
  ev.SetShortInterval(0, 0x22);
  const std::string raw = ev.UndoData();
  // Both offsets are in row 0 and four bytes apart, one cell each. The value sits in the cell's
  // first byte, as the lowest byte is stored first.
  EXPECT_EQ(static_cast<unsigned char>(raw[146]), 0x11);
  EXPECT_EQ(static_cast<unsigned char>(raw[150]), 0x22);
}

// Seeks run on a numeric copy of the keys. Every way the events change, mixed at random, must
// leave finds and rows as a plain sorted map of the same events says.
TEST(Events, FindsFollowAPlainModelThroughEveryKindOfChange) {
  using Key = std::array<int32_t, 4>;  // network, device, channel, sample
  // One row's values apart from its key, all zero for a fresh row. The defaulted comparison lets a
  // whole row be checked at once. The key is an array compared number by number from network to
  // sample, so the map's order is the table's row order.
  struct Fields {
    int32_t command = 0, start = 0, end = 0, shorter = 0, longer = 0, setting = 0;
    bool operator==(const Fields&) const = default;
  };
  using Model = std::map<Key, Fields>;
  std::mt19937 rng(37);
  // Gives 0 to n - 1, and n must not be 0. That is why operations which pick an existing row are
  // drawn only when the model has rows.
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  // Channels 9 and 10 sort apart as numbers and as text.
  auto address = [&] { return Key{1 + pick(2), 1 + pick(2), std::array{1, 2, 9, 10}[pick(4)], 0}; };
  // One sample in six is the initial event and the others are multiples of 25 up to 975. With 16
  // possible addresses, collisions, overwrites and occupied targets come up often.
  auto sample = [&] { return pick(6) == 0 ? -1 : pick(40) * 25; };
  // A row's index is its distance from the start of the map; the end of the map becomes -1, as the
  // finds report it.
  auto index_of = [](const Model& m, Model::const_iterator it) {
    return it == m.end() ? -1 : static_cast<int32_t>(std::distance(m.begin(), it));
  };
  auto same_channel = [](const Key& a, const Key& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  };

  auto ev = std::make_shared<Events>();
  Model model;
  // The snapshot and the spare table each keep the model that belonged to them, so a later restore
  // or swap can be checked against the state of that time.
  std::optional<std::pair<std::string, Model>> snapshot;
  std::shared_ptr<Events> spare;
  Model spare_model;

  for (int step = 0; step < 2500; ++step) {
    // An empty model leaves just operations 0 and 1, both Add.
    const int op = pick(model.empty() ? 2 : 12);
    SCOPED_TRACE(testing::Message() << "step " << step << ", change " << op);
    Key a = address();
    a[3] = sample();
    switch (op) {
      case 0:
      case 1: {  // Add
        const bool overwrite = pick(2) == 0;
        auto it = model.find(a);
        int32_t want;
        if (it != model.end() && !overwrite) {
          want = -1;
        } else {
          // Overwriting gives a fresh row whether the event is removed and added or, for the
          // initial event, cleared in place. The key is the same, so the expected row number does
          // not change either way.
          if (it != model.end() && a[3] != -1) model.erase(it);
          model[a] = Fields{};
          want = index_of(model, model.find(a));
        }
        const int32_t row = ev->Add(a[0], a[1], a[2], a[3], overwrite);
        ASSERT_EQ(row, want);
        if (row >= 0) {
          const int32_t command = pick(256);
          ev->SetCommand(row, command);
          model[a].command = command;
        }
        break;
      }
      case 2: {  // Remove: never the initial event
        const int32_t index = pick(static_cast<int32_t>(model.size()));
        auto it = std::next(model.begin(), index);
        if (it->first[3] != -1) model.erase(it);
        // Called for initial events as well; the model keeps those, so the table must ignore the
        // call.
        ev->Remove(index);
        break;
      }
      case 3: {  // RemoveGroup
        std::erase_if(model, [&](const auto& e) { return same_channel(e.first, a); });
        ev->RemoveGroup(a[0], a[1], a[2]);
        break;
      }
      case 4: {  // a new sample: moved, or copied from the initial event, replacing one there
        const int32_t index = pick(static_cast<int32_t>(model.size()));
        auto it = std::next(model.begin(), index);
        // Key and fields are copied before the erase, which would leave references into the map
        // dangling.
        const Key from = it->first;
        const Fields f = it->second;
        if (from[3] != -1) model.erase(it);
        const Key to{from[0], from[1], from[2], a[3]};
        // Rate bytes become zero here even if the new sample equals the old one. The target may
        // also be -1, in which case the event takes the place of the channel's initial event.
        model[to] = Fields{f.command, f.start, f.end, 0, 0, f.setting};
        ev->SetSampleNumber(index, a[3]);
        break;
      }
      case 5: {  // MoveGroup
        const Key dest = address();
        // The group is copied out first because its rows are erased from the model before they
        // return under the new address.
        std::vector<std::pair<Key, Fields>> moving;
        for (const auto& e : model) {
          if (same_channel(e.first, a)) moving.push_back(e);
        }
        bool taken = false;
        for (const auto& e : model) taken = taken || same_channel(e.first, dest);
        int32_t want = -1;
        // Moving a group onto its own address is allowed: it succeeds, returns the group's first
        // row and clears the rate bytes. An address held by another group refuses the move.
        if (!moving.empty() && (same_channel(a, dest) || !taken)) {
          std::erase_if(model, [&](const auto& e) { return same_channel(e.first, a); });
          for (const auto& [k, f] : moving) {
            model[{dest[0], dest[1], dest[2], k[3]}] =
                Fields{f.command, f.start, f.end, 0, 0, f.setting};
          }
          want = index_of(model, model.lower_bound({dest[0], dest[1], dest[2], INT32_MIN}));
        }
        ASSERT_EQ(ev->MoveGroup(a[0], a[1], a[2], dest[0], dest[1], dest[2]), want);
        break;
      }
      case 6: {  // BulkCreate, in any order with repeats: the first of each key stays
        std::vector<EventRecord> records;
        Model fresh;
        for (int i = pick(60); i > 0; --i) {
          Key k = address();
          k[3] = sample();
          const Fields f{pick(256), pick(256), pick(256), pick(9), pick(9), pick(5)};
          records.push_back(
              {k[3], k[0], k[1], k[2], f.command, f.start, f.end, f.shorter, f.longer, f.setting});
          // emplace leaves an existing entry alone, which is the rule that the first of each key
          // stays.
          fresh.emplace(k, f);
        }
        if (pick(2) == 0) {
          // std::sort may reorder records with equal keys, so the first of a key can now be
          // another one. The model is therefore built again from the sorted records.
          std::sort(records.begin(), records.end(), [](const EventRecord& x, const EventRecord& y) {
            return std::tie(x.Network, x.Device, x.Channel, x.SampleNumber) <
                   std::tie(y.Network, y.Device, y.Channel, y.SampleNumber);
          });
          fresh.clear();
          for (const auto& r : records) {
            fresh.emplace(Key{r.Network, r.Device, r.Channel, r.SampleNumber},
                          Fields{r.Command, r.StartIntensity, r.EndIntensity, r.ShortInterval,
                                 r.LongInterval, r.Setting});
          }
        }
        ev->BulkCreate(records);
        model = fresh;
        break;
      }
      case 7: {  // the builder, merging into the rows there
        EventsBuilder builder(*ev);
        Model staged;
        for (int i = 1 + pick(8); i > 0; --i) {
          Key k = address();
          k[3] = sample();
          // The builder gives null for a key that is already in the table or was already staged.
          // The fields are filled through the pointer at once, before the next Add, and the rest
          // of the row is expected to be zero.
          EventsBuilder::Fields* f = builder.Add(k[0], k[1], k[2], k[3]);
          ASSERT_EQ(f != nullptr, !model.contains(k) && !staged.contains(k));
          if (f) {
            f->Command = pick(256);
            staged[k] = Fields{f->Command};
          }
        }
        builder.Commit();
        // None of the staged keys is in the model, as the check above made sure, so merge takes
        // over all of them.
        model.merge(staged);
        break;
      }
      case 8: {  // undo snapshot: taken, or put back
        // A snapshot stays available after being put back, so it can be restored again many steps
        // later, also into a table that has since been swapped in.
        if (!snapshot || pick(2) == 0) {
          snapshot.emplace(ev->UndoData(), model);
        } else {
          ev->SetUndoData(snapshot->first);
          model = snapshot->second;
        }
        break;
      }
      case 9: {  // a clone; either one changed later leaves the other alone
        if (!spare || pick(2) == 0) {
          spare = ev->Clone();
          spare_model = model;
        } else {
          // Table and model change places together. The table set aside is left alone until the
          // next swap, and the checks then show whether changes to the other one reached it.
          spare.swap(ev);
          model.swap(spare_model);
        }
        break;
      }
      default: {  // fields of a row
        const int32_t index = pick(static_cast<int32_t>(model.size()));
        // A reference into the model, so the assignments below update the expected row directly.
        Fields& f = std::next(model.begin(), index)->second;
        f.start = pick(256);
        f.shorter = pick(9);
        ev->SetStartIntensity(index, f.start);
        ev->SetShortInterval(index, f.shorter);
        break;
      }
    }
    ASSERT_EQ(ev->GetBounds() + 1, static_cast<int32_t>(model.size()));
    for (int probe = 0; probe < 6; ++probe) {
      Key k = address();
      // One probe in five takes any sample from -2 to 997, which mostly falls between rows or
      // before the first; the others use samples that events can really have.
      k[3] = pick(5) == 0 ? pick(1000) - 2 : sample();
      const Key channel_start{k[0], k[1], k[2], INT32_MIN},
          channel_end{k[0], k[1], k[2], INT32_MAX};
      // upper_bound gives the first key after the probe, so the entry before it is the last at or
      // before it, which is what FindLeft returns. The start of the map has to be tested first,
      // since nothing precedes it.
      auto left = model.upper_bound(k);
      const int32_t left_row = left == model.begin() || !same_channel(std::prev(left)->first, k)
                                   ? -1
                                   : index_of(model, std::prev(left));
      auto right = model.upper_bound(k);
      const int32_t right_row =
          right == model.end() || !same_channel(right->first, k) ? -1 : index_of(model, right);
      auto begin = model.lower_bound(channel_start);
      const int32_t begin_row =
          begin == model.end() || !same_channel(begin->first, k) ? -1 : index_of(model, begin);
      // INT32_MAX as the sample puts the search behind any row of the channel, so the entry before
      // the result is the channel's last row, if it belongs to the channel at all.
      auto end = model.upper_bound(channel_end);
      const int32_t end_row = end == model.begin() || !same_channel(std::prev(end)->first, k)
                                  ? -1
                                  : index_of(model, std::prev(end));
      SCOPED_TRACE(testing::Message()
                   << "probe " << k[0] << "," << k[1] << "," << k[2] << "@" << k[3]);
      ASSERT_EQ(ev->FindLeft(k[0], k[1], k[2], k[3]), left_row);
      ASSERT_EQ(ev->FindRight(k[0], k[1], k[2], k[3]), right_row);
      ASSERT_EQ(ev->FindBegin(k[0], k[1], k[2]), begin_row);
      ASSERT_EQ(ev->FindEnd(k[0], k[1], k[2]), end_row);
    }
    // Whole rows are compared on every twentieth step, including step 0, while the bounds and
    // finds are checked after each. A mismatch reported here may therefore stem from one of the
    // steps before.
    if (step % 20 == 0) {
      int32_t row = 0;
      for (const auto& [k, f] : model) {
        const EventRecord r = ev->Record(row);
        ASSERT_EQ((Key{r.Network, r.Device, r.Channel, r.SampleNumber}), k) << "row " << row;
        ASSERT_EQ((Fields{r.Command, r.StartIntensity, r.EndIntensity, r.ShortInterval,
                          r.LongInterval, r.Setting}),
                  f)
            << "row " << row;
        ++row;
      }
    }
  }
}

// Channel runs in one pass: given only for plain, rising channel keys, and then the same rows
// as the seeks. Odd cells are written through the undo snapshot (row r's channel key starts at
// r * 158 + 70, 24 UTF-16 units).
TEST(Events, ChannelRunsOnlyForPlainRisingKeys) {
  // Overwrites just the channel key's text, padded with spaces to 24 units and with a zero high
  // byte for each. The row's other bytes stay as they were, so the results below depend on this
  // text alone.
  auto with_key = [](Events& ev, int row, const std::string& text) {
    std::string data = ev.UndoData();
    for (size_t u = 0; u < 24; ++u) {
      data[static_cast<size_t>(row) * 158 + 70 + 2 * u] = u < text.size() ? text[u] : ' ';
      data[static_cast<size_t>(row) * 158 + 70 + 2 * u + 1] = 0;
    }
    ev.SetUndoData(data);
  };
  // Row 2 stands between 1,1,1 and 2,7,0. Thus 1,1,2147483647 still rises, because network 1 is
  // below 2, while 3,0,0 is above the row after it. 2147483648 is one more than a 32-bit number
  // holds.
  const struct {
    std::string text;  // of row 2, which holds 1,1,2 (rows: 1,1,1 twice, 1,1,2, 2,7,0)
    bool runs;
  } cases[] = {
      // Plain and still rising, also when it joins the run before it.
      {"1,1,2", true},
      {"1,1,1", true},
      {"1,1,2147483647", true},
      // Plain but out of order.
      {"3,0,0", false},
      {"-2147483648,1,1", false},
      // Not as ChannelKey writes it.
      {"01,1,2", false},
      {"1,+1,2", false},
      {"1,1,-0", false},
      {"1,1, 2", false},
      {" 1,1,2", false},
      {"1,1", false},
      {"1,1,2,0", false},
      {"", false},
      {"1,1,2x", false},
      {"1,1,99999999999", false},
      {"1,1,2147483648", false},
  };
  for (const auto& c : cases) {
    Events ev;
    AddAll(ev, {{1, 1, 1, -1}, {1, 1, 1, 9}, {1, 1, 2, 4}, {2, 7, 0, 3}});
    with_key(ev, 2, c.text);
    std::vector<Events::ChannelRun> runs;
    EXPECT_EQ(ev.ChannelRuns(runs), c.runs) << c.text;
    if (!c.runs) {
      // A refusal must not leave the runs found before the odd row in the list.
      EXPECT_TRUE(runs.empty()) << c.text;
    }
  }
  // A high but plain last row keeps the order; a wide negative first row too.
  Events ev;
  // The lowest 32-bit value is written as a subtraction because 2147483648 alone does not fit an
  // int. Both ends of the network range must keep their order, which a comparison by 32-bit
  // subtraction would get wrong through overflow.
  AddAll(ev, {{-2147483647 - 1, 0, 0, 1}, {5, 5, 5, 1}, {2147483647, 1, 2147483, 1}});
  std::vector<Events::ChannelRun> runs;
  ASSERT_TRUE(ev.ChannelRuns(runs));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].network, -2147483647 - 1);
  EXPECT_EQ(runs[2].network, 2147483647);

  // Random plain tables: every run is the seeks' begin and end of its address, and every
  // address with rows has a run.
  std::mt19937 rng(3);
  for (int t = 0; t < 20; ++t) {
    Events random;
    for (int e = 0; e < 200; ++e) {
      // The order in which the arguments are evaluated is left to the compiler, so the tables can
      // differ between builds; the checks take their expectations from the table itself. Repeated
      // events are refused and simply leave fewer rows.
      random.Add(static_cast<int>(rng() % 3), static_cast<int>(rng() % 4),
                 static_cast<int>(rng() % 5) - 1, static_cast<int>(rng() % 1000) - 1);
    }
    // The list still holds the runs of the previous table, so the call has to replace its content
    // and not append to it.
    ASSERT_TRUE(random.ChannelRuns(runs));
    int32_t rows = 0;
    for (const auto& r : runs) {
      EXPECT_EQ(random.FindBegin(r.network, r.device, r.channel), r.first);
      EXPECT_EQ(random.FindEnd(r.network, r.device, r.channel), r.last);
      rows += r.last - r.first + 1;
    }
    // Matching the seeks shows that each listed run is right; the sum of their rows equalling the
    // table's row count shows that no address was left out or given twice.
    EXPECT_EQ(rows, random.GetBounds() + 1);
  }
}

}  // namespace
}  // namespace VelkinData3
