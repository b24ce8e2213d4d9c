/*
 * Checks what a channel shows at a given sample: a dimming level from IntensityAtSample or a
 * colour from RgbColourAtSample. Each test fills a Show with events, and the first read after an
 * addition refreshes the bookmark before the lookup. The result depends on the event in force, how
 * far it has run, and for effects on a mask that holds one bit per circuit for each step. Levels
 * run from 1 (full on) to 240 (off), while a dark colour is 0.
 */
#include "vavoviruv/grid_view/channel_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace modGraphics {
namespace {

// Times are in samples. A second holds 120 steps of 735 samples, which is why the loops over the
// effect tables run to 120.
constexpr int32_t kSecond = 88200;
constexpr int32_t kStep = 735;
constexpr int32_t kFarOut = 2000 * kSecond + 5 * kSecond;  // past the channel index's last second

// Start and end are levels for commands 33 to 37 and colours for 38. The commands are 33 set, 34
// fade, 35 off, 36 twinkle, 37 shimmer and 38 colour. For 36 and 37 a setting of 1 picks the
// random variant; for 38 the low three bits pick the effect and 8 adds foreground/background.
struct Ev {
  int32_t sample, command, start, end, setting;
};

struct At {
  int32_t sample, expected;
};

// Built once and shared by the code under test and the expectations, so tests can look up a mask
// bit instead of relying on a fixed pattern.
const modMain::EffectsMap& Effects() {
  static const modMain::EffectsMap map = modMain::EffectsMap::Build(4, 4);
  return map;
}

// Circuits count from 1, so circuit 16 is bit 15; circuit 0 would make the shift count negative.
bool Bit(int32_t mask, int32_t circuit) { return ((mask >> (circuit - 1)) & 1) != 0; }

// A small sequence. Channel rows: 1 = 1/1/1, 2 = 1/1/2, 3 = 1/2/16 (single colour), 4 = 2/1/1
// (RGB). Rows hold no events until a test adds them.
class Show {
 public:
  explicit Show(int32_t length = 10 * kSecond) : length_(length) {
    channels_.Add(1, 1, 1, "Arch", 1);
    channels_.Add(1, 1, 2, "Tree", 2);
    channels_.Add(1, 2, 16, "Star", 3);
    channels_.Add(2, 1, 1, "Wreath", 4);
    channels_.SetDeviceType(4, 12);
  }

  // Takes an address rather than a row so that a test can place events where no channel row
  // exists. Clearing indexed_ makes the next read refresh the bookmark.
  void Add(int32_t network, int32_t device, int32_t channel, const Ev& e) {
    const int32_t row = events_.Add(network, device, channel, e.sample, true);
    events_.SetCommand(row, e.command);
    events_.SetStartIntensity(row, e.start);
    events_.SetEndIntensity(row, e.end);
    events_.SetSetting(row, 0, e.setting);
    indexed_ = false;
  }
  void Add(int32_t channel_row, const std::vector<Ev>& events) {
    for (const Ev& e : events) {
      Add(channels_.Network(channel_row), channels_.Device(channel_row),
          channels_.Channel(channel_row), e);
    }
  }

  // The default random source is constant, which keeps results repeatable for tests that do not
  // supply their own numbers.
  int32_t Level(
      int32_t row, int32_t sample, const UniformRandom& random = [] { return 0.5; }) {
    Index();
    return IntensityAtSample(row, sample, source_, random);
  }
  int32_t Colour(int32_t row, int32_t sample) {
    Index();
    return RgbColourAtSample(row, sample, source_);
  }

 private:
  // Refreshing on read lets a test add many events for the price of one refresh.
  void Index() {
    if (!indexed_) bookmark_.Refresh(channels_, events_);
    indexed_ = true;
  }

