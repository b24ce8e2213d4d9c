#include "data_model/events_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/event_record.h"
#include "data_model/events.h"
#include "tests/data_model/collections/refresh_counter.h"

namespace VelkinData3 {

// Readable failures; this file is the only one of its test program to print records.
void PrintTo(const EventRecord& r, std::ostream* os) {
  *os << "{" << r.Network << "," << r.Device << "," << r.Channel << " @" << r.SampleNumber << " "
      << r.Command << " " << r.StartIntensity << "-" << r.EndIntensity << " " << r.ShortInterval
      << "/" << r.LongInterval << " s" << r.Setting << "}";
}

namespace {

using velkin::test::RefreshCounter;

std::vector<EventRecord> Rows(const Events& ev) {
  std::vector<EventRecord> rows;
  for (int32_t r = 0; r <= ev.GetBounds(); ++r) rows.push_back(ev.Record(r));
  return rows;
}

// Fills a new row of both tables alike.
void Fill(Events& ev, int32_t row, int32_t mark) {
  ev.SetCommand(row, mark);
  ev.SetStartIntensity(row, mark % 240);
  ev.SetEndIntensity(row, 240 - mark % 240);
  ev.SetShortInterval(row, mark % 7);
  ev.SetLongInterval(row, mark % 5);
  ev.SetSetting(row, 0, mark % 16);
}
void Fill(EventsBuilder::Fields& f, int32_t mark) {
  f = {mark, mark % 240, 240 - mark % 240, mark % 7, mark % 5, mark % 16};
}

// The builder must leave exactly what adding straight to the table leaves: the same refusals,
// replacements (a second initial event included), moves, from an empty or a filled table, in
// any order of arrival, with or without room reserved. Addresses come at random, or rising as
// an import stages them with a look back now and then.
TEST(EventsBuilder, EndsAsAddingStraightToTheTable) {
  for (const bool prefilled : {false, true}) {
    for (const bool rising : {false, true}) {
      for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int32_t lo, int32_t hi) {
          return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
        };
        Events direct, built;
        if (prefilled) {
          for (int32_t i = 0; i < 40; ++i) {
            const int32_t d = pick(1, 3), c = pick(9, 11), s = pick(-1, 30);
            for (Events* ev : {&direct, &built}) {
              const int32_t row = ev->Add(1, d, c, s);
              if (row >= 0) Fill(*ev, row, 1000 + i);
            }
          }
          ASSERT_EQ(Rows(built), Rows(direct));
        }
        EventsBuilder builder(built);
        for (int32_t op = 1; op <= 400; ++op) {
          int32_t d = pick(1, 3), c = pick(9, 11);  // 9..11: keys of unequal text length
          if (rising) {
            const int32_t k = std::max(0, op / 34 - pick(0, 4) / 4);
            d = 1 + k / 3;
            c = 9 + k % 3;
          }
          if (pick(0, 9) == 0) builder.Reserve(1, d, c, static_cast<size_t>(pick(0, 6)));
        if (pick(0, 49) == 0) builder.Reserve(size_t{2}, static_cast<size_t>(pick(0, 40)));
          if (pick(0, 19) == 0 && !prefilled) {
            // Moves are of added events only; tables of their own rows move with Events itself.
            const int32_t td = pick(1, 3), tc = pick(9, 11);
            const bool moved = direct.MoveGroup(1, d, c, 1, td, tc) >= 0;
            const bool built_moved = builder.MoveGroup(1, d, c, 1, td, tc);
            // The table refuses a move of an address without events; the builder takes it as
            // nothing to do. Both refuse a destination that has events.
            if (moved) {
              EXPECT_TRUE(built_moved);
            } else {
              EXPECT_TRUE(!built_moved || direct.FindBegin(1, d, c) < 0 || (d == td && c == tc));
            }
            continue;
          }
          const int32_t s = pick(-1, 30);
          const bool overwrite = pick(0, 1) == 1;
          const int32_t row = direct.Add(1, d, c, s, overwrite);
          EventsBuilder::Fields* f = builder.Add(1, d, c, s, overwrite);
          ASSERT_EQ(row >= 0, f != nullptr) << "seed " << seed << " op " << op;
          if (row >= 0) {
            Fill(direct, row, op);
            Fill(*f, op);
          }
        }
        builder.Commit();
        EXPECT_EQ(Rows(built), Rows(direct)) << "seed " << seed << (prefilled ? " prefilled" : "");
        EXPECT_TRUE(built.UndoData() == direct.UndoData()) << "seed " << seed;  // every byte
      }
    }
  }
}

