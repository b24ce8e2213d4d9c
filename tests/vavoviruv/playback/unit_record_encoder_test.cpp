/*
 * Checks how an event becomes a unit command record: the command and its options choose the flags,
 * start and end give the two values, and the rates give the duration. The device type matters too,
 * as a set on a colour device turns into a colour command. Two outcomes must stay apart: a command
 * with no record form still yields a record, with zero flags and values, while a unit number too
 * large for the record yields none.
 */
#include "vavoviruv/playback/unit_record_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "event_builder.h"
#include "vavoviruv/playback/device_type_map.h"

namespace modPlayback {
namespace {

using test::Ev;

struct RecordCase {
  std::string name;
  Ev event;
  int32_t deviceType;
  int32_t flags, value1, value2, duration;
};

// The last hex digit of the expected flags is 1 for plain, 2 for shimmer and 4 for twinkle, with 8
// added for random, so random shimmer ends in A and random twinkle in C; the digit before it is 2
// for colour, else 1. Durations run inversely to RateHigh x 256 + RateLow: 1 and 250 make 506 and
// give 88200, while 19 and 196 make 5060 and give a tenth of that. In 128 and 253 the top bit does
// not count, which leaves 253 and twice the length, 176400.
TEST(EncodeUnitRecordTest, CommandsAndOptionsGiveFlagsValuesAndDuration) {
  const int32_t plain = DeviceType::kKestroPl16;
  const RecordCase cases[] = {
      {"set sends start twice", {.Command = 33, .Start = 1, .End = 240}, plain, 0x111, 1, 1, 0},
      {"short-code set", {.Command = 10033, .Start = 7, .End = 7}, plain, 0x111, 7, 7, 0},
      {"fade",
       {.Command = 34, .Start = 240, .End = 1, .RateHigh = 1, .RateLow = 250},
       plain,
       0x111,
       240,
       1,
       88200},
      {"fade with equal ends still has a length",
       {.Command = 34, .Start = 100, .End = 100, .RateHigh = 19, .RateLow = 196},
       plain,
       0x111,
       100,
       100,
       8820},
      {"short fade",
       {.Command = 10034, .Start = 1, .End = 240, .RateHigh = 19, .RateLow = 196},
       plain,
       0x111,
       1,
       240,
       8820},
      {"steady random shimmer",
       {.Command = 37, .Start = 50, .End = 50, .Setting = 1},
       plain,
       0x11A,
       50,
       50,
       0},
      {"shimmer fade",
       {.Command = 37, .Start = 240, .End = 1, .RateHigh = 128, .RateLow = 253},
       plain,
       0x112,
       240,
       1,
       176400},
      {"twinkle", {.Command = 36, .Start = 9, .End = 9}, plain, 0x114, 9, 9, 0},
      {"random twinkle stored as True",
       {.Command = 36, .Start = 9, .End = 9, .Setting = -1},
       plain,
       0x11C,
       9,
       9,
       0},
      {"colour plain",
       {.Command = 38, .Start = 0xFF, .End = 0xFF, .Setting = 0},
       plain,
       0x121,
       0xFF,
       0xFF,
       0},
      {"colour selector 6 is plain",
       {.Command = 38, .Start = 5, .End = 5, .Setting = 6},
       plain,
       0x121,
       5,
       5,
       0},
      {"colour shimmer",
       {.Command = 38, .Start = 5, .End = 5, .Setting = 2},
       plain,
       0x122,
       5,
       5,
       0},
      {"colour twinkle random",
       {.Command = 38, .Start = 5, .End = 5, .Setting = 5},
       plain,
       0x12C,
       5,
       5,
       0},
      {"colour random", {.Command = 38, .Start = 5, .End = 5, .Setting = 3}, plain, 0x12A, 5, 5, 0},
      {"colour fade",
       {.Command = 38, .Start = 0, .End = 0xFFFFFF, .RateHigh = 1, .RateLow = 250, .Setting = 8},
       plain,
       0x121,
       0,
       0xFFFFFF,
       88200},
      {"set on an Emberlet is black",
       {.Command = 33, .Start = 1, .End = 1},
       DeviceType::kEmberlet,
       0x121,
       0,
       0,
       0},
      {"set on an RGB channel is black",
       {.Command = 33, .Start = 120, .End = 120},
       DeviceType::kRgbChannel,
       0x121,
       0,
       0,
       0},
      {"a fade on an Emberlet is not converted",
       {.Command = 34, .Start = 240, .End = 1, .RateHigh = 1, .RateLow = 250},
       DeviceType::kEmberlet,
       0x111,
       240,
       1,
       88200},
      {"unmapped address is not converted",
       {.Command = 33, .Start = 1, .End = 1},
       DeviceType::kNone,
       0x111,
       1,
       1,
       0},
      {"one-byte-mask set has no record form", {.Command = 23, .Start = 1}, plain, 0, 0, 0, 0},
      {"command 35", {.Command = 35, .Start = 1}, plain, 0, 0, 0, 0},
      {"component set", {.Command = -33, .Start = 1}, plain, 0, 0, 0, 0},
      {"refresh of black", {.Command = -40, .Start = 0}, plain, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ev ev = c.event;
    ev.Device = 17;
    // The top bit is set, so the check on Circuit shows that the mask is carried over bit for bit
    // although the field is signed.
    ev.Channel = 0x8001;
    const auto r = EncodeUnitRecord(ev.Record(), c.deviceType);
    // Holds for the zero-flag cases too: they must give a record, not an empty optional.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Unit, 17);
    EXPECT_EQ(r->Circuit, static_cast<int16_t>(0x8001));
    EXPECT_EQ(r->Flags, c.flags);
    EXPECT_EQ(r->Value1, c.value1);
    EXPECT_EQ(r->Value2, c.value2);
    EXPECT_EQ(r->Duration, c.duration);
  }
}

// Unit is a signed 16-bit field that ends at 32767; 40000 would wrap to -25536 and name another
// unit.
TEST(EncodeUnitRecordTest, AUnitThatDoesNotFitTheRecordGivesNoRecord) {
  EXPECT_FALSE(EncodeUnitRecord(Ev{.Device = 40000}.Record(), DeviceType::kNone).has_value());
  EXPECT_TRUE(EncodeUnitRecord(Ev{.Device = 240}.Record(), DeviceType::kNone).has_value());
}

}  // namespace
}  // namespace modPlayback
