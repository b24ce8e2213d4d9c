/*
 * Checks how playback events become the byte packets appended to a network's string. The small
 * parts come first: the tail that BuildSerialCommand makes and the conversion from colour bytes to
 * intensities. Most of the encoding cases are tables handed to RunCases, which gives each event a
 * fresh device type map and fresh strings, encodes it and compares the result for every network.
 * In the expected packets a zero byte opens and closes the packet, so a unit or mask that would
 * put a zero in between yields no packet, and a zero colour byte goes out as 1. The last cases
 * cover addresses outside the map and networks that have no string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_builder.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/serial_commands.h"
#include "vavoviruv/playback/serial_event_encoder.h"

namespace modPlayback {
namespace {

using test::Ev;
using Bytes = std::vector<uint8_t>;

// The tail depends on the two ends. Equal ends give a set, 0x03 and the level; different ends give
// a fade, 0x04, start, end and the two rate bytes. Equal ends at 1, which is full intensity, give
// nothing. So 120 to 120 becomes 03 78, and 240 to 1 at rate 1, 250 becomes 04 F0 01 01 FA.
TEST(BuildSerialCommandTest, GivesTheSetOrFadeTail) {
  struct Case {
    Ev event;
    // When true, 0x58 goes in front of the tail, but just where there is a tail to lead: a set to
    // full stays empty.
    bool lead;
    Bytes bytes;
  };
  const Case cases[] = {
      {{.Start = 1, .End = 1}, false, {}},
      {{.Start = 1, .End = 1}, true, {}},  // a set to full adds nothing, lead byte or not
      {{.Start = 2, .End = 2}, false, {0x03, 0x02}},
      {{.Start = 2, .End = 2}, true, {0x58, 0x03, 0x02}},
      {{.Start = 120, .End = 120}, false, {0x03, 0x78}},
      {{.Start = 240, .End = 1, .RateHigh = 1, .RateLow = 250},
       false,
       {0x04, 0xF0, 0x01, 0x01, 0xFA}},
      {{.Start = 240, .End = 1, .RateHigh = 1, .RateLow = 250},
       true,
       {0x58, 0x04, 0xF0, 0x01, 0x01, 0xFA}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildSerialCommand(c.event.Record(), c.lead), c.bytes)
        << c.event.Start << "->" << c.event.End << " lead " << c.lead;
  }
}

// A colour event holds a 24-bit value in Start and End, which does not fit the single level byte
// of the tail. The builder has to throw here; cutting 0xFF0000 down to its low byte would give 0,
// the value that ends a packet.
TEST(BuildSerialCommandTest, RefusesAValueThatIsNotAByte) {
  EXPECT_THROW(BuildSerialCommand(Ev{.Start = 0xFF0000, .End = 0xFF0000}.Record(), false),
               velkin::VelkinError);
}

// Red is the lowest byte of the colour, then green, then blue. The scale is turned round: byte
// 0xFF is intensity 1 (full), 0x00 is 240 (off) and 0x80 is 120. Hence 0x01FF0080 reads as red
// 0x80, green 0x00 and blue 0xFF, giving 120, 240, 1.
TEST(RgbToIntensitiesTest, MapsColourBytesToIntensities) {
  struct Case {
    int32_t colour;
    ColourIntensities levels;
  };
  const Case cases[] = {
      {0x0000FF, {1, 240, 240}}, {0x808080, {120, 120, 120}}, {0x000000, {240, 240, 240}},
      {0xFFFFFF, {1, 1, 1}},     {0x01FF0080, {120, 240, 1}},  // bits above the blue byte are
                                                               // ignored
  };
  for (const auto& c : cases) {
    const ColourIntensities got = RgbToIntensities(c.colour);
    // The stream is set back to decimal after the colour, since std::hex stays in force and would
    // otherwise print the intensities in hex too.
    EXPECT_EQ(got, c.levels) << std::hex << c.colour << std::dec << ": " << got.Red << ","
                             << got.Green << "," << got.Blue;
  }
}

// One event through the COM engine's encoding: the bytes it leaves in its network's string.
struct PacketCase {
  // Shown through SCOPED_TRACE when a check fails, so it should tell one row of a table from
  // another.
  std::string name;
  int32_t deviceType;  // of the event's address; kNone leaves it out of the map
  Ev event;
  // Expected on the event's own network; empty means that the event must append nothing at all.
  Bytes bytes;
  // Passed to the encoder as its Safe Haven option, which moves bytes 0xD0 to 0xDF to 0xE0.
  bool haven = false;
};

// The map and the strings are built anew for each row. The encoder appends to the strings, so
// sharing them would leave the bytes of earlier rows in front of the expected ones.
void RunCases(const std::vector<PacketCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTypeMap map;
    if (c.deviceType != DeviceType::kNone) {
      map.Set(c.event.Network, c.event.Device, c.deviceType);
    }
    NetStrings net;
    EncodeSerialEvent(c.event.Record(), map, c.haven, net);
    // Looks at every network and not just the event's own, so a packet that lands in the wrong
    // string fails even when its bytes are right.
    for (int32_t n = 0; n < NetStrings::kNetworks; ++n) {
      const auto got = net.Bytes(n);
      const Bytes want = n == c.event.Network ? c.bytes : Bytes{};
      EXPECT_EQ(Bytes(got.begin(), got.end()), want) << "network " << n;
    }
  }
}

// Negative commands use the layout that the device type cases below also show. The high digit of
// the command byte tells which mask bytes follow: 3 for circuits 1-8, 2 for circuits 9-16, 1 for
// both. Channel 0x0300 therefore goes out as 0x23 with mask 3, and 0x0101 as 0x13 with masks 1 and
// 1. A mask byte of zero is left out, because it would end the packet early.
TEST(EncodeSerialEventTest, ComponentCommands) {
  constexpr int32_t none = DeviceType::kNone;  // components never consult the map
  RunCases({
      {"set, circuits 1-2",
       none,
       {.Command = -33, .Device = 5, .Channel = 0x0003, .Start = 120},
       {0, 5, 0x33, 120, 3, 0}},
      {"set, circuits 9-10",
       none,
       {.Command = -33, .Device = 5, .Channel = 0x0300, .Start = 120},
       {0, 5, 0x23, 120, 3, 0}},
      {"set, circuits 1 and 9",
       none,
       {.Command = -33, .Device = 5, .Channel = 0x0101, .Start = 120},
       {0, 5, 0x13, 120, 1, 1, 0}},
      {"no circuit", none, {.Command = -33, .Device = 5, .Channel = 0, .Start = 120}, {}},
      {"fade",
       none,
       {.Command = -34,
        .Device = 5,
        .Channel = 1,
        .Start = 1,
        .End = 240,
        .RateHigh = 19,
        .RateLow = 196},
       {0, 5, 0x34, 1, 240, 19, 196, 1, 0}},
      {"short fade component goes as a fade",
       none,
       {.Command = -10034,
        .Device = 5,
        .Channel = 1,
        .Start = 1,
        .End = 240,
        .RateHigh = 19,
        .RateLow = 196},
       {0, 5, 0x34, 1, 240, 19, 196, 1, 0}},
      {"steady twinkle at full",
       none,
       {.Command = -36, .Device = 7, .Start = 1, .End = 1},
       {0, 7, 0x36, 1, 0}},
      {"steady random twinkle at full",
       none,
       {.Command = -36, .Device = 7, .Start = 1, .End = 1, .Setting = 1},
       {0, 7, 0x36, 1, 1, 0}},
      {"steady random twinkle at 100",
       none,
       {.Command = -36, .Device = 7, .Start = 100, .End = 100, .Setting = 1},
       {0, 7, 0x36, 1, 101, 0}},
      {"shimmer fade",
       none,
       {.Command = -37,
        .Device = 7,
        .Channel = 0xFFFF,
        .Start = 240,
        .End = 1,
        .RateHigh = 128,
        .RateLow = 200},
       {0, 7, 0x14, 240, 1, 128, 200, 0xFF, 0xFF, 1, 0}},
      {"twinkle fade trailer",
       none,
       {.Command = -36,
        .Device = 7,
        .Channel = 0x0100,
        .Start = 240,
        .End = 1,
        .RateHigh = 128,
        .RateLow = 200},
       {0, 7, 0x24, 240, 1, 128, 200, 1, 2, 0}},
      {"refresh of black sends nothing",
       DeviceType::kEmberlet,
       {.Command = -40, .Device = 7, .Start = 0, .End = 0},
       {}},
      {"other negative", none, {.Command = -35, .Device = 7, .Start = 1}, {}},
  });
}

// A steady effect puts its level after the mask, and the lowest bit of that level says whether it
// is random. Level 121 goes out as 120 when plain and 121 when random, and level 120 with Setting
// 7 becomes 121, as just bit 0 of Setting counts. Plain at full leaves the level out; random at
// full sends 1. A fading effect uses the fade command, 0x14, 0x24 or 0x34, with a trailer after
// the mask: 1 for shimmer, as here, or 2 for twinkle, as in the component cases.
TEST(EncodeSerialEventTest, DeviceTypes5To7) {
  constexpr int32_t t = DeviceType::kKestroPl8;
  // Commands 23, 24, 26 and 27 take Channel as one finished mask byte and send it under the 0x2_
  // commands. Channel 3 with command 26 thus goes out as 26 03, the form a two-byte mask of 0x0300
  // would take, and not as 36 03.
  RunCases({
      {"set circuit 3",
       t,
       {.Command = 33, .Device = 5, .Channel = 4, .Start = 120},
       {0x00, 0x05, 0x33, 0x78, 0x04, 0x00}},
      {"set circuits 1 and 9",
       t,
       {.Command = 33, .Device = 5, .Channel = 257, .Start = 120},
       {0x00, 0x05, 0x13, 0x78, 0x01, 0x01, 0x00}},
      {"fade circuit 16",
       t,
       {.Command = 34,
        .Device = 5,
        .Channel = 0x8000,
        .Start = 240,
        .End = 1,
        .RateHigh = 0x02,
        .RateLow = 0x2F},
       {0x00, 0x05, 0x24, 0xF0, 0x01, 0x02, 0x2F, 0x80, 0x00}},
      {"fade with equal ends is still a fade",
       t,
       {.Command = 34, .Device = 5, .Start = 9, .End = 9, .RateHigh = 1, .RateLow = 250},
       {0x00, 0x05, 0x34, 0x09, 0x09, 0x01, 0xFA, 0x01, 0x00}},
      {"short fade is sent as a fade",
       t,
       {.Command = 10034, .Device = 5, .Start = 240, .End = 1, .RateHigh = 19, .RateLow = 196},
       {0x00, 0x05, 0x34, 0xF0, 0x01, 0x13, 0xC4, 0x01, 0x00}},
      {"steady twinkle at full",
       t,
       {.Command = 36, .Device = 5, .Start = 1, .End = 1},
       {0x00, 0x05, 0x36, 0x01, 0x00}},
      {"steady random twinkle at full",
       t,
       {.Command = 36, .Device = 5, .Start = 1, .End = 1, .Setting = 1},
       {0x00, 0x05, 0x36, 0x01, 0x01, 0x00}},
      {"shimmer fade over all 16",
       t,
       {.Command = 37,
        .Device = 5,
        .Channel = 0xFFFF,
        .Start = 40,
        .End = 200,
        .RateHigh = 0x01,
        .RateLow = 0x80},
       {0x00, 0x05, 0x14, 0x28, 0xC8, 0x01, 0x80, 0xFF, 0xFF, 0x01, 0x00}},
      {"steady shimmer at 121",
       t,
       {.Command = 37, .Device = 5, .Channel = 2, .Start = 121, .End = 121},
       {0x00, 0x05, 0x37, 0x02, 0x78, 0x00}},
      {"steady random shimmer at 121",
       t,
       {.Command = 37, .Device = 5, .Channel = 2, .Start = 121, .End = 121, .Setting = 1},
       {0x00, 0x05, 0x37, 0x02, 0x79, 0x00}},
      {"effect bits never reach the level byte",
       t,
       {.Command = 37, .Device = 5, .Channel = 2, .Start = 120, .End = 120, .Setting = 7},
       {0x00, 0x05, 0x37, 0x02, 0x79, 0x00}},
      {"one-byte-mask twinkle",
       t,
       {.Command = 26, .Device = 5, .Channel = 3, .Start = 100, .End = 100},
       {0x00, 0x05, 0x26, 0x03, 0x64, 0x00}},
      {"one-byte-mask shimmer fade",
       t,
       {.Command = 27,
        .Device = 5,
        .Channel = 3,
        .Start = 1,
        .End = 240,
        .RateHigh = 1,
        .RateLow = 250},
       {0x00, 0x05, 0x24, 0x01, 0xF0, 0x01, 0xFA, 0x03, 0x01, 0x00}},
      {"one-byte-mask set",
       t,
       {.Command = 23, .Device = 5, .Channel = 0x80, .Start = 1},
       {0x00, 0x05, 0x23, 0x01, 0x80, 0x00}},
      {"no circuit", t, {.Command = 36, .Device = 5, .Channel = 0, .Start = 1, .End = 1}, {}},
      {"colour", t, {.Command = 38, .Device = 5, .Start = 0xFF, .End = 0xFF}, {}},
      {"command 35", t, {.Command = 35, .Device = 5, .Start = 1}, {}},
      {"unit above 255", t, {.Command = 33, .Device = 300, .Start = 1}, {}},
      {"unit 0 would split the packet", t, {.Command = 33, .Device = 0, .Start = 1}, {}},
  });
}

// Sets and fades look the same as for the types above; the steady effects differ. Types 3 and 4
// send the command and mask alone, without a level. Types 1, 9 and 10 append the tail of
// BuildSerialCommand, with the 0x58 lead when one mask byte was sent and without it when there
// were two. At level 100 type 1 gives 26 0F 58 03 64 for one mask byte but 16 0F 0F 03 64 for two,
// and type 10 at full adds nothing because its tail is empty.
TEST(EncodeSerialEventTest, DeviceTypes1To4And8To10) {
  using namespace DeviceType;
  // A one-byte mask has to lie in 1 to 255. Channel 256 yields nothing; it is not cut down to its
  // low byte or read as a two-byte mask.
  RunCases({
      {"type 2 set over all 16",
       kKestroPl8Pre113,
       {.Command = 33, .Device = 9, .Channel = 0xFFFF, .Start = 1},
       {0, 9, 0x13, 1, 0xFF, 0xFF, 0}},
      {"type 2 set circuit 16",
       kKestroPl8Pre113,
       {.Command = 33, .Device = 9, .Channel = 0x8000, .Start = 1},
       {0, 9, 0x23, 1, 0x80, 0}},
      {"type 8 fade",
       kLorCtb16,
       {.Command = 34,
        .Device = 9,
        .Channel = 1,
        .Start = 240,
        .End = 1,
        .RateHigh = 128,
        .RateLow = 253},
       {0, 9, 0x34, 240, 1, 128, 253, 1, 0}},
      {"type 3 twinkle carries no level",
       kKestroPl16Pre113,
       {.Command = 36, .Device = 9, .Channel = 0x0F0F, .Start = 100, .End = 100},
       {0, 9, 0x16, 0x0F, 0x0F, 0}},
      {"type 1 twinkle, both mask bytes: tail without lead",
       kGenericLor1,
       {.Command = 36, .Device = 9, .Channel = 0x0F0F, .Start = 100, .End = 100},
       {0, 9, 0x16, 0x0F, 0x0F, 3, 100, 0}},
      {"type 1 twinkle, one mask byte: lead after the mask",
       kGenericLor1,
       {.Command = 36, .Device = 9, .Channel = 0x0F00, .Start = 100, .End = 100},
       {0, 9, 0x26, 0x0F, 0x58, 3, 100, 0}},
      {"type 10 steady shimmer at full",
       kLorCmb16,
       {.Command = 37, .Device = 9, .Channel = 0x00F0, .Start = 1, .End = 1},
       {0, 9, 0x37, 0xF0, 0}},
      {"type 9 shimmer fade",
       kLorCtb08,
       {.Command = 37,
        .Device = 9,
        .Channel = 1,
        .Start = 240,
        .End = 1,
        .RateHigh = 1,
        .RateLow = 250},
       {0, 9, 0x37, 1, 0x58, 4, 240, 1, 1, 250, 0}},
      {"type 9 short fade",
       kLorCtb08,
       {.Command = 10034,
        .Device = 9,
        .Channel = 1,
        .Start = 240,
        .End = 1,
        .RateHigh = 19,
        .RateLow = 196},
       {0, 9, 0x34, 240, 1, 19, 196, 1, 0}},
      {"type 1 one-byte-mask shimmer",
       kGenericLor1,
       {.Command = 27, .Device = 9, .Channel = 3, .Start = 100, .End = 100},
       {0, 9, 0x27, 3, 0x58, 3, 100, 0}},
      {"type 4 one-byte-mask twinkle",
       kKestroQb16Pre113,
       {.Command = 26, .Device = 9, .Channel = 3, .Start = 100, .End = 100},
       {0, 9, 0x26, 3, 0}},
      {"type 2 one-byte-mask fade",
       kKestroPl8Pre113,
       {.Command = 24,
        .Device = 9,
        .Channel = 3,
        .Start = 1,
        .End = 240,
        .RateHigh = 1,
        .RateLow = 250},
       {0, 9, 0x24, 1, 240, 1, 250, 3, 0}},
      {"one-byte mask of 0 would split the packet",
       kKestroPl8Pre113,
       {.Command = 26, .Device = 9, .Channel = 0, .Start = 1, .End = 1},
       {}},
      {"one-byte mask above 255",
       kKestroPl8Pre113,
       {.Command = 23, .Device = 9, .Channel = 256, .Start = 1},
       {}},
      {"colour", kGenericLor1, {.Command = 38, .Device = 9, .Start = 1, .End = 1}, {}},
      {"RGB channel", kRgbChannel, {.Command = 33, .Device = 9, .Start = 1}, {}},
      {"HSV channel", kHsv, {.Command = 33, .Device = 9, .Start = 1}, {}},
      {"address missing from the map", kNone, {.Command = 33, .Device = 9, .Start = 1}, {}},
  });
}

// Emberlet bytes are in hex with unit D = 0x10 on circuit 1 unless said otherwise.
TEST(EncodeSerialEventTest, EmberletChannels) {
  // A steady plain colour is one packet to unit D: command 0x75, 0x76 or 0x77 for the low, high or
  // both mask bytes, then red, green and blue as plain colour bytes, with 0 sent as 1. Effects and
  // fades are split into separate packets for units D, D+1 and D+2, which carry red, green and
  // blue as intensities from 1 (full) to 240 (off). So red 0xFF is FF in a colour packet but level
  // 1 in a split one.
  constexpr int32_t e = DeviceType::kEmberlet;
  // In a red effect the green and blue units have nothing to show, so each gets a plain set to 240
  // (0xF0) instead of an effect command.
  const Bytes offG = {0x00, 0x11, 0x33, 0xF0, 0x01, 0x00};
  const Bytes offB = {0x00, 0x12, 0x33, 0xF0, 0x01, 0x00};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Black to white is the same fade for each colour, from 240 down to 1, so the three packets
  // differ in the unit byte alone. Their order, red, green, blue, is part of what is compared.
  const Bytes fadeUnit[3] = {{0x00, 0x10, 0x34, 0xF0, 0x01, 0x01, 0x80, 0x01, 0x00},
                             {0x00, 0x11, 0x34, 0xF0, 0x01, 0x01, 0x80, 0x01, 0x00},
                             {0x00, 0x12, 0x34, 0xF0, 0x01, 0x01, 0x80, 0x01, 0x00}};
  const Ev fade = {.Command = 38,
                   .Device = 0x10,
                   .Start = 0,
                   .End = 0xFFFFFF,
                   .RateHigh = 0x01,
                   .RateLow = 0x80};
  Ev shimmerFade = fade;
  // Setting 2 selects shimmer. The other selectors used below are 3 for random shimmer and 4 for
  // twinkle; 6 is sent as a plain colour, and 12, which is 4 with bit 8 added, gives the same kind
  // of packet as 4.
  shimmerFade.Setting = 2;
  Bytes shimmerFadeBytes;
  // Takes each packet by value, because the trailer is inserted into the copy while fadeUnit stays
  // as the expectation for the plain fade.
  for (Bytes p : fadeUnit) {
    // The trailer belongs before the closing zero, hence end() - 1; appended at the end it would
    // fall outside the packet.
    p.insert(p.end() - 1, 0x01);
    shimmerFadeBytes.insert(shimmerFadeBytes.end(), p.begin(), p.end());
  }
  RunCases({
      {"set switches off",
       e,
       {.Command = 33, .Device = 0x10, .Start = 1},
       {0x00, 0x10, 0x75, 0x01, 0x01, 0x01, 0x01, 0x00}},
      {"short fade switches off",
       e,
       {.Command = 10034, .Device = 0x10, .Start = 1, .End = 240},
       {0x00, 0x10, 0x75, 0x01, 0x01, 0x01, 0x01, 0x00}},
      {"set on circuits 1 and 9",
       e,
       {.Command = 33, .Device = 0x10, .Channel = 0x0101},
       {0x00, 0x10, 0x77, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00}},
      {"pure red",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0xFF, .End = 0xFF},
       {0x00, 0x10, 0x75, 0xFF, 0x01, 0x01, 0x01, 0x00}},
      {"black is a switch-off",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0, .End = 0},
       {0x00, 0x10, 0x75, 0x01, 0x01, 0x01, 0x01, 0x00}},
      {"selector 6 is plain",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0x123456, .End = 0x123456, .Setting = 6},
       {0x00, 0x10, 0x75, 0x56, 0x34, 0x12, 0x01, 0x00}},
      {"circuit 16",
       e,
       {.Command = 38, .Device = 0x10, .Channel = 0x8000, .Start = 0xFF, .End = 0xFF},
       {0x00, 0x10, 0x76, 0xFF, 0x01, 0x01, 0x80, 0x00}},
      {"red shimmer",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0xFF, .End = 0xFF, .Setting = 2},
       cat({{0x00, 0x10, 0x37, 0x01, 0x00}, offG, offB})},
      {"red random shimmer",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0xFF, .End = 0xFF, .Setting = 3},
       cat({{0x00, 0x10, 0x37, 0x01, 0x01, 0x00}, offG, offB})},
      {"red twinkle",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0xFF, .End = 0xFF, .Setting = 4},
       cat({{0x00, 0x10, 0x36, 0x01, 0x00}, offG, offB})},
      {"grey twinkle with the foreground bit",
       e,
       {.Command = 38, .Device = 0x10, .Start = 0x808080, .End = 0x808080, .Setting = 12},
       cat({{0x00, 0x10, 0x36, 0x01, 0x78, 0x00},
            {0x00, 0x11, 0x36, 0x01, 0x78, 0x00},
            {0x00, 0x12, 0x36, 0x01, 0x78, 0x00}})},
      {"fade black to white", e, fade, cat({fadeUnit[0], fadeUnit[1], fadeUnit[2]})},
      {"shimmer fade adds the trailer", e, shimmerFade, shimmerFadeBytes},
      {"Safe Haven red",
       e,
       {.Command = 38, .Device = 0x10, .Start = 215, .End = 215},
       {0x00, 0x10, 0x75, 0xE0, 0x01, 0x01, 0x01, 0x00},
       true},
      {"shimmer without a circuit",
       e,
       {.Command = 38, .Device = 0x10, .Channel = 0, .Start = 0xFF, .End = 0xFF, .Setting = 2},
       {}},
      {"fade without a circuit",
       e,
       {.Command = 38,
        .Device = 0x10,
        .Channel = 0,
        .Start = 0,
        .End = 0xFFFFFF,
        .RateHigh = 1,
        .RateLow = 0x80},
       {}},
      // Unit 254: blue would be unit 256. A steady effect loses only that colour...
      {"effect loses only the colour that cannot be sent",
       e,
       {.Command = 38, .Device = 254, .Start = 0xFFFFFF, .End = 0xFFFFFF, .Setting = 4},
       {0x00, 0xFE, 0x36, 0x01, 0x00, 0x00, 0xFF, 0x36, 0x01, 0x00}},
      // ...while a fade's three packets go together or not at all.
      {"fade loses all three",
       e,
       {.Command = 38, .Device = 254, .Start = 0, .End = 0xFFFFFF, .RateHigh = 1, .RateLow = 0x80},
       {}},
  });
}

// The replacement covers the levels and both rate bytes. In the first event 208, 223 and 210 all
// become 224, while rate byte 207 stays.
TEST(EncodeSerialEventTest, SafeHavenMovesD0ToDFTo224) {
  constexpr int32_t t = DeviceType::kKestroPl16;
  const Ev fade = {
      .Command = 34, .Device = 5, .Start = 208, .End = 223, .RateHigh = 210, .RateLow = 207};
  // Pins both borders of the range: 207 is just below and stays 0xCF, 223 is the last value moved,
  // and 224 already is the target.
  const Ev edges = {
      .Command = 34, .Device = 5, .Start = 207, .End = 224, .RateHigh = 224, .RateLow = 223};
  RunCases({
      {"in range", t, fade, {0x00, 0x05, 0x34, 0xE0, 0xE0, 0xE0, 0xCF, 0x01, 0x00}, true},
      {"edges", t, edges, {0x00, 0x05, 0x34, 0xCF, 0xE0, 0xE0, 0xE0, 0x01, 0x00}, true},
      {"option off", t, fade, {0x00, 0x05, 0x34, 0xD0, 0xDF, 0xD2, 0xCF, 0x01, 0x00}, false},
  });
}

// Set ignores an address outside the table and Get answers kNone for it, so callers need no range
// check of their own. A second Set on the same address replaces the first.
TEST(DeviceTypeMapTest, LaterChannelsWinAndOutsideAddressesReadAsNoType) {
  DeviceTypeMap map;
  map.Set(32, 255, DeviceType::kKestroPl8);
  map.Set(1, 4, DeviceType::kKestroPl8);
  map.Set(1, 4, DeviceType::kEmberlet);
  // The first element is spelled as a std::pair so that the list's type can be deduced; the bare
  // braces after it could not give one. The pair of 1 << 30 values is there because an index
  // worked out from them before a range check could overflow.
  for (auto [network, device] :
       {std::pair{33, 1}, {1, 256}, {-1, 1}, {1, -1}, {1 << 30, 1 << 30}}) {
    map.Set(network, device, DeviceType::kLorCtb16);
    EXPECT_EQ(map.Get(network, device), DeviceType::kNone) << network << "," << device;
  }
  // Read after the rejected writes, so it also shows that none of them spilled over into a valid
  // entry.
  EXPECT_EQ(map.Get(32, 255), DeviceType::kKestroPl8);
  EXPECT_EQ(map.Get(1, 4), DeviceType::kEmberlet);
  EXPECT_EQ(map.Get(1, 5), DeviceType::kNone);
}

// Sends both a component command and a device command. The device command would come out empty
// anyway, since the map holds no type for such a network; the component command does not consult
// the map, so it is the one that relies on the network's own range check.
TEST(EncodeSerialEventTest, NetworksOutside1To32AppendNothing) {
  DeviceTypeMap map;
  NetStrings net;
  for (int32_t network : {0, 33, -1, 1000}) {
    map.Set(network, 5, DeviceType::kKestroPl8);
    EncodeSerialEvent(Ev{.Command = -33, .Device = 5, .Start = 1, .Network = network}.Record(), map,
                      false, net);
    EncodeSerialEvent(Ev{.Command = 33, .Device = 5, .Start = 1, .Network = network}.Record(), map,
                      false, net);
  }
  // The strings are shared by all the calls above and checked once here: a single stray packet
  // from any of them leaves one of the strings filled.
  for (int32_t n = 0; n < NetStrings::kNetworks; ++n) EXPECT_TRUE(net.Bytes(n).empty()) << n;
}

}  // namespace
}  // namespace modPlayback