// A few events into a table many times their number (a channel check closing each channel)
// go in by moving the table's rows: they too must end exactly as adding straight to the table,
// at its start, between its runs, inside a run and past its end, at addresses of other key
// lengths and at ones the table does not hold.
TEST(EventsBuilder, AFewEventsIntoALargeTableEndAsAddingStraightToIt) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) {
      return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    Events direct, built;
    for (int32_t i = 0; i < 600; ++i) {
      const int32_t n = pick(1, 2), d = pick(1, 3), c = pick(9, 11), s = pick(-1, 2000);
      for (Events* ev : {&direct, &built}) {
        const int32_t row = ev->Add(n, d, c, s);
        if (row >= 0) Fill(*ev, row, 1000 + i);
      }
    }
    const int32_t table_rows = built.GetBounds() + 1;
    RefreshCounter refreshes(built.Refresh);
    EventsBuilder builder(built);
    const int32_t adds = pick(1, table_rows / 10);
    for (int32_t op = 1; op <= adds; ++op) {
      // Networks 0 and 3 lie before and after every row of the table.
      const int32_t n = pick(0, 3), d = pick(1, 3), c = pick(8, 11), s = pick(-1, 2100);
      const int32_t row = direct.Add(n, d, c, s);
      EventsBuilder::Fields* f = builder.Add(n, d, c, s);
      ASSERT_EQ(row >= 0, f != nullptr) << "seed " << seed << " op " << op;
      if (row >= 0) {
        Fill(direct, row, op);
        Fill(*f, op);
      }
    }
    builder.Commit();
    EXPECT_EQ(Rows(built), Rows(direct)) << "seed " << seed;
    EXPECT_TRUE(built.UndoData() == direct.UndoData()) << "seed " << seed;  // every byte
    EXPECT_EQ(refreshes.Take(), built.GetBounds() + 1 > table_rows ? 1 : 0) << "seed " << seed;
    // The seeks that follow find the moved and the new rows.
    for (int32_t r = 0; r <= direct.GetBounds(); r += 7) {
      const EventRecord e = direct.Record(r);
      EXPECT_EQ(built.FindEnd(e.Network, e.Device, e.Channel),
                direct.FindEnd(e.Network, e.Device, e.Channel));
      EXPECT_EQ(built.FindLeft(e.Network, e.Device, e.Channel, e.SampleNumber), r);
    }
  }
}

