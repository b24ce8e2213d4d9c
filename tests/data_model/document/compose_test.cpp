/*
 * Checks the compile step that turns a document's editing events into sorted playback records.
 * Tests fill a File with channels and events, then either run File::Compose and read the composed
 * records back, or call modCompose::CompileEvents directly with a sink that gathers the bytes or
 * fails on purpose. The expected result comes from a table of small cases, from rules that random
 * shows must keep (strictly rising records, untouched events, events recovered through
 * modDecompose), or from a second compile that sorts all rows at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "data_model/file.h"
#include "data_model/mod_compose.h"
#include "data_model/mod_decompose.h"
#include "data_model/mod_ramp_calc.h"
#include "data_model/sequence_format.h"
#include "document_fixture.h"
#include "platform/base/velkin_error.h"

namespace {
using namespace VelkinData3;
using velkin::test::AddChannel;
using velkin::test::AddEvents;
using velkin::test::Ev;
using velkin::test::EventLog;
using velkin::test::EventsOf;
using R = EventRecord;

// Fills the two rate fields of an expected record from the number of samples until the channel's
// next event. The table therefore pins which length a rate is based on, not the arithmetic inside
// LengthToIntervals.
R Rate(R r, int32_t length) {
  modRampCalc::LengthToIntervals(length, r.ShortInterval, r.LongInterval);
  return r;
}

// The green and blue fields count only when type is 12. Red has no fields of its own, because it
// plays on the channel's own address.
struct Channel {
  int32_t n, d, c, type = 0;
  int32_t green_device = 0, blue_device = 0, green_channel = 0, blue_channel = 0;
};

// The length is in samples and bounds the refresh points; the expected records are listed in the
// order they must come out. Their fourth value is a channel mask, while the events give a plain
// channel number.
struct ComposeCase {
  const char* name;
  std::vector<Channel> channels;
  std::vector<Ev> events;
  int32_t length;
  std::vector<R> expected;
};

void Build(File& f, const std::vector<Channel>& channels, const std::vector<Ev>& events) {
  for (const Channel& c : channels) {
    const int32_t r =
        AddChannel(f, c.n, c.d, c.c, "ch" + std::to_string(f.Channels()->GetBounds() + 1), c.type);
    // Columns 16 to 19 hold both devices first and then both channels, green before blue in each
    // pair. The same order is used wherever these tests set them.
    f.Channels()->SetSetting(r, 16, c.green_device);
    f.Channels()->SetSetting(r, 17, c.blue_device);
    f.Channels()->SetSetting(r, 18, c.green_channel);
    f.Channels()->SetSetting(r, 19, c.blue_channel);
  }
  AddEvents(f, events);
}

// Each refresh point gives two rows, one at the point and a hold one sample later. All are for
// channel 1 resting at level 240.
std::vector<R> Refreshes(std::initializer_list<int32_t> points) {
  std::vector<R> out;
  for (int32_t p : points) {
    out.push_back({p, 1, 1, 1, -33, 240, 240, 0, 0, 0});
    out.push_back({p + 1, 1, 1, 1, -33, 240, 240, 0, 0, 0});
  }
  return out;
}

// Channel c sets bit c - 1 of a mask, so channels 3 and 5 give 4 + 16 = 20. Events that agree in
// everything but the channel share one record, and events on different devices never do. Usually a
// -33 hold follows one sample after an event; the short fades show when there are more holds or
// none.
std::vector<ComposeCase> Cases() {
  // Green plays on channel 2 and blue on channel 3 of the same device. Colour 255 is pure red, so
  // channel 1 gets level 1 while green and blue both get 240 and merge into the mask 2 + 4 = 6.
  const Channel rgb{1, 1, 1, 12, 1, 1, 2, 3};
  // A fade lasts until the next event on its channel. At 10000 samples command 34 becomes 10034,
  // with holds at samples 1, 3840 and 7680 carrying the levels 1, 120 and 240, so the end level is
  // reached at 7680 and not at the next event. At 3000 samples the command changes as well but no
  // hold is made. At 20000 samples the command stays 34 and a single hold carries the larger of
  // the two levels.
  std::vector<ComposeCase> cases = {
      {"equal events on two channels share one mask",
       {{1, 1, 3}, {1, 1, 5}, {1, 2, 3}},
       {{1, 1, 3, 1000, 33, 100, 100},
        {1, 1, 5, 1000, 33, 100, 100},
        {1, 2, 3, 1000, 33, 100, 100}},
       0,
       {{1000, 1, 1, 20, 33, 100, 100, 0, 0, 0},
        {1000, 1, 2, 4, 33, 100, 100, 0, 0, 0},
        {1001, 1, 1, 20, -33, 100, 100, 0, 0, 0},
        {1001, 1, 2, 4, -33, 100, 100, 0, 0, 0}}},
      {"twinkle and shimmer stay apart",
       {{1, 1, 1}, {1, 1, 2}},
       {{1, 1, 1, 500, 36, 100, 100}, {1, 1, 2, 500, 37, 100, 100}},
       0,
       {{500, 1, 1, 1, 36, 100, 100, 0, 0, 0},
        {500, 1, 1, 2, 37, 100, 100, 0, 0, 0},
        {501, 1, 1, 3, -33, 100, 100, 0, 0, 0}}},
      {"short fade over 7680 samples gets three hold rows",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 34, 1, 240}, {1, 1, 1, 10000, 33, 240, 240}},
       0,
       {Rate({0, 1, 1, 1, 10034, 1, 240, 0, 0, 0}, 10000),
        {1, 1, 1, 1, -33, 1, 1, 0, 0, 0},
        {3840, 1, 1, 1, -33, 120, 120, 0, 0, 0},
        {7680, 1, 1, 1, -33, 240, 240, 0, 0, 0},
        {10000, 1, 1, 1, 33, 240, 240, 0, 0, 0},
        {10001, 1, 1, 1, -33, 240, 240, 0, 0, 0}}},
      {"short fade under 3840 samples gets none",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 34, 1, 240}, {1, 1, 1, 3000, 33, 240, 240}},
       0,
       {Rate({0, 1, 1, 1, 10034, 1, 240, 0, 0, 0}, 3000),
        {3000, 1, 1, 1, 33, 240, 240, 0, 0, 0},
        {3001, 1, 1, 1, -33, 240, 240, 0, 0, 0}}},
      {"long fade keeps its command and holds its larger level",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 34, 1, 240}, {1, 1, 1, 20000, 33, 240, 240}},
       0,
       {Rate({0, 1, 1, 1, 34, 1, 240, 0, 0, 0}, 20000),
        {1, 1, 1, 1, -33, 240, 240, 0, 0, 0},
        {20000, 1, 1, 1, 33, 240, 240, 0, 0, 0},
        {20001, 1, 1, 1, -33, 240, 240, 0, 0, 0}}},
      {"twinkle with a level change carries rate bytes",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 36, 10, 200, 4}, {1, 1, 1, 30000, 33, 240, 240}},
       0,
       {Rate({0, 1, 1, 1, 36, 10, 200, 0, 0, 4}, 30000),
        {1, 1, 1, 1, -33, 200, 200, 0, 0, 0},
        {30000, 1, 1, 1, 33, 240, 240, 0, 0, 0},
        {30001, 1, 1, 1, -33, 240, 240, 0, 0, 0}}},
      {"red RGB event splits into components one sample later",
       {rgb, {1, 1, 2}, {1, 1, 3}},
       {{1, 1, 1, 100, 38, 255, 255}},
       0,
       {{100, 1, 1, 1, 38, 255, 255, 0, 0, 0},
        {101, 1, 1, 1, -33, 1, 1, 0, 0, 0},
        {101, 1, 1, 6, -33, 240, 240, 0, 0, 0},
        {101, 1, 1, 1, -33, 255, 255, 0, 0, 0},
        {102, 1, 1, 1, -33, 1, 1, 0, 0, 0},
        {102, 1, 1, 6, -33, 240, 240, 0, 0, 0}}},
      {"set event on an RGB channel gives components at off",
       {rgb},
       {{1, 1, 1, 100, 33, 50, 50}},
       0,
       {{100, 1, 1, 1, 33, 50, 50, 0, 0, 0},
        {101, 1, 1, 1, -33, 50, 50, 0, 0, 0},
        {101, 1, 1, 7, -33, 240, 240, 0, 0, 0},
        {102, 1, 1, 7, -33, 240, 240, 0, 0, 0}}},
      {"shimmer option on RGB gives -37 components keeping the random bit",
       {rgb},
       {{1, 1, 1, 100, 38, 0, 0, 3}},
       0,
       {{100, 1, 1, 1, 38, 0, 0, 0, 0, 3},
        {101, 1, 1, 7, -37, 240, 240, 0, 0, 1},
        {101, 1, 1, 1, -33, 0, 0, 0, 0, 0},
        {102, 1, 1, 7, -33, 240, 240, 0, 0, 0}}},
      {"RGB settings on a channel of another type are ignored",
       {{1, 1, 1, 0, 1, 1, 2, 3}},
       {{1, 1, 1, 100, 38, 255, 255}},
       0,
       {{100, 1, 1, 1, 38, 255, 255, 0, 0, 0}, {101, 1, 1, 1, -33, 255, 255, 0, 0, 0}}},
      {"a channel left off long gets refresh points",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 33, 240, 240}, {1, 1, 1, 400000, 33, 1, 1}},
       100000,
       {}},
      {"no refresh point when the show is shorter than the first point",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 33, 240, 240}, {1, 1, 1, 400000, 33, 1, 1}},
       8819,
       {{0, 1, 1, 1, 33, 240, 240, 0, 0, 0},
        {1, 1, 1, 1, -33, 240, 240, 0, 0, 0},
        {400000, 1, 1, 1, 33, 1, 1, 0, 0, 0},
        {400001, 1, 1, 1, -33, 1, 1, 0, 0, 0}}},
      {"a black RGB colour left alone gets -40 points",
       {{1, 1, 1}},
       {{1, 1, 1, 0, 38, 0, 0}, {1, 1, 1, 400000, 33, 1, 1}},
       92000,
       {{0, 1, 1, 1, 38, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, -33, 0, 0, 0, 0, 0},
        {91140, 1, 1, 1, -40, 0, 0, 0, 0, 0},
        {91141, 1, 1, 1, -33, 0, 0, 0, 0, 0},
        {400000, 1, 1, 1, 33, 1, 1, 0, 0, 0},
        {400001, 1, 1, 1, -33, 1, 1, 0, 0, 0}}},
      {"a channel outside 1 to 16 adds no bit",
       {{1, 1, 17}},
       {{1, 1, 17, 0, 33, 100, 100}},
       0,
       {{0, 1, 1, 0, 33, 100, 100, 0, 0, 0}, {1, 1, 1, 0, -33, 100, 100, 0, 0, 0}}},
  };
  // Points 91140, 94080, 97020 and 99960 lie more than 88200 after the last event and more
  // than 176400 before the next.
  auto& refresh = cases[10].expected;
  // Index 10 is the case "a channel left off long gets refresh points", so a case inserted before
  // it must change that index. Points are 2940 samples apart: 91140 is the first one past 88200,
  // and 99960 is the last within the length of 100000.
  refresh = {{0, 1, 1, 1, 33, 240, 240, 0, 0, 0}, {1, 1, 1, 1, -33, 240, 240, 0, 0, 0}};
  for (const R& r : Refreshes({91140, 94080, 97020, 99960})) refresh.push_back(r);
  refresh.push_back({400000, 1, 1, 1, 33, 1, 1, 0, 0, 0});
  refresh.push_back({400001, 1, 1, 1, -33, 1, 1, 0, 0, 0});
  return cases;
}

// Prints all ten fields of a record. The table test compares these texts and not the records, so a
// field left out here would go unchecked.
std::string Show(const R& r) {
  return "{" + std::to_string(r.SampleNumber) + ", " + std::to_string(r.Network) + ", " +
         std::to_string(r.Device) + ", mask " + std::to_string(r.Channel) + ", cmd " +
         std::to_string(r.Command) + ", " + std::to_string(r.StartIntensity) + "->" +
         std::to_string(r.EndIntensity) + ", rate " + std::to_string(r.ShortInterval) + "/" +
         std::to_string(r.LongInterval) + ", set " + std::to_string(r.Setting) + "}";
}

TEST(ComposeTest, CompiledRecordsMatchTheCaseTable) {
  for (const ComposeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    File f;
    Build(f, c.channels, c.events);
    f.Length = c.length;
    // Taken after Build, so the comparison at the end covers only what Compose does to the events.
    const std::vector<Ev> before = EventsOf(f);
    f.Compose();
    const std::vector<R> got = velkin::test::ComposedRecords();
    // Joining the records into one text makes a mismatch print as a line-by-line difference, and a
    // missing or extra record shows up as well.
    std::string got_text, want_text;
    for (const R& r : got) got_text += Show(r) + "\n";
    for (const R& r : c.expected) want_text += Show(r) + "\n";
    EXPECT_EQ(got_text, want_text);
    EXPECT_EQ(EventsOf(f), before) << "Compose must leave the editing events as they were";
  }
}

// Red is the low byte and levels run backwards, from 240 for byte 0 down to 1 for byte 255. In
// 0x010203 the red byte is 3, and 240 - 3 x 239 / 255 = 237.19, which gives 237.
TEST(ComposeTest, ColourBytesBecomeIntensities) {
  struct Row {
    int32_t colour, red, green, blue;
  } rows[] = {{0x000000, 240, 240, 240},
              {0xFFFFFF, 1, 1, 1},
              {0x0000FF, 1, 240, 240},
              {0x80FF00, 240, 1, 120},  // 128 x 239 / 255 = 119.97
              {0x010203, 237, 238, 239}};
  for (const Row& r : rows) {
    int32_t red, green, blue;
    modCompose::ColorToIntensities(r.colour, red, green, blue);
    EXPECT_EQ(std::tie(red, green, blue), std::tie(r.red, r.green, r.blue)) << r.colour;
  }
}

TEST(ComposeTest, RaisesPhasesInOrderAndEndsWithAutoRefreshOn) {
  File f;
  Build(f, {{1, 1, 1}}, {{1, 1, 1, 0, 33, 1, 1}});
  f.AutoRefresh = false;
  // Connected after Build, so the log holds only what Compose raises. Every phase after the
  // opening status announces its text first and then a progress of 0.
  EventLog log(f);
  f.Compose();
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "status:Compiling Data For Playback", "status:Compiling: RGB Data",
                           "progress:0", "status:Compiling: Refresh Points", "progress:0",
                           "status:Compiling: Creating QVS Data", "progress:0",
                           "status:Compiling: Bitmask Compression", "progress:0",
                           "status:Completing Compilation", "progress:0",
                           "status:Updating Bookmarks", "progress:0", "compose"}));
  EXPECT_TRUE(f.AutoRefresh);
}

TEST(ComposeTest, ProgressRisesThroughTheRowPhase) {
  File f;
  f.AutoRefresh = false;
  AddChannel(f, 1, 1, 1, "one");
  std::vector<Ev> many;
  for (int32_t i = 0; i < 5000; ++i) many.push_back({1, 1, 1, i * 10, 33, 1, 1});
  AddEvents(f, many);
  std::vector<double> values;
  bool in_rows = false;
  // A progress value does not say which phase it belongs to, so the latest status text decides
  // whether it is kept. This relies on the status being raised before the phase's first progress,
  // and the next phase's text ends the collecting.
  f.StatusChange.Connect([&](std::string& s) { in_rows = s == "Compiling: Creating QVS Data"; });
  f.Progress.Connect([&](double& v) {
    if (in_rows) values.push_back(v);
  });
  f.Compose();
  // Every 1000th of 5000 events, raised when more than 10 above the last.
  EXPECT_EQ(values, (std::vector<double>{0, 20, 40, 59, 79}));
}

// An empty show is not an error: the compose event is still raised, exactly once, and the composed
// file holds no records.
TEST(ComposeTest, EmptySequenceCompilesToAnEmptyFile) {
  File f;
  EventLog log(f);
  f.Compose();
  EXPECT_TRUE(velkin::test::ComposedRecords().empty());
  EXPECT_EQ(log.Count("compose"), 1);
}

// The row with command -33 is removed from the editing events. The event on channel 20 lies
// outside 1 to 16, so it counts as unplayable but stays in the document.
TEST(ComposeTest, DropsNegativeRowsAndCountsUnplayableEvents) {
  File f;
  Build(f, {{1, 1, 1}, {1, 1, 20}},
        {{1, 1, 1, 0, 33, 1, 1}, {1, 1, 1, 50, -33, 9, 9}, {1, 1, 20, 0, 33, 1, 1}});
  f.Compose();
  EXPECT_EQ(EventsOf(f), (std::vector<Ev>{{1, 1, 1, 0, 33, 1, 1}, {1, 1, 20, 0, 33, 1, 1}}));
  EXPECT_EQ(f.UnplayableEvents(), 1);
}

TEST(ComposeTest, FailedWriteLeavesTheDocumentAsItWas) {
  File f;
  // The -33 row is there on purpose. A successful Compose would drop it, so finding it afterwards
  // shows that the events are not touched before the write has succeeded.
  Build(f, {{1, 1, 1}}, {{1, 1, 1, 0, 33, 1, 1}, {1, 1, 1, 50, -33, 9, 9}});
  f.AutoRefresh = false;
  const auto composed = modSequenceFile::CachePath(modSequenceFile::kComposedFile);
  // An earlier test may have left a composed file here, and create_directories cannot make a
  // folder where a file of that name stands.
  std::filesystem::remove(composed);
  std::filesystem::create_directories(composed / "blocker");  // a folder cannot be replaced
  EventLog log(f);
  const std::vector<Ev> before = EventsOf(f);
  EXPECT_THROW(f.Compose(), velkin::VelkinError);
  EXPECT_EQ(EventsOf(f), before);
  EXPECT_FALSE(f.AutoRefresh);
  EXPECT_EQ(log.Count("compose"), 0);
  // The folder has to go, or every later test that composes would fail in the same way.
  std::filesystem::remove_all(composed);
}

// Random shows: compiled output sorted and unique, events untouched, and decompiling gives the
// events back.
TEST(ComposeTest, RandomShowsRoundTripThroughTheCompiler) {
  // The seed appears in the trace, so one failing show can be run alone. The standard does not fix
  // how uniform_int_distribution draws, so a seed may give another show with a different standard
  // library.
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    File f;
    f.AutoRefresh = false;  // Compose turns it back on
    for (int32_t d = 1; d <= 2; ++d) {
      for (int32_t c = 1; c <= 16; ++c) {
        // At least a quarter of the channels are type 12. Their green and blue may land on any
        // circuit of either device, so components meet each other and the ordinary events there.
        const int32_t row = AddChannel(f, 1, d, c, "c" + std::to_string(d * 100 + c),
                                       pick(0, 3) == 0 ? 12 : pick(0, 11));
        f.Channels()->SetSetting(row, 16, pick(1, 2));
        f.Channels()->SetSetting(row, 17, pick(1, 2));
        f.Channels()->SetSetting(row, 18, pick(1, 16));
        f.Channels()->SetSetting(row, 19, pick(1, 16));
      }
    }
    const int32_t commands[] = {33, 34, 36, 37, 38};
    std::vector<Ev> events;
    for (int i = 0; i < 400; ++i) {
      const int32_t cmd = commands[pick(0, 4)];
      const bool colour = cmd == 38;
      // About one event in ten sits at sample -1. Colour events draw both values from the full
      // 24-bit range, the others from levels 1 to 240.
      events.push_back({1, pick(1, 2), pick(1, 16), pick(0, 9) == 0 ? -1 : pick(0, 500000), cmd,
                        colour ? pick(0, 0xFFFFFF) : pick(1, 240),
                        colour ? pick(0, 0xFFFFFF) : pick(1, 240), pick(0, 15)});
    }
    AddEvents(f, events);
    f.Length = pick(0, 600000);
    const std::vector<Ev> before = EventsOf(f);

    f.Compose();
    const std::vector<R> records = velkin::test::ComposedRecords();
    // The channel mask is left out of the key. Two records equal in all these fields should have
    // become one record with a joined mask, so the strict comparison below checks merging as well
    // as order. The tuple holds references, which is why r must be taken by reference.
    auto key = [](const R& r) {
      return std::tie(r.SampleNumber, r.Network, r.Device, r.Command, r.StartIntensity,
                      r.EndIntensity, r.ShortInterval, r.LongInterval, r.Setting);
    };
    for (size_t i = 1; i < records.size(); ++i) {
      ASSERT_LT(key(records[i - 1]), key(records[i])) << "record " << i;
    }
    EXPECT_EQ(EventsOf(f), before);

    auto back = std::make_shared<Events>();
    // To match, this step has to leave out the holds, refresh points and colour components, turn
    // changed fade commands back and split the masks into single channels.
    back->BulkCreate(modDecompose::CompiledToRecordset(records, nullptr));
    File g;
    g.SetEvents(back);
    EXPECT_EQ(EventsOf(g), before);
  }
}

// Rows are ordered through buckets of samples: shows packed into a few samples, spread over the
// whole sample range, or with one far outlier must still compile sorted, unique and whole.
TEST(ComposeTest, UnevenSampleSpreadsCompileInOrder) {
  const struct {
    const char* name;
    int32_t lo, hi;
    int32_t outlier;  // 0: none
    int count;
  } cases[] = {{"packed", 0, 40, 0, 300},
               {"whole range", -1, 2000000000, 0, 300},
               {"one far outlier", 0, 3000, 2100000000, 300},
               {"more buckets than fit in one pass", 0, 3000000, 0, 9000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    File f;
    // All channels are type 0 and no colour command is drawn, so this test is about sample spread
    // alone.
    for (int32_t ch = 1; ch <= 16; ++ch) AddChannel(f, 1, 1, ch, "c" + std::to_string(ch), 0);
    const int32_t commands[] = {33, 34, 36, 37};
    std::vector<Ev> events;
    for (int i = 0; i < c.count; ++i) {
      events.push_back({1, 1, pick(1, 16), pick(c.lo, c.hi), commands[pick(0, 3)], pick(1, 240),
                        pick(1, 240), pick(0, 3)});
    }
    // The other events end at sample 3000, so almost the whole span up to this one is empty.
    if (c.outlier != 0) events.push_back({1, 1, 3, c.outlier, 34, 1, 240, 0});
    AddEvents(f, events);
    const std::vector<Ev> before = EventsOf(f);
    f.Compose();
    const std::vector<R> records = velkin::test::ComposedRecords();
    // The ordering loop below would pass on an empty result without checking anything.
    ASSERT_FALSE(records.empty());
    auto key = [](const R& r) {
      return std::tie(r.SampleNumber, r.Network, r.Device, r.Command, r.StartIntensity,
                      r.EndIntensity, r.ShortInterval, r.LongInterval, r.Setting);
    };
    for (size_t i = 1; i < records.size(); ++i) {
      ASSERT_LT(key(records[i - 1]), key(records[i])) << "record " << i;
    }
    auto back = std::make_shared<Events>();
    // The random-show test goes back through CompiledToRecordset; this one uses CompiledToEvents,
    // so both ways back are covered.
    back->BulkCreate(modDecompose::CompiledToEvents(records, nullptr));
    File g;
    g.SetEvents(back);
    EXPECT_EQ(EventsOf(g), before);
  }
}

// A show built from random events of one shape, for comparing ways of compiling it.
struct Shape {
  const char* name;
  int devices, channels_per_device, events_per_channel;
  int32_t lo, hi;       // sample range of the events
  int32_t sample_step;  // samples are multiples of this, so channels share them
  bool rgb;             // every fourth channel a colour channel
  bool neighbours;      // events on consecutive samples, so holds meet the next event
  // Colour components sent onto each other, onto their own channel, onto addresses no event
  // table can store.
  bool wild_components = false;
};

// The seed is fixed, so a shape gives the same show on every run with one standard library. The
// four component addresses are drawn for every channel, even where they are then overwritten or
// the channel has no colour, so wild_components does not shift the later draws. Adding or moving a
// draw changes everything drawn after it.
void BuildShape(File& f, const Shape& shape) {
  std::mt19937 rng(11);
  auto pick = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  f.AutoRefresh = false;
  for (int32_t d = 1; d <= shape.devices; ++d) {
    for (int32_t c = 1; c <= shape.channels_per_device; ++c) {
      const bool colour = shape.rgb && c % 4 == 0;
      const int32_t row = AddChannel(f, 1, d, c, "c" + std::to_string(d * 100 + c), colour ? 12 : 0);
      // Green and blue devices, then green and blue circuits.
      int32_t to[4] = {pick(1, shape.devices), pick(1, shape.devices),
                       pick(1, shape.channels_per_device), pick(1, shape.channels_per_device)};
      if (shape.wild_components && colour) {
        // Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus
        // sign would only be applied to it afterwards.
        constexpr int32_t kLeast = -2147483647 - 1;
        // Colour channels are multiples of 4, so channels 4, 8, 12 and 16 take the cases 1, 2, 3
        // and 0. A device with 16 channels thus has each kind once.
        switch (c / 4 % 4) {
          case 0:  // green on the channel itself, meeting red
            to[0] = d, to[2] = c;
            break;
          case 1:  // green and blue on one address
            to[1] = to[0], to[3] = to[2];
            break;
          case 2:  // blue on an address too long for an event key, green outside 1 to 16
            to[1] = kLeast, to[3] = kLeast, to[2] = 0;
            break;
          default:  // a long key that still fits
            to[0] = kLeast, to[2] = 2147483647;
            break;
        }
      }
      for (int k = 0; k < 4; ++k) f.Channels()->SetSetting(row, 16 + k, to[k]);
    }
  }
  // 34 is listed twice to make fades twice as likely as each other command. -33 adds the kind of
  // row that Compose drops from the editing events.
  const int32_t commands[] = {33, 34, 34, 36, 37, -33};
  std::vector<EventRecord> events;
  for (int32_t d = 1; d <= shape.devices; ++d) {
    for (int32_t c = 1; c <= shape.channels_per_device; ++c) {
      const bool colour = shape.rgb && c % 4 == 0;
      int32_t s = shape.lo;
      for (int k = 0; k < shape.events_per_channel; ++k) {
        if (shape.neighbours) {
          // A step of 1 puts the next event exactly where this event's hold would go.
          s += pick(1, 3);
        } else {
          // Dividing before drawing keeps every sample a multiple of the step. Division rounds
          // towards zero, so a lower bound of -1 becomes 0 unless the step is 1. Samples come in
          // no order and may repeat on one channel.
          s = pick(shape.lo / shape.sample_step, shape.hi / shape.sample_step) * shape.sample_step;
        }
        const int32_t cmd = colour ? 38 : commands[pick(0, 5)];
        const int32_t start = colour ? pick(0, 0xFFFFFF) : pick(1, 240);
        // About a third of the events keep one level throughout, so fades and twinkles without a
        // change of level occur too.
        const int32_t end = pick(0, 2) == 0 ? start : (colour ? pick(0, 0xFFFFFF) : pick(1, 240));
        events.push_back({s, 1, d, c, cmd, start, end, 0, 0, pick(0, 15)});
      }
    }
  }
  f.Events()->BulkCreate(events);
  f.Length = std::min(shape.hi, 5000000);  // refresh points over a bounded stretch
}

// What one compile hands on: the bytes, the hooks' calls and the counts.
struct Compilation {
  std::string bytes;
  std::vector<std::string> hooks;
  modCompose::Compiled compiled;
};

// Compiles without File::Compose, gathering the records in memory instead of a file. Status texts
// and progress values go into one list, so their order relative to each other is compared as well.
// Nothing here is locked, so the sink and hooks must be called from one thread at a time, whatever
// the thread count.
Compilation CompileWith(const File& f, modCompose::RowOrder order, int threads) {
  Compilation out;
  modCompose::RecordSink sink;
  sink.put = [&](std::string_view piece) { out.bytes.append(piece); };
  modCompose::Hooks hooks;
  hooks.status = [&](const std::string& s) { out.hooks.push_back(s); };
  hooks.progress = [&](double v) { out.hooks.push_back(std::to_string(v)); };
  out.compiled =
      modCompose::CompileEvents(*f.Channels(), *f.Events(), f.Length, hooks, sink, order, threads);
  return out;
}

// The compiler merges each colour channel's components and orders rows through windows of
// samples, and threads read events and build stretches of windows side by side; making every
// component and row at once and sorting them whole must give the same bytes, the same phases and
// progress, whatever the thread count. The shapes aim at the seams: components of several
// channels meeting at one address and sample (the first made wins), rows of one device at one
// sample that differ in command, a channel's hold landing on its next event or past the end of a
// stretch, windows full enough for the counting sort, sparse samples across the whole range.
TEST(ComposeTest, WindowsAndThreadsMatchOneWholeSort) {
  // A large sample step forces sharing: with 441 the first shape has only 454 possible samples for
  // its 4800 events. The shape with 20 channels per device puts channels 17 to 20 outside the
  // playable range, which gives the unplayable counts something to compare.
  const Shape shapes[] = {
      {"one device sharing samples", 1, 16, 300, 0, 200000, 441, false, false},
      {"many windows, counting sort", 8, 16, 220, -1, 3000000, 147, false, false},
      {"consecutive samples", 2, 16, 200, 0, 4000, 1, false, true},
      {"sparse over the whole range", 3, 5, 40, -1, 2147000000, 1, false, false},
      {"colour channels", 2, 16, 150, 0, 1500000, 441, true, false},
      {"colour components meeting", 1, 8, 300, 0, 40000, 3, true, false},
      {"colour components anywhere", 3, 16, 200, -1, 2147483000, 1, true, false, true},
      {"colour components anywhere, sharing samples", 2, 16, 200, 0, 300000, 441, true, false,
       true},
      {"circuits outside 1 to 16", 2, 20, 120, 0, 900000, 441, false, false},
      {"one event per channel", 4, 16, 1, 0, 600000, 1, false, false},
      {"short fades across windows", 2, 16, 400, 0, 4000000, 1, false, false},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    File f;
    BuildShape(f, shape);
    // The reference sorts all rows at once on one thread, so it involves neither windows nor the
    // seams between them.
    const Compilation want = CompileWith(f, modCompose::RowOrder::kWholeSort, 1);
    ASSERT_GT(want.bytes.size(), 0u);
    for (const int threads : {1, 2, 3, 8, 0}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const Compilation got = CompileWith(f, modCompose::RowOrder::kWindows, threads);
      // The sizes must agree before the loop, which reads both buffers at offsets taken from the
      // reference and would run past the end of a shorter result.
      ASSERT_EQ(got.bytes.size(), want.bytes.size());
      // Going record by record names the first one that differs, where comparing the whole buffers
      // would only print raw bytes.
      for (size_t at = 0; at < want.bytes.size(); at += EventRecord::kSize) {
        const auto* g = reinterpret_cast<const uint8_t*>(got.bytes.data() + at);
        const auto* w = reinterpret_cast<const uint8_t*>(want.bytes.data() + at);
        ASSERT_EQ(R::ReadFrom(g), R::ReadFrom(w)) << "record " << at / EventRecord::kSize;
      }
      EXPECT_EQ(got.hooks, want.hooks);
      EXPECT_EQ(got.compiled.unplayable_events, want.compiled.unplayable_events);
      EXPECT_EQ(got.compiled.unplayable_channels, want.compiled.unplayable_channels);
      EXPECT_EQ(got.compiled.has_negative, want.compiled.has_negative);
    }
  }
}

// A sink that fails part-way stops the compile with its own error while other threads are still
// building; the threads are gone when it returns, and the next compile is whole.
TEST(ComposeTest, SinkFailingPartWayStopsEveryThread) {
  File f;
  BuildShape(f, {"many windows", 8, 16, 400, 0, 6000000, 147, false, false});
  // Made before any failure, so it can serve as the reference for the last check.
  const Compilation whole = CompileWith(f, modCompose::RowOrder::kWindows, 1);
  for (const int fail_at : {1, 2, 5}) {
    SCOPED_TRACE(fail_at);
    int puts = 0;
    modCompose::RecordSink sink;
    sink.put = [&](std::string_view) {
      // Failing on call 1 stops the compile before any piece is accepted; 2 and 5 stop it after
      // some have been. The show must be large enough to hand over at least five pieces, or the
      // last round would end without an error.
      if (++puts == fail_at) throw std::runtime_error("disk full");
    };
    try {
      modCompose::CompileEvents(*f.Channels(), *f.Events(), f.Length, {}, sink,
                                modCompose::RowOrder::kWindows, 4);
      ADD_FAILURE() << "the sink's error was lost";
    } catch (const std::runtime_error& e) {
      // The caller must get the sink's own exception, with its type and text unchanged, even
      // though other threads were at work.
      EXPECT_STREQ(e.what(), "disk full");
    }
  }
  // Run with several threads after three stopped compiles, so state left behind by one of them
  // would show up as different bytes.
  EXPECT_EQ(CompileWith(f, modCompose::RowOrder::kWindows, 4).bytes, whole.bytes);
}

}  // namespace
