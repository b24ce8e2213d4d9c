/*
 * Pins down how a show's event rows become the lights' state at a chosen sample: which rows stand
 * for the lit circuits, what the DMX universe holds, which rows turn everything off, and how state
 * rows are encoded for the units. Each test builds rows in memory and compares the result, with no
 * server or clock involved. Networks 1 and up yield event rows, while network 32 goes into a DMX
 * frame. Levels run backwards: 1 is full and 240 is off.
 */
#include "vavoviruv/playback/lights_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "event_builder.h"
#include "vavoviruv/playback/fade_rate.h"

namespace modPlayback {
namespace {

using test::Ev;
using Events = std::vector<VelkinData3::EventRecord>;

// What a state row is made of, as the tests compare them.
struct Row {
  // The rate bytes and the sample number are not compared through this type, so a wrong fade rate
  // would not show here; AResumedFadeTakesTheTimeItHasLeft covers the rate, and the table's loop
  // checks the sample.
  int32_t Network, Device, Channel, Command, Start, End;
  bool operator==(const Row&) const = default;
};
std::vector<Row> Rows(const Events& rows) {
  std::vector<Row> out;
  for (const auto& r : rows) {
    out.push_back({r.Network, r.Device, r.Channel, r.Command, r.StartIntensity, r.EndIntensity});
  }
  return out;
}
// Lets gtest print the rows of a failed comparison; it must stay in Row's own namespace to be
// found.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{n" << r.Network << " d" << r.Device << " mask " << r.Channel << " cmd "
            << r.Command << " " << r.Start << "->" << r.End << "}";
}

// A fade's compiled rate bytes for a length in samples.
Ev Fade(int32_t command, int32_t start, int32_t end, int32_t length, int32_t sample) {
  // A row carries no length, only these rate bytes, so the fade they describe can last slightly
  // longer or shorter than the length asked for.
  const RateBytes rate = CompiledRateBytes(length);
  return Ev{.Command = command,
            .Start = start,
            .End = end,
            .RateHigh = rate.High,
            .RateLow = rate.Low,
            .Sample = sample};
}

TEST(StateRowsAt, TheLastRowOfEachCircuitBeforeThePosition) {
  struct Case {
    const char* name;
    Events events;
    // Only rows with a smaller sample number count; one exactly at the position is left out.
    int32_t position;
    bool usb;
    std::vector<Row> expected;
  };
  // Half way through 88200 samples, a fade from 1 to 240 stands at 120; 5000 samples into 10000,
  // one from 240 to 40 stands at 140. In the COM case the level on mask 0x0100 takes the first
  // component from the earlier command 23 row, whose mask shrinks from 0x03 to 0x02. The -33 row
  // on that same mask stays beside the 33 row, and the -40 row yields nothing.
  const Case cases[] = {
      {"opening events at -1 are the state at the start; a row at the start waits for the walk",
       {Ev{.Device = 1, .Channel = 0x000F, .Start = 1, .End = 1, .Sample = -1}.Record(),
        Ev{.Command = 38, .Device = 2, .Channel = 1, .Start = 0xFF, .End = 0xFF, .Sample = -1}
            .Record(),
        Ev{.Device = 3, .Channel = 1, .Start = 1, .Network = 32, .Sample = -1}.Record(),
        Ev{.Device = 4, .Channel = 1, .Start = 1, .Sample = 0}.Record()},
       0,
       true,
       {{1, 1, 0x000F, 33, 1, 1}, {1, 2, 1, 38, 0xFF, 0xFF}}},
      {"a later row takes over only the circuits it sets",
       {Ev{.Channel = 0b0011, .Start = 1, .End = 1, .Sample = 100}.Record(),
        Ev{.Channel = 0b0010, .Start = 120, .End = 120, .Sample = 200}.Record()},
       300,
       true,
       {{1, 1, 0b0001, 33, 1, 1}, {1, 1, 0b0010, 33, 120, 120}}},
      {"the USB engine leaves components and the circuits 9 to 16 form to the servers",
       {Ev{.Command = -33, .Channel = 1, .Start = 1, .End = 1, .Sample = 10}.Record(),
        Ev{.Command = 23, .Channel = 1, .Start = 1, .End = 1, .Sample = 10}.Record()},
       100,
       true,
       {}},
      {"the COM engine keeps components apart and maps the circuits 9 to 16 form",
       {Ev{.Command = 23, .Channel = 0x03, .Start = 1, .End = 1, .Sample = 10}.Record(),
        Ev{.Channel = 0x0100, .Start = 60, .End = 60, .Sample = 20}.Record(),
        Ev{.Command = -33, .Channel = 0x0100, .Start = 60, .End = 60, .Sample = 21}.Record(),
        Ev{.Command = -40, .Channel = 0x0200, .Start = 0, .End = 0, .Sample = 22}.Record()},
       100,
       false,
       {{1, 1, 0x02, 23, 1, 1}, {1, 1, 0x0100, 33, 60, 60}, {1, 1, 0x0100, -33, 60, 60}}},
      {"a fade half way resumes from its level there",
       {Fade(34, 1, 240, 88200, 0).Record()},
       44100,
       true,
       {{1, 1, 1, 34, 120, 240}}},
      {"a short fade code resumes as a fade",
       {Fade(10034, 240, 40, 10000, 1000).Record()},
       6000,
       true,
       {{1, 1, 1, 34, 140, 40}}},
      {"a fade that is over is its end state",
       {Fade(34, 1, 240, 88200, 0).Record(), Fade(-34, 1, 240, 88200, 1).Record()},
       100000,
       false,
       {{1, 1, 1, 33, 240, 240}, {1, 1, 1, -33, 240, 240}}},
      {"a colour fade resumes from the colour half way",
       {Fade(38, 0x0000FF, 0x00FF00, 88200, 0).Record()},
       44100,
       true,
       {{1, 1, 1, 38, 0x008080, 0x00FF00}}},
      {"a steady twinkle goes as it is",
       {Ev{.Command = 36, .Start = 30, .End = 30, .Setting = 1, .Sample = 5}.Record()},
       500000,
       true,
       {{1, 1, 1, 36, 30, 30}}},
  };
  for (const Case& c : cases) {
    const Events rows = StateRowsAt(c.events, c.position, c.usb);
    // The comparison includes order, so the expected rows must be listed in the order StateRowsAt
    // returns them.
    EXPECT_EQ(Rows(rows), c.expected) << c.name;
    // State rows carry the position asked for, not the sample of the row they came from.
    for (const auto& r : rows) EXPECT_EQ(r.SampleNumber, c.position) << c.name;
  }
}

TEST(StateRowsAt, AResumedFadeTakesTheTimeItHasLeft) {
  // The fade starts at 3 s and is 4 s long; looked at 5 s in, 2 s have passed and about 2 s are
  // left.
  const Events events = {Fade(34, 1, 240, 4 * 88200, 3 * 88200).Record()};
  const Events rows = StateRowsAt(events, 5 * 88200, true);
  ASSERT_EQ(rows.size(), 1u);
  // The rate bytes say the whole fade lasts a little longer than 4 s; 5 s in, the rest of it.
  const int32_t whole = FadeRateToSamples(events[0].LongInterval, events[0].ShortInterval);
  const int32_t left = FadeRateToSamples(rows[0].LongInterval, rows[0].ShortInterval);
  // Both lengths are read back from rate bytes, which round, hence the tolerance of 100 samples,
  // about 1 ms at 88200 a second.
  EXPECT_NEAR(left, whole - 2 * 88200, 100);
}

TEST(DmxStateAt, EveryDmxRowBeforeThePositionInOrder) {
  const Events events = {
      Ev{.Device = 1, .Channel = 0b11, .Start = 1, .Network = 32, .Sample = -1}.Record(),
      Ev{.Device = 1, .Channel = 0b10, .Start = 240, .Network = 32, .Sample = 50}.Record(),
      Ev{.Device = 2, .Channel = 1, .Start = 1, .Network = 32, .Sample = 100}.Record(),
      Ev{.Device = 3, .Channel = 1, .Start = 1, .Network = 1, .Sample = 0}.Record()};
  DmxFrame frame;
  frame.Apply(Ev{.Device = 5, .Start = 1, .Network = 32}.Record());  // what a run before left
  DmxStateAt(events, 100, frame);
  // Each device covers 16 slots, so device 2 begins at slot 17 and device 5 at slot 65. Slot 2 was
  // lit at -1 and turned off at 50, so applying the rows out of order would leave it lit. Slot 65
  // reads 0 because the frame is cleared of its earlier content first.
  EXPECT_EQ(frame.Slot(1), 255);
  EXPECT_EQ(frame.Slot(2), 0);
  EXPECT_EQ(frame.Slot(17), 0);  // device 2 starts at the position: the walk sends it
  EXPECT_EQ(frame.Slot(65), 0);
}

TEST(OffRows, OneOffPerUnitForEveryCircuitTheShowDrives) {
  const Events events = {
      Ev{.Device = 1, .Channel = 0b0001, .Start = 1, .Sample = -1}.Record(),
      Ev{.Command = 38, .Device = 2, .Channel = 1, .Start = 0xFF, .Sample = 0}.Record(),
      Ev{.Command = 34, .Device = 1, .Channel = 0b0100, .Start = 1, .Sample = 10}.Record(),
      Ev{.Command = -33, .Device = 5, .Channel = 0b0001, .Start = 1, .Sample = 11}.Record(),
      Ev{.Command = 23, .Device = 6, .Channel = 0x01, .Start = 1, .Sample = 12}.Record(),
      Ev{.Command = -40, .Device = 7, .Channel = 1, .Sample = 13}.Record(),
      Ev{.Device = 1, .Channel = 1, .Start = 1, .Network = 32, .Sample = 14}.Record(),
      Ev{.Device = 1, .Channel = 1, .Start = 1, .Network = 33, .Sample = 15}.Record()};
  // Masks of one unit are merged: 0b0001 from a level and 0b0100 from a fade give 0b0101. The
  // colour row also gets a plain level off.
  EXPECT_EQ(Rows(OffRows(events, true)),
            (std::vector<Row>{{1, 1, 0b0101, 33, 240, 240}, {1, 2, 1, 33, 240, 240}}));
  // For the COM engine the -33 row keeps its own command, component 0x01 of command 23 becomes
  // circuit mask 0x0100, and network 32 gets a row too. The -40 row and network 33 give none.
  EXPECT_EQ(Rows(OffRows(events, false)), (std::vector<Row>{{1, 1, 0b0101, 33, 240, 240},
                                                            {1, 2, 1, 33, 240, 240},
                                                            {1, 5, 1, -33, 240, 240},
                                                            {1, 6, 0x0100, 33, 240, 240},
                                                            {32, 1, 1, 33, 240, 240}}));
  EXPECT_TRUE(OffRows(Events{}, true).empty());
}

TEST(EncodeStateRows, AnOffOnAColourUnitGoesAsBlack) {
  DeviceTypeMap map;
  map.Set(1, 2, DeviceType::kRgbChannel);
  FrameBuffers out;
  const Events rows = {Ev{.Device = 1, .Channel = 0b11}.Record(),
                       Ev{.Device = 2, .Channel = 1}.Record(),
                       Ev{.Device = 1, .Network = 32}.Record()};
  EncodeStateRows(rows, map, EncodeOptions{.UseD2XXEngine = true}, out);
  // The network 32 row must not land among network 1's entries.
  ASSERT_EQ(out.Units.Count(1), 2);
  EXPECT_EQ(out.Units.Entry(1, 0).Flags, UNIT_FLAG_MASK | UNIT_FLAG_INTENSITY | UNIT_FLAG_LEVEL);
  EXPECT_EQ(out.Units.Entry(1, 0).Value1, 240);
  EXPECT_EQ(out.Units.Entry(1, 0).Circuit, 0b11);
  EXPECT_EQ(out.Units.Entry(1, 1).Flags, UNIT_FLAG_MASK | UNIT_FLAG_RGB | UNIT_FLAG_LEVEL);
  // Colour entries do not use the level scale: 240 taken as a colour would be 0x0000F0, which is
  // not black, so the off has to be turned into 0.
  EXPECT_EQ(out.Units.Entry(1, 1).Value1, 0);
}

}  // namespace
}  // namespace modPlayback