// The layout a commit reads while it moves the rows is the table's: each address's run as the
// seeks find it and every row's sample, so the bookmark built from it is the one built from the
// rows. The table spans many pieces of the move. A key that is not plain, before the first new
// row or among the moved ones, leaves the layout incomplete, as ChannelRuns refuses it.
TEST(EventsBuilder, TheLayoutReadOnTheWayIsTheTables) {
  const struct {
    const char* name;
    int32_t odd_row;  // a row given the key "3,0,0", counted back from the end when negative
    bool plain;
  } cases[] = {{"plain keys", 0, true},
               {"an odd key before the new rows", 5, false},
               {"an odd key moved", -5, false}};
  for (const auto& c : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
      };
      std::vector<EventRecord> records;
      Channels channels;
      for (int32_t n = 1; n <= 2; ++n) {
        for (int32_t d = 1; d <= 3; ++d) {
          for (int32_t ch = 9; ch <= 11; ++ch) {
            channels.Add(n, d, ch, "c", channels.GetBounds() + 1);
            // Runs short enough to scan and long enough for a table of their own.
            const int32_t events = (n + d + ch) % 3 == 0 ? pick(1, 16) : pick(300, 700);
            for (int32_t k = 0; k < events; ++k) {
              records.push_back(EventRecord{k == 0 ? -1 : k * 4410, n, d, ch, 34, 240, 1});
            }
          }
        }
      }
      channels.Add(0, 1, 1, "none", 1);  // a channel of no events
      Events direct, built;
      direct.BulkCreate(records);
      built.BulkCreate(records);
      if (!c.plain) {
        const int32_t odd_row = c.odd_row >= 0 ? c.odd_row : built.GetBounds() + 1 + c.odd_row;
        std::string data = built.UndoData();
        const std::string text = "3,0,0";
        for (size_t u = 0; u < 24; ++u) {
          const size_t at = static_cast<size_t>(odd_row) * 158 + 70 + 2 * u;
          data[at] = u < text.size() ? text[u] : ' ';
          data[at + 1] = 0;
        }
        built.SetUndoData(data);
      }
      EventsBuilder builder(built);
      const int32_t adds = pick(1, 30);
      for (int32_t op = 0; op < adds; ++op) {
        // Past the last event of a run, mostly, as a channel check adds; networks 0 and 3 lie
        // before and after every row.
        const int32_t n = pick(0, 3), d = pick(1, 3), ch = pick(9, 11);
        const int32_t sample = pick(0, 3) == 0 ? pick(-1, 3000000) : 4000000 + op;
        const bool added = builder.Add(n, d, ch, sample) != nullptr;
        if (c.plain) {
          ASSERT_EQ(direct.Add(n, d, ch, sample) >= 0, added);
        }
      }
      Events::RowLayout layout;
      builder.Commit(&layout);

      std::vector<Events::ChannelRun> runs;
      const bool plain = built.ChannelRuns(runs);
      EXPECT_EQ(plain, c.plain);
      ASSERT_EQ(layout.complete, plain);
      Bookmark from_layout, from_rows;
      from_layout.Refresh(channels, built, layout);
      from_rows.Refresh(channels, built);
      EXPECT_TRUE(from_layout == from_rows);
      if (!plain) continue;
      EXPECT_EQ(Rows(built), Rows(direct));
      ASSERT_EQ(layout.runs.size(), runs.size());
      for (size_t i = 0; i < runs.size(); ++i) {
        const auto& r = layout.runs[i];
        EXPECT_EQ(std::tie(r.network, r.device, r.channel, r.first, r.last),
                  std::tie(runs[i].network, runs[i].device, runs[i].channel, runs[i].first,
                           runs[i].last));
        EXPECT_EQ(r.first, built.FindBegin(r.network, r.device, r.channel));
        EXPECT_EQ(r.last, built.FindEnd(r.network, r.device, r.channel));
      }
      ASSERT_EQ(layout.samples.size(), static_cast<size_t>(built.GetBounds() + 1));
      for (int32_t r = 0; r <= built.GetBounds(); ++r) {
        ASSERT_EQ(layout.samples[static_cast<size_t>(r)], built.SampleNumber(r)) << "row " << r;
      }
    }
  }
}

TEST(EventsBuilder, RefusesWhatAddRefuses) {
  Events table;
  table.SetCommand(table.Add(1, 2, 3, 50), 7);
  EventsBuilder builder(table);
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    const char* name;
    int32_t n, d, c, s;
    bool overwrite;
    bool accepted;
  } cases[] = {
      {"a key the table holds", 1, 2, 3, 50, false, false},
      {"the same, overwriting", 1, 2, 3, 50, true, true},
      {"now held by the builder", 1, 2, 3, 50, false, false},
      {"an address too long for the channel key", kMin, kMin, 1, 0, false, false},
      {"a sample too long for the event key", kMin, -214748364, 1, kMin, false, false},
      {"a new key", 1, 2, 3, 51, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builder.Add(c.n, c.d, c.c, c.s, c.overwrite) != nullptr, c.accepted) << c.name;
  }
  EXPECT_EQ(builder.size(), 2u);
  builder.Commit();
  ASSERT_EQ(table.GetBounds(), 1);
  EXPECT_EQ(table.Command(0), 0);  // replaced by a blank event
  EXPECT_EQ(table.SampleNumber(1), 51);
}

