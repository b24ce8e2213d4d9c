/*
 * Checks the step that turns compiled records, whose Channel is a bit mask, into editing events
 * with one channel number each, by three routes: a vector of records, their stored bytes, and a
 * build straight into an Events table. Small hand-written cases fix the rules for masks, command
 * forms, order and repeats. The random tests then compare the routes with a plain expansion and
 * stable sort written in the test itself. The generators have fixed seeds, so a failing input
 * comes back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/events.h"
#include "data_model/mod_decompose.h"
#include "platform/base/velkin_error.h"

namespace {
using namespace VelkinData3;
using R = EventRecord;

// n, d, c, sample, command, start, end, short, long, setting
using Row = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t>;

// Runs the records through the decompose step and then BulkCreate, so the rows show the expansion
// and the table's dropping of repeats together. GetBounds is the index of the last row and -1 for
// an empty table, so the loop includes it and gives no rows when nothing was stored.
std::vector<Row> Decomposed(const std::vector<R>& records) {
  Events ev;
  ev.BulkCreate(modDecompose::CompiledToRecordset(records, nullptr));
  std::vector<Row> rows;
  for (int32_t i = 0; i <= ev.GetBounds(); ++i) {
    rows.emplace_back(ev.Network(i), ev.Device(i), ev.Channel(i), ev.SampleNumber(i), ev.Command(i),
                      ev.StartIntensity(i), ev.EndIntensity(i), ev.ShortInterval(i),
                      ev.LongInterval(i), ev.Setting(i, 0));
  }
  return rows;
}

// Records start with the sample, rows with the address. Mask 5 has bits 0 and 2 set and gives
// channels 1 and 3. The short fade's 10034 loses 10000 and becomes 34. The older 23 gains 10 and
// becomes 33, and there the mask 0x81, bits 0 and 7, gives channels 9 and 16.
TEST(DecomposeTest, RecordsBecomeEditingEvents) {
  struct Case {
    const char* name;
    std::vector<R> records;
    std::vector<Row> events;
  } cases[] = {
      {"one event per mask bit",
       {{44100, 1, 2, 5, 33, 100, 100, 0, 0, 2}},
       {{1, 2, 1, 44100, 33, 100, 100, 0, 0, 2}, {1, 2, 3, 44100, 33, 100, 100, 0, 0, 2}}},
      {"short fade becomes a fade with its rate bytes",
       {{0, 1, 1, 1, 10034, 1, 240, 17, 111, 0}},
       {{1, 1, 1, 0, 34, 1, 240, 17, 111, 0}}},
      {"older records below 30 stand for channels 9 to 16",
       {{0, 1, 1, 1, 23, 5, 5, 0, 0, 0}, {10, 1, 1, 0x81, 24, 1, 9, 3, 4, 0}},
       {{1, 1, 9, 0, 33, 5, 5, 0, 0, 0},
        {1, 1, 9, 10, 34, 1, 9, 3, 4, 0},
        {1, 1, 16, 10, 34, 1, 9, 3, 4, 0}}},
      {"bit 15 is channel 16",
       {{7, 2, 3, 0x8000, 36, 1, 1, 0, 0, 4}},
       {{2, 3, 16, 7, 36, 1, 1, 0, 0, 4}}},
      {"negative commands and empty masks give nothing",
       {{0, 1, 1, 1, -33, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, -34, 1, 9, 1, 1, 0},
        {0, 1, 1, 1, -36, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, -37, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, -40, 0, 0, 0, 0, 0},
        {0, 1, 1, 1, -10034, 1, 9, 1, 1, 0},
        {0, 1, 1, 0, 33, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, 0, 1, 1, 0, 0, 0}},
       {}},
      {"of two records for one channel and sample the first stays",
       {{100, 1, 1, 1, 33, 5, 5, 0, 0, 0}, {100, 1, 1, 3, 36, 7, 7, 0, 0, 0}},
       {{1, 1, 1, 100, 33, 5, 5, 0, 0, 0}, {1, 1, 2, 100, 36, 7, 7, 0, 0, 0}}},
      {"events come out by address, then time",
       {{500, 2, 1, 1, 33, 1, 1, 0, 0, 0},
        {100, 1, 1, 2, 33, 1, 1, 0, 0, 0},
        {50, 1, 1, 2, 33, 2, 2, 0, 0, 0}},
       {{1, 1, 2, 50, 33, 2, 2, 0, 0, 0},
        {1, 1, 2, 100, 33, 1, 1, 0, 0, 0},
        {2, 1, 1, 500, 33, 1, 1, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decomposed(c.records), c.events);
  }
}

// Progress is the record's index over the last index, times 70, and is raised only when it is more
// than 10 above the value raised before. Three records give 0, 35 and 70, of which the 0 is not
// raised.
TEST(DecomposeTest, ProgressRunsToSeventy) {
  std::vector<double> seen;
  const std::vector<R> three(3, R{0, 1, 1, 1, 33, 1, 1, 0, 0, 0});
  modDecompose::CompiledToRecordset(three, [&](double v) { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<double>{35, 70}));

  seen.clear();
  modDecompose::CompiledToRecordset(std::vector<R>(1, three[0]),
                                    [&](double v) { seen.push_back(v); });
  EXPECT_TRUE(seen.empty()) << "a single record has no ratio to show";
}

// Events come out in channel order, and among events of one channel and sample in file order
// (BulkCreate keeps the first), whether or not the records are in time order.
TEST(DecomposeTest, EventsComeOutByChannelThenTimeKeepingFileOrder) {
  // 3000 records over twelve device addresses and 200 sample numbers make many events share a
  // channel and sample. The intensities hold the record's index, so two tied events that change
  // places show in the comparison.
  std::mt19937 rng(3);
  std::vector<R> records;
  for (int i = 0; i < 3000; ++i) {
    const auto n = static_cast<int32_t>(1 + rng() % 3), d = static_cast<int32_t>(rng() % 4);
    records.push_back({static_cast<int32_t>(rng() % 200), n, d,
                       static_cast<int32_t>(rng() % 0x10000), 33, i, i, 0, 0, 0});
  }
  // A stable sort leaves records of one sample in file order, so ties stand the same way in both
  // inputs and both must give the same events.
  std::vector<R> in_time = records;
  std::stable_sort(in_time.begin(), in_time.end(),
                   [](const R& a, const R& b) { return a.SampleNumber < b.SampleNumber; });
  for (const auto* input : {&records, &in_time}) {
    const std::vector<R> events = modDecompose::CompiledToEvents(*input, nullptr);
    // The same events, one per mask bit, in a plain stable sort's order.
    std::vector<R> expected;
    for (const R& r : *input) {
      for (int32_t b = 0; b < 16; ++b) {
        if ((r.Channel >> b) & 1) {
          R e = r;
          e.Channel = b + 1;
          expected.push_back(e);
        }
      }
    }
    // The key stops at the sample number. Another field in it would reorder ties and the test
    // would no longer check that they keep file order.
    std::stable_sort(expected.begin(), expected.end(), [](const R& a, const R& b) {
      return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) <
             std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
    });
    EXPECT_EQ(events, expected) << (input == &records ? "file order" : "time order");
  }
}

// Every record kind (older and short-fade forms, negative and zero commands, empty and full
// masks, a record's bits above 16 ignored) gives the events of a plain expansion and stable
// sort, from records and from their stored bytes of any layout, with the same progress; built
// straight into a table where the records allow it, the table is the general build's.
TEST(DecomposeTest, MatchesAPlainExpandAndStableSortForEveryRecordKind) {
  // The expected result, built without any shortcut. All 16 bits are read in either form, so an
  // older record with bit 8 set gives channel 17 here.
  auto reference = [](const std::vector<R>& records) {
    std::vector<R> out;
    for (const R& r : records) {
      if (r.Command <= 0) continue;
      // The stored command decides the form, before it is changed: 24 becomes 34 and counts from
      // channel 9, while 10024 becomes 24 and counts from channel 1.
      const bool legacy = r.Command < 30;
      int32_t command = legacy ? r.Command + 10 : r.Command;
      if (command > 10000) command -= 10000;
      for (int32_t b = 0; b < 16; ++b) {
        if (((r.Channel >> b) & 1) == 0) continue;
        R e = r;
        e.Channel = legacy ? b + 9 : b + 1;
        e.Command = command;
        out.push_back(e);
      }
    }
    std::stable_sort(out.begin(), out.end(), [](const R& a, const R& b) {
      return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) <
             std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
    });
    return out;
  };
  // A shape sets how many devices share the records, whether they are put in time order and how
  // many sample numbers they are drawn from. The value 50 for samples also switches on the extreme
  // addresses in the generator below, so a new shape with 50 samples would get them too.
  const struct {
    const char* name;
    int devices;
    bool time_order;
    int32_t samples;
  } shapes[] = {
      {"one device in time order", 1, true, 1000},
      {"many devices in time order", 90, true, 100000},
      {"many devices in file order", 90, false, 100000},
      {"few samples, many repeats", 4, false, 5},
      {"negative and extreme addresses", 12, true, 50},
      {"one device past the bookmark's seconds", 1, true, 88200 * 2100},
  };
  const int32_t commands[] = {33, 34, 36, 37, 38, 23, 24, 26, 10034, 10024, 0, -33, -10034};
  std::mt19937 rng(11);
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (int round = 0; round < 20; ++round) {
      std::vector<R> records(1 + rng() % 700);
      for (R& r : records) {
        const auto device = static_cast<int32_t>(rng() % static_cast<unsigned>(shape.devices));
        r.Network = device % 3;
        r.Device = device;
        if (shape.samples == 50) {
          // Odd devices get a network just above INT32_MIN, even ones zero or below. Device 1
          // becomes network INT32_MIN + 1, device INT32_MAX - 1; device 6 becomes -6 and -1.
          // Comparing such addresses by subtraction would overflow.
          r.Network = device % 2 ? INT32_MIN + device : -device;
          r.Device = device % 3 ? INT32_MAX - device : device - 7;
        }
        // Samples run from -1 to samples - 2, so a negative time is among them.
        r.SampleNumber = static_cast<int32_t>(rng() % static_cast<unsigned>(shape.samples)) - 1;
        r.Command = commands[rng() % std::size(commands)];
        // About a quarter of the masks are empty and a quarter full. The others keep all 32 random
        // bits, so bits above the lowest 16 are often set and must not give events.
        const unsigned bits = rng() % 4;
        r.Channel = bits == 0 ? 0 : bits == 1 ? 0xFFFF : static_cast<int32_t>(rng());
        r.StartIntensity = static_cast<int32_t>(rng() % 241);
        r.EndIntensity = static_cast<int32_t>(rng() % 241);
        r.ShortInterval = static_cast<int32_t>(rng() % 256);
        r.LongInterval = static_cast<int32_t>(rng() % 256);
        r.Setting = static_cast<int32_t>(rng() % 8);
      }
      if (shape.time_order) {
        std::stable_sort(records.begin(), records.end(),
                         [](const R& a, const R& b) { return a.SampleNumber < b.SampleNumber; });
      }
      const std::vector<R> expected = reference(records);
      std::vector<double> want_progress;
      {
        // The progress a plain pass over the records raises.
        double raised = 0;
        const double last = static_cast<double>(records.size()) - 1;
        // The test for last > 0 keeps a single record from dividing zero by zero. With 700 records
        // the values are 11, 22 and so on up to 66; 70 is not raised, being only 4 higher.
        for (size_t j = 0; last > 0 && j < records.size(); ++j) {
          const double v = std::nearbyint(static_cast<double>(j) / last * 70);
          if (v > raised + 10) want_progress.push_back(raised = v);
        }
      }
      std::vector<double> progress;
      EXPECT_EQ(modDecompose::CompiledToEvents(records, [&](double v) { progress.push_back(v); }),
                expected);
      EXPECT_EQ(progress, want_progress);
      for (const size_t size : {size_t{40}, size_t{48}}) {
        // At 48 bytes a record, the 8 bytes after the ten fields stay 0x5A, so a reader that steps
        // by the wrong size or takes them for data gives other events.
        std::string bytes(records.size() * size, '\x5A');  // bytes past the first setting
        for (size_t j = 0; j < records.size(); ++j) {
          records[j].WriteTo(reinterpret_cast<uint8_t*>(bytes.data() + j * size));
        }
        progress.clear();
        EXPECT_EQ(modDecompose::CompiledToEvents(bytes, size,
                                                 [&](double v) { progress.push_back(v); }),
                  expected)
            << size << "-byte records";
        EXPECT_EQ(progress, want_progress);

        // Straight into a table: byte for byte the table the general build makes, or refused
        // (an empty table) where only the general build's sort, dropping of repeats or error
        // will do.
        Events general, direct;
        // BulkCreate decides whether a table can hold these events at all. If it throws, the
        // direct build is expected to refuse the same input.
        bool storable = true;
        try {
          general.BulkCreate(expected);
        } catch (const velkin::VelkinError&) {
          storable = false;
        }
        // Only records that give events count for time order. One with an empty mask or a command
        // of 0 or less may be out of place, and the direct build still has to accept the input.
        std::vector<int32_t> samples;
        for (const R& r : records) {
          if (r.Command > 0 && (r.Channel & 0xFFFF) != 0) samples.push_back(r.SampleNumber);
        }
        // The expected events are sorted by this same key, so two events for one channel and
        // sample are neighbours and a single pass finds them.
        const bool repeats =
            std::adjacent_find(expected.begin(), expected.end(), [](const R& a, const R& b) {
              return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) ==
                     std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
            }) != expected.end();
        progress.clear();
        Events::RowLayout layout;
        const bool built = modDecompose::CompiledToTable(
            bytes, size, direct, [&](double v) { progress.push_back(v); }, &layout);
        // Equality tests both directions: a needless refusal fails as well as a wrong acceptance,
        // so the direct route cannot quietly fall out of use.
        EXPECT_EQ(built, storable && !repeats && std::is_sorted(samples.begin(), samples.end()));
        if (built) {
          EXPECT_EQ(direct.UndoData(), general.UndoData());
          EXPECT_EQ(progress, want_progress);
        }
        if (built && size == 40) {
          // The bookmark built from the loader's layout is the one the rows give: channels in
          // another order than their events, some addresses without a channel, a channel
          // without events.
          EXPECT_TRUE(layout.complete);
          Channels channels;
          channels.Reserve(static_cast<int32_t>(expected.size()) + 2);
          // Walks the sorted events from last to first and stops only at an event whose successor
          // has another address, so an address is met once. The counter passes over every fifth
          // one, which leaves events without a channel. The unsigned index is tested before it is
          // lowered, so an empty list ends the loop at once.
          for (size_t i = expected.size(), address = 0; i-- > 0;) {
            const R& e = expected[i];
            if (i + 1 < expected.size() &&
                std::tie(e.Network, e.Device, e.Channel) == std::tie(expected[i + 1].Network,
                                                                     expected[i + 1].Device,
                                                                     expected[i + 1].Channel)) {
              continue;
            }
            if (++address % 5 != 0) {
              channels.Add(e.Network, e.Device, e.Channel, std::to_string(i),
                           channels.GetBounds() + 1);
            }
          }
          channels.Add(1, 1, 17, "no events", 1);
          // Both bookmarks are used again below with the empty table, so their second Refresh also
          // has to replace what the first one left.
          Bookmark from_rows, from_layout;
          from_rows.Refresh(channels, direct);
          from_layout.Refresh(channels, direct, layout);
          EXPECT_TRUE(from_layout == from_rows);
          // A layout of another table is not used.
          const Events empty;
          from_rows.Refresh(channels, empty);
          from_layout.Refresh(channels, empty, layout);
          EXPECT_TRUE(from_layout == from_rows);
        }
        if (!built) {
          EXPECT_EQ(direct.GetBounds(), -1);
        }
      }
    }
  }
}

// A channel's rows are keyed by sample text written digit by digit over the row before's:
// every length of number, longer and shorter than the one before, keys as the general build's.
TEST(DecomposeTest, SamplesOfEveryLengthAreKeyedAsTheGeneralBuildKeysThem) {
  // The values rise because the direct build takes only records in time order. That still gives
  // both changes of length: the text shrinks from -10 to -9 and from -1 to 0, and grows from 9 to
  // 10 and from 99 to 100.
  const int32_t samples[] = {
      INT32_MIN + 1, -1000000000, -999999999, -100,   -10,       -9,         -1,       0, 9, 10, 99,
      100,           12345,       99999,      100000, 999999999, 1000000000, INT32_MAX};
  // One network is a single digit, the other takes 11 characters, so short and long addresses are
  // both tried.
  for (const int32_t network : {1, -2147483647}) {
    std::vector<R> records;
    for (const int32_t s : samples) {
      R r;
      r.SampleNumber = s;
      r.Network = network;
      r.Device = 7;
      r.Channel = 0x8001;  // channels 1 and 16
      r.Command = 33;
      records.push_back(r);
    }
    std::string bytes(records.size() * R::kSize, '\0');
    for (size_t j = 0; j < records.size(); ++j) {
      records[j].WriteTo(reinterpret_cast<uint8_t*>(bytes.data() + j * R::kSize));
    }
    Events general, direct;
    general.BulkCreate(modDecompose::CompiledToEvents(records, nullptr));
    // A refused build leaves an empty table, so the test stops here instead of adding a second,
    // misleading mismatch.
    ASSERT_TRUE(modDecompose::CompiledToTable(bytes, R::kSize, direct, nullptr)) << network;
    EXPECT_EQ(direct.UndoData(), general.UndoData()) << network;
  }
}

}  // namespace