  int32_t length_;
  bool indexed_ = false;
  VelkinData3::Channels channels_;
  VelkinData3::Events events_;
  VelkinData3::Bookmark bookmark_;
  VelkinData3::Timeline timeline_;
  // Must stay below the members it names: they are initialised in declaration order, and length_
  // would otherwise be read before it is set.
  ChannelStateSource source_{{channels_, events_, bookmark_, timeline_}, Effects(), length_};
};

// A fade adds the elapsed share of the difference and rounds down. From 240 to 1, a third of the
// way gives 240 - 79.67 = 160.33, so 160, and halfway gives 120.5, so 120.
TEST(IntensityAtSample, SetsFadesAndOtherCommands) {
  // Two seconds long, so a last event that starts at 0 is exactly halfway through at kSecond.
  const int32_t len = 2 * kSecond;
  struct Case {
    const char* what;
    std::vector<Ev> events;  // on row 1
    std::vector<At> samples;
  } cases[] = {
      {"a set at 1 whatever its bits, up to the next event",
       {{0, 33, 1, 240, 7}, {kSecond, 33, 200, 200, 0}},
       {{0, 1}, {500, 1}, {kSecond - 1, 1}, {kSecond, 200}}},
      {"fade down: start, third (floor), middle, last sample",
       {{0, 34, 240, 1, 0}, {kSecond, 33, 240, 240, 0}},
       {{0, 240}, {kSecond / 3, 160}, {kSecond / 2, 120}, {kSecond - 1, 1}}},
      {"fade up floors too",
       {{0, 34, 1, 240, 0}, {kSecond, 33, 240, 240, 0}},
       {{kSecond / 3, 80}, {kSecond / 2, 120}}},
      {"the last event runs on to the sequence's end",
       {{-1, 33, 240, 240, 0}, {0, 34, 240, 1, 0}},
       {{-1, 240}, {kSecond, 120}}},
      {"an event at the sequence's very end gives its start",
       {{0, 33, 240, 240, 0}, {len, 34, 200, 1, 0}},
       {{len, 200}, {len + 500, 200}}},
      {"an event beyond the sequence's end gives its start",
       {{len + kSecond, 34, 200, 1, 0}},
       {{len + kSecond + 500, 200}}},
      {"past the sequence's end a fade holds its end level",
       {{0, 34, 240, 1, 0}},
       {{len, 1}, {len + kSecond, 1}}},
      {"commands 35 and 38 are off",
       {{0, 35, 1, 1, 0}, {kSecond, 38, 255, 255, 0}},
       {{100, 240}, {kSecond + 100, 240}}},
      {"before the channel's first event", {{kSecond, 33, 1, 1, 0}}, {{-5, 240}, {100, 240}}},
      {"a channel without events", {}, {{0, 240}, {kSecond, 240}}},
  };
  for (const Case& c : cases) {
    Show show(len);
    show.Add(1, c.events);
    for (const At& at : c.samples) {
      EXPECT_EQ(show.Level(1, at.sample), at.expected) << c.what << ", sample " << at.sample;
    }
  }
}

TEST(IntensityAtSample, FarOutAndForeignRowsReadNoOtherChannel) {
  Show show;
  // Full on at this address makes a wrong lookup visible: a row outside the table that fell back
  // to 0/0/0 would read 1 instead of 240.
  show.Add(0, 0, 0, {-1, 33, 1, 1, 0});  // the reserved address: no row's events
  show.Add(1, {{-1, 33, 240, 240, 0},
               {kFarOut, 34, 240, 1, 0},
               {kFarOut + kSecond, 37, 50, 50, 0},
               {kFarOut + 2 * kSecond, 33, 240, 240, 0}});
  EXPECT_EQ(show.Level(1, kFarOut - kSecond), 240);
  EXPECT_EQ(show.Level(1, kFarOut + kSecond / 2), 120);
  EXPECT_EQ(show.Level(1, kFarOut + kSecond + 100), 50);
  // Shimmer is on for steps 0 to 3 and off for 4 to 7, so this is the first off sample.
  EXPECT_EQ(show.Level(1, kFarOut + kSecond + 4 * kStep), 240);
  for (int32_t row : {0, 5, -1}) EXPECT_EQ(show.Level(row, 100), 240) << "row " << row;
}

TEST(IntensityAtSample, ShimmerPhaseFollowsTheEventStartOnEveryChannel) {
  // Separates the two possible phases: sample 3939 is step 3 counted from the event (on), but step
  // 5 counted from the sequence's start (off).
  const int32_t start = 1000;  // not on a step boundary of the sequence
  Show show;
  for (int32_t row : {1, 2, 3}) {
    show.Add(
        row,
        {{-1, 33, 240, 240, 0}, {start, 37, 50, 50, 0}, {start + 2 * kSecond, 33, 240, 240, 0}});
  }
  // Four steps of 735 make 2940 samples on, then 2940 off. The last step of a second, 119, is off,
  // and the next second starts again at step 0, which is on.
  const At samples[] = {{start - 1, 240},           {start, 50},          {start + 2939, 50},
                        {start + 2940, 240},        {start + 5879, 240},  {start + 5880, 50},
                        {start + kSecond - 1, 240}, {start + kSecond, 50}};
  for (int32_t row : {1, 2, 3}) {
    for (const At& at : samples) {
      EXPECT_EQ(show.Level(row, at.sample), at.expected) << "row " << row << ", " << at.sample;
    }
  }

  // The level under a shimmer fades like a fade does.
  Show fading;
  fading.Add(1, {{0, 37, 240, 1, 0}, {kSecond, 33, 240, 240, 0}});
  EXPECT_EQ(fading.Level(1, 56 * kStep), 128);  // an on step: 240 + floor(-111.53)
  EXPECT_EQ(fading.Level(1, 60 * kStep), 240);  // an off step
}

TEST(IntensityAtSample, RandomShimmerUsesItsOwnTable) {
  Show show;
  show.Add(1, {{0, 37, 50, 50, 1}, {kSecond, 33, 240, 240, 0}});
  // Guards the test itself: if both tables agreed for circuit 1, reading the wrong one would go
  // unnoticed.
  bool some_step_dropped = false;
  for (int32_t step = 0; step < 120; ++step) {
    const bool on = Bit(Effects().RandomShimmer(step), 1);
    some_step_dropped |= Bit(Effects().Shimmer(step), 1) && !on;
    EXPECT_EQ(show.Level(1, step * kStep + 300), on ? 50 : 240) << "step " << step;
  }
  EXPECT_TRUE(some_step_dropped) << "the table does not tell random shimmer from shimmer";
}

TEST(IntensityAtSample, TwinkleFollowsEachCircuitsBit) {
  const int32_t start = 2000;
  Show show;
  for (int32_t row : {1, 2, 3}) {
    show.Add(row, {{start, 36, 60, 60, 0}, {start + 3 * kSecond, 33, 240, 240, 0}});
  }
  // The circuit is the channel number in the row's address, not the row number: row 3 sits on
  // channel 16 and so covers the highest circuit used here.
  const struct { int32_t row, circuit; } rows[] = {{1, 1}, {2, 2}, {3, 16}};
  bool circuits_differ = false;
  for (int32_t step = 0; step < 120; ++step) {
    const int32_t mask = Effects().Twinkle(step);
    circuits_differ |= Bit(mask, 1) != Bit(mask, 2);
    for (const auto& r : rows) {
      const int32_t expected = Bit(mask, r.circuit) ? 60 : 240;
      // The pattern restarts every second from the event's start.
      for (int32_t second : {0, 2}) {
        // Reads the last sample of the step, where a step boundary placed one sample early would
        // show. The event lasts three seconds, so step 119 of second 2 still falls inside it.
        const int32_t sample = start + second * kSecond + step * kStep + kStep - 1;
        EXPECT_EQ(show.Level(r.row, sample), expected)
            << "circuit " << r.circuit << ", step " << step << ", second " << second;
      }
    }
  }
  EXPECT_TRUE(circuits_differ) << "the twinkle masks never tell circuits 1 and 2 apart";
}

// On a lit step the level is 240 - (240 - level) * r, with halves rounded to even. Level 40 with r
// 0.5 gives 140; level 1 with r 0.999 gives 240 - 238.761 = 1.239, so 1.
TEST(IntensityAtSample, RandomTwinkleScalesByAFreshNumberPerCall) {
  int32_t off_step = -1;
  for (int32_t step = 0; step < 120 && off_step < 0; ++step) {
    if (!Bit(Effects().RandomTwinkle(step), 1)) off_step = step;
  }
  ASSERT_GE(off_step, 0);
  // Sample 100 lies in step 0, so the scaled levels below can only appear if that step is lit.
  ASSERT_TRUE(Bit(Effects().RandomTwinkle(0), 1));

  struct Case {
    int32_t level;
    double r;
    int32_t expected;
  } cases[] = {
      {40, 0.5, 140},  {239, 0.5, 240},  // 239.5 goes to the even 240
      {237, 0.5, 238},                   // 238.5 goes to the even 238
      {1, 0.0, 240},   {1, 0.999, 1},    // 1.239
  };
  for (const Case& c : cases) {
    Show show;
    show.Add(1, {{0, 36, c.level, c.level, 1}, {kSecond, 33, 240, 240, 0}});
    EXPECT_EQ(show.Level(1, 100, [&] { return c.r; }), c.expected)
        << "level " << c.level << ", r " << c.r;
    // On a dark step the number drawn has no influence.
    EXPECT_EQ(show.Level(1, off_step * kStep + 100, [&] { return c.r; }), 240);
  }

  Show show;
  show.Add(1, {{0, 36, 40, 40, 1}, {kSecond, 33, 240, 240, 0}});
  std::vector<double> draws = {0.25, 0.75};
  size_t next = 0;
  // Using at() makes a third draw throw, so the two reads must take exactly one number each: 240 -
  // 200 * 0.25 = 190, then 240 - 200 * 0.75 = 90.
  const UniformRandom sequence = [&] { return draws.at(next++); };
  EXPECT_EQ(show.Level(1, 100, sequence), 190);
  EXPECT_EQ(show.Level(1, 100, sequence), 90);
}

// Each component fades by itself, and the rounding applies to the change rather than to the
// result. Halfway, 0 to 255 gives 0 + 128 = 0x80, but 255 to 0 gives 255 - 128 = 0x7F.
TEST(RgbColourAtSample, ColoursFadesAndForegroundBackground) {
  // Unlike the single-colour lookup, a channel's last event does not run on to the sequence's end
  // but is dark, so cases that expect a colour add a closing event. With foreground/background,
  // lit steps show the start colour and dark steps the end colour.
  struct Case {
    const char* what;
    std::vector<Ev> events;  // on row 4, circuit 1
    std::vector<At> samples;
  } cases[] = {
      {"full red with a following event",
       {{0, 38, 255, 255, 0}, {kSecond, 38, 0, 0, 0}},
       {{0, 255}, {kSecond / 2, 255}, {kSecond, 0}}},
      {"the channel's last event is dark", {{0, 38, 255, 255, 0}}, {{0, 0}, {kSecond / 2, 0}}},
      {"fade to red at the half rounds 127.5 to 128",
       {{0, 38, 0, 255, 0}, {kSecond, 38, 0, 0, 0}},
       {{kSecond / 2, 128}}},
      {"fade to white moves every component",
       {{0, 38, 0, 0xFFFFFF, 0}, {kSecond, 38, 0, 0, 0}},
       {{kSecond / 2, 0x808080}}},
      {"components fade down and up without carries",
       {{0, 38, 0xFF00FF, 0x00FF00, 0}, {kSecond, 38, 0, 0, 0}},
       {{0, 0xFF00FF}, {kSecond / 2, 0x7F807F}, {kSecond - 1, 0x00FF00}}},
      {"the fade counts from the event's own sample",
       {{-1, 38, 0, 0, 0}, {kSecond, 38, 0, 255, 0}, {2 * kSecond, 38, 0, 0, 0}},
       {{kSecond, 0}, {kSecond + kSecond / 2, 128}}},
      {"foreground/background without an effect is dark",
       {{0, 38, 255, 0xFF0000, 8}, {kSecond, 38, 0, 0, 0}},
       {{100, 0}}},
      {"foreground/background with shimmer switches colours",
       {{0, 38, 255, 0xFF0000, 8 | 2}, {kSecond, 38, 0, 0, 0}},
       {{0, 255}, {4 * kStep, 0xFF0000}, {8 * kStep, 255}}},
      {"a steady colour shimmers to dark",
       {{0, 38, 0x00FF00, 0x00FF00, 2}, {kSecond, 38, 0, 0, 0}},
       {{0, 0x00FF00}, {4 * kStep, 0}}},
      {"a fade under shimmer",
       {{0, 38, 0, 255, 2}, {kSecond, 38, 0, 0, 0}},
       {{56 * kStep, 119}, {60 * kStep, 0}}},
      {"option bits 1, 6 and 7 are no effect",
       {{0, 38, 255, 255, 1},
        {kSecond, 38, 255, 255, 6},
        {2 * kSecond, 38, 255, 255, 7},
        {3 * kSecond, 38, 0, 0, 0}},
       {{4 * kStep, 255}, {kSecond + 4 * kStep, 255}, {2 * kSecond + 4 * kStep, 255}}},
      {"a single-colour event in force is dark",
       {{0, 33, 1, 1, 0}, {kSecond, 38, 0, 0, 0}},
       {{100, 0}}},
      {"before the channel's first event", {{kSecond, 38, 255, 255, 0}}, {{100, 0}}},
      {"past the channel index's last second",
       {{-1, 38, 0, 0, 0}, {kFarOut, 38, 0, 255, 0}, {kFarOut + kSecond, 38, 0, 0, 0}},
       {{kFarOut - 5, 0}, {kFarOut + kSecond / 2, 128}}},
  };
  for (const Case& c : cases) {
    Show show;
    show.Add(4, c.events);
    for (const At& at : c.samples) {
      EXPECT_EQ(show.Colour(4, at.sample), at.expected) << c.what << ", sample " << at.sample;
    }
  }
}

TEST(RgbColourAtSample, EffectBitsPickTheirTables) {
  // Steps where the tables differ for circuit 1.
  int32_t dropped = -1, twinkle_off = -1;
  // Finds the first steps that are lit for shimmer but dark for random shimmer or twinkle; only
  // there does the colour reveal which table was read.
  for (int32_t step = 0; step < 120; ++step) {
    if (dropped < 0 && Bit(Effects().Shimmer(step), 1) && !Bit(Effects().RandomShimmer(step), 1)) {
      dropped = step;
    }
    if (twinkle_off < 0 && Bit(Effects().Shimmer(step), 1) && !Bit(Effects().Twinkle(step), 1)) {
      twinkle_off = step;
    }
  }
  ASSERT_GE(dropped, 0);
  ASSERT_GE(twinkle_off, 0);

  // Random twinkle shows the full 255 on a lit step: unlike the level lookup, this one takes no
  // random source and does no scaling.
  struct Case {
    int32_t setting, step, expected;
  } cases[] = {
      {2, dropped, 255},
      {3, dropped, 0},  // random shimmer drops a shimmer step
      {2, twinkle_off, 255},
      {4, twinkle_off, 0},  // twinkle
      {5, twinkle_off, 0},
      {5, 0, 255},                     // random twinkle: same masks as twinkle
      {4 | 8, twinkle_off, 0x00FF00},  // an effect with foreground/background
  };
  for (const Case& c : cases) {
    Show show;
    // Without foreground/background both ends are the same red, so no fade can blur the result.
    show.Add(4,
             {{0, 38, 255, (c.setting & 8) ? 0x00FF00 : 255, c.setting}, {kSecond, 38, 0, 0, 0}});
    EXPECT_EQ(show.Colour(4, c.step * kStep + 10), c.expected)
        << "setting " << c.setting << ", step " << c.step;
  }
}

TEST(RgbColourAtSample, RowsOutsideTheTableAreDark) {
  Show show;
  show.Add(0, 0, 0, {-1, 38, 255, 255, 0});  // the reserved address
  // The closing event matters: a channel's last event is dark anyway, so without it a wrong lookup
  // at this address would also read 0 and pass.
  show.Add(0, 0, 0, {kSecond, 38, 0, 0, 0});
  for (int32_t row : {0, 5, -1}) EXPECT_EQ(show.Colour(row, 100), 0) << "row " << row;
}

}  // namespace
}  // namespace modGraphics