// The builder measures keys without writing them, and appends a later sample of the address
// it added to last on a quicker path; its limits must be the table's on both paths, at every
// length where a key of either column goes from fitting to not.
TEST(EventsBuilder, KeyLimitsAreTheTablesAtEveryDigitCount) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t addresses[] = {0, 9, 10, -1, 9999, 10000, 99999999, 1000000000, kMax, kMin};
  std::vector<int32_t> samples = {kMin, -10, -1, 0};  // rising, so most take the quicker path
  for (int32_t p = 10; p <= 1000000000; p *= 10) {
    samples.push_back(p - 1);
    samples.push_back(p);
    if (p == 1000000000) break;
  }
  samples.push_back(kMax);
  for (const int32_t n : addresses) {
    for (const int32_t d : addresses) {
      for (const int32_t c : addresses) {
        Events direct, built;
        EventsBuilder builder(built);
        for (const int32_t s : samples) {
          ASSERT_EQ(builder.Add(n, d, c, s) != nullptr, direct.Add(n, d, c, s) >= 0)
              << n << "," << d << "," << c << "," << s;
        }
        builder.Commit();
        ASSERT_TRUE(built.UndoData() == direct.UndoData()) << n << "," << d << "," << c;
      }
    }
  }
}

// An overwriting add hands back a blank event whether it replaces the address's last event
// (the inline path) or an earlier one.
TEST(EventsBuilder, OverwritingHandsBackABlankEvent) {
  Events table;
  EventsBuilder builder(table);
  for (const int32_t s : {10, 20}) Fill(*builder.Add(1, 1, 1, s), s);
  for (const int32_t s : {20, 10}) {
    EventsBuilder::Fields* f = builder.Add(1, 1, 1, s, true);
    ASSERT_NE(f, nullptr) << s;
    EXPECT_EQ(*f, EventsBuilder::Fields{}) << s;
    EXPECT_EQ(builder.Add(1, 1, 1, s), nullptr) << s;  // not without overwriting
  }
  builder.Commit();
  ASSERT_EQ(table.GetBounds(), 1);
  for (int32_t row = 0; row <= 1; ++row) EXPECT_EQ(table.Command(row), 0) << row;
}

TEST(EventsBuilder, MoveGroupRefusesADestinationWithEventsOrUnstorableKeys) {
  Events table;
  table.Add(1, 9, 9, 0);
  EventsBuilder builder(table);
  ASSERT_NE(builder.Add(1, 1, 1, 5), nullptr);
  ASSERT_NE(builder.Add(1, 2, 2, 6), nullptr);
  EXPECT_FALSE(builder.MoveGroup(1, 1, 1, 1, 2, 2));  // added events there
  EXPECT_FALSE(builder.MoveGroup(1, 1, 1, 1, 9, 9));  // table events there
  EXPECT_FALSE(builder.MoveGroup(1, 1, 1, -2000000000, -2000000000, -2000000000));
  EXPECT_TRUE(builder.MoveGroup(1, 7, 7, 1, 8, 8));  // nothing to move
  EXPECT_TRUE(builder.MoveGroup(1, 1, 1, 1, 3, 3));
  builder.Commit();
  EXPECT_LT(table.FindBegin(1, 1, 1), 0);
  EXPECT_GE(table.FindLeft(1, 3, 3, 5), 0);
}

TEST(EventsBuilder, CommitRaisesRefreshOnceOnlyForAChangeAndChecksTheTableStayedPut) {
  Events table;
  RefreshCounter refreshes(table.Refresh);
  {
    EventsBuilder nothing(table);
    nothing.Commit();
    EXPECT_EQ(refreshes.Take(), 0);
  }
  EventsBuilder builder(table);
  for (int32_t s = 0; s < 100; ++s) builder.Add(1, 1, 1 + s % 3, s);
  builder.Commit();
  EXPECT_EQ(refreshes.Take(), 1);
  EXPECT_EQ(table.GetBounds(), 99);
  EXPECT_EQ(builder.size(), 0u);

  builder.Add(1, 1, 1, 500);
  table.Add(1, 1, 1, 600);  // behind the builder's back
  refreshes.Take();
  EXPECT_THROW(builder.Commit(), std::logic_error);
  EXPECT_EQ(table.GetBounds(), 100);
  EXPECT_EQ(refreshes.Take(), 0);
}

TEST(Events, RecordReadsEveryFieldAndZeroOutsideTheTable) {
  Events table;
  const int32_t row = table.Add(3, 4, 5, 600);
  Fill(table, row, 77);
  EXPECT_EQ(table.Record(row), (EventRecord{600, 3, 4, 5, 77, 77, 163, 0, 2, 13}));
  EXPECT_EQ(table.Record(-1), EventRecord{});
  EXPECT_EQ(table.Record(1), EventRecord{});
}

}  // namespace
}  // namespace VelkinData3
