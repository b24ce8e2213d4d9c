/*
 * Pins the exact bytes PacketEncoder appends to an OutputBuffer for each family of controller. One
 * table drives most of it: Encode picks the encoder for the case's type and the result is compared
 * as hex. Separate tests take the building blocks, the fade rate word, the level conversion and
 * the circuit mask, and the last one covers a full buffer. A packet starts and ends with 00, so no
 * byte between may be 00, and many expected values follow from that rule.
 */
#include "servers/lor_server/packet_encoder.h"

#include <gtest/gtest.h>

#include "tests/servers/lor_server/lor_test_support.h"

namespace {

using namespace modPlayback;
using lor_test::Bytes;
using lor_test::Hex;
using velkin::lor_server::Command;
using velkin::lor_server::OutputBuffer;
using velkin::lor_server::PacketEncoder;

// With the intensity flag, v1 and v2 are already on the bus scale, where 1 is full and 240 is off.
// Without it they are levels from 0 to 255 and get converted.
constexpr int32_t kSetI = UNIT_FLAG_LEVEL | UNIT_FLAG_INTENSITY;
constexpr int32_t kShimmerI = UNIT_FLAG_SHIMMER | UNIT_FLAG_INTENSITY;
constexpr int32_t kTwinkleI = UNIT_FLAG_TWINKLE | UNIT_FLAG_INTENSITY;

enum Type { kBasic, kType1, kType2, kType4 };

struct Case {
  const char* name;
  Type type;
  int unit;
  // Bit 0 is circuit 1 and bit 15 is circuit 16.
  uint16_t mask;
  int32_t flags;
  // Equal v1 and v2 with duration 0 ask for a steady value; the fade cases go from v1 to v2 over
  // duration.
  int32_t v1, v2, duration;
  const char* expected;  // hex, "" for no packet
};

// A new buffer for each case, so the result holds this command's packets and nothing else. One
// command may give two packets back to back, as level plus twinkle does.
std::string Encode(const Case& c) {
  OutputBuffer out;
  PacketEncoder enc(out, nullptr);
  const Command cmd{static_cast<int16_t>(c.unit), c.mask, c.flags, c.v1, c.v2, c.duration};
  switch (c.type) {
    case kBasic:
      enc.EncodeBasicUnit(cmd);
      break;
    case kType1:
      enc.EncodeType1Unit(cmd);
      break;
    case kType2:
      enc.EncodeType2Unit(cmd);
      break;
    case kType4:
      enc.EncodeType4Unit(cmd);
      break;
  }
  return Hex(Bytes(out.Bytes().begin(), out.Bytes().end()));
}

// How to read a packet, by FadeLowByte: 00, unit 03, 34, from F0, to 01, rate 01 FA, mask FF, 00.
// The high digit of the third byte tells which mask bytes follow: 3 the low one, 2 the high one, 1
// both. The low digit is the action: 3 set, 4 fade, 6 twinkle, 7 shimmer. The RGB packets of type
// 4 use 75, 76 and 77 instead, for low, high and both.
class PacketForms : public ::testing::TestWithParam<Case> {};

TEST_P(PacketForms, GiveExactBytes) { EXPECT_EQ(Encode(GetParam()), GetParam().expected); }

// Type 1 puts the random flag in the lowest bit of a shimmer's level, so 100 becomes 65 with it
// and 101 becomes 64 without. Its fades end in an effect byte, 01 for shimmer and 02 for twinkle,
// but both are 01 when the two flags come together. Type 2 adds 03 and a level, or 04 and a fade,
// after the mask, with an extra 58 before a one-byte mask. Type 4 sends the lowest colour byte
// first and turns 00 into 01: 0x0000FF goes out as FF 01 01.
INSTANTIATE_TEST_SUITE_P(
    Encoders, PacketForms,
    ::testing::Values(
        Case{"SetFull", kBasic, 1, 0x0001, kSetI, 1, 1, 0, "00 01 33 01 01 00"},
        Case{"SetOffCircuits1And9", kBasic, 1, 0x0101, kSetI, 240, 240, 0, "00 01 13 F0 01 01 00"},
        Case{"SetCircuit16Alone", kBasic, 2, 0x8000, kSetI, 120, 120, 0, "00 02 23 78 80 00"},
        Case{"FadeLowByte", kBasic, 3, 0x00FF, kSetI, 240, 1, 88200, "00 03 34 F0 01 01 FA FF 00"},
        Case{"LevelsConvertFull", kBasic, 1, 0x0001, UNIT_FLAG_LEVEL, 255, 255, 0,
             "00 01 33 01 01 00"},
        Case{"LevelsConvertOff", kBasic, 1, 0x0001, UNIT_FLAG_LEVEL, 0, 0, 0, "00 01 33 F0 01 00"},
        Case{"BasicShimmerIgnoresLevels", kBasic, 5, 0x0001, kShimmerI | UNIT_FLAG_RANDOM, 100, 100,
             0, "00 05 37 01 00"},
        Case{"LevelAndTwinkleGiveTwoPackets", kBasic, 5, 0x0001, kSetI | UNIT_FLAG_TWINKLE, 50, 50,
             0, "00 05 33 32 01 00 00 05 36 01 00"},
        Case{"Type2ShimmerWithFade", kType2, 5, 0x0200, kShimmerI, 200, 1, 44100,
             "00 05 27 58 02 04 C8 01 03 F4 00"},
        Case{"Type2TwinkleFull", kType2, 5, 0x0001, kTwinkleI, 1, 1, 0, "00 05 36 01 00"},
        Case{"Type2TwinkleSteadyTwoBytes", kType2, 5, 0x0101, kTwinkleI, 100, 100, 0,
             "00 05 16 01 01 03 64 00"},
        Case{"Type2TwinkleSteadyOneByte", kType2, 5, 0x0002, kTwinkleI, 100, 100, 0,
             "00 05 36 58 02 03 64 00"},
        Case{"Type2ShimmerOff", kType2, 5, 0x0001, kShimmerI, 240, 240, 0,
             "00 05 37 58 01 03 F0 00"},
        Case{"Type1ShimmerAtLevelRandom", kType1, 5, 0x0001, kShimmerI | UNIT_FLAG_RANDOM, 100, 100,
             0, "00 05 37 01 65 00"},
        Case{"Type1ShimmerAtLevelNoRandom", kType1, 5, 0x0001, kShimmerI, 101, 101, 0,
             "00 05 37 01 64 00"},
        Case{"Type1TwinkleEffectFade", kType1, 5, 0x0004, kTwinkleI, 240, 1, 88200,
             "00 05 34 F0 01 01 FA 04 02 00"},
        Case{"Type1ShimmerOffIsSet", kType1, 5, 0x0001, kShimmerI, 240, 240, 0,
             "00 05 33 F0 01 00"},
        Case{"Type1FullRandomAtLevel1", kType1, 5, 0x0001, kShimmerI | UNIT_FLAG_RANDOM, 1, 1, 0,
             "00 05 37 01 01 00"},
        Case{"Type1FullPlain", kType1, 5, 0x0001, kShimmerI, 1, 1, 0, "00 05 37 01 00"},
        Case{"Type1BothEffectsShareEffectByte1", kType1, 5, 0x0001, kShimmerI | UNIT_FLAG_TWINKLE,
             240, 1, 88200, "00 05 34 F0 01 01 FA 01 01 00 00 05 34 F0 01 01 FA 01 01 00"},
        Case{"Type4Red", kType4, 5, 0x0001, UNIT_FLAG_RGB | UNIT_FLAG_LEVEL, 0x0000FF, 0x0000FF, 0,
             "00 05 75 FF 01 01 01 00"},
        Case{"Type4BothMaskBytes", kType4, 5, 0x0101, UNIT_FLAG_RGB | UNIT_FLAG_LEVEL, 0x102030,
             0x102030, 0, "00 05 77 30 20 10 01 01 00"},
        Case{"Type4HighByte", kType4, 5, 0x0100, UNIT_FLAG_RGB | UNIT_FLAG_LEVEL, 0x102030,
             0x102030, 0, "00 05 76 30 20 10 01 00"},
        Case{"SlowFadeRate", kBasic, 1, 0x0001, kSetI, 240, 1, 176400,
             "00 01 34 F0 01 80 FD 01 00"},
        // A 0 byte inside a packet would break the bus framing: such packets are not sent.
        Case{"MaskZero", kBasic, 1, 0x0000, kSetI, 1, 1, 0, ""},
        Case{"UnitZero", kBasic, 0, 0x0001, kSetI, 1, 1, 0, ""},
        Case{"UnitLowByteZero", kBasic, 256, 0x0001, kSetI, 1, 1, 0, ""},
        Case{"IntensityZero", kBasic, 1, 0x0001, kSetI, 0, 0, 0, ""},
        Case{"Type1AtLevelZero", kType1, 5, 0x0001, kShimmerI, 0, 0, 0, ""},
        Case{"IntensityOutOfRange", kBasic, 1, 0x0001, kSetI, 300, 300, 0, ""},
        Case{"FadeEndOutOfRange", kBasic, 1, 0x0001, kSetI, 240, -1, 88200, ""},
        Case{"LevelOutOfRange", kBasic, 1, 0x0001, UNIT_FLAG_LEVEL, 1000, 1000, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The rate is inversely proportional to the duration: 88200 gives 0x01FA (506) and 44100 gives
// twice that, 0x03F4 (1012). It is capped at 0x7FFF, which zero and negative durations get as
// well. A high byte of 0 is sent as 80, so 253 becomes 80 FD, and a low byte of 0 is sent as 01.
TEST(RateWord, FollowsFormulaWithHalvesToEven) {
  const struct {
    int32_t duration;
    const char* hex;
  } cases[] = {
      {88200, "01 FA"},      {44100, "03 F4"}, {8820, "13 C4"},  {176400, "80 FD"},
      {1362, "7F FF"},       {1, "7F FF"},     {87168, "02 01"},  // rate 512: low byte 0 -> 1
      {17851680, "80 02"},                                        // 2.5 -> 2
      {9917600, "80 04"},                                         // 4.5 -> 4
      {2147483647, "80 01"},                                      // 0 -> 0x8000 -> 0x8001
      {0, "7F FF"},          {-5, "7F FF"},
  };
  for (const auto& c : cases) {
    const auto r = PacketEncoder::EncodeRateWord(c.duration);
    EXPECT_EQ(Hex(Bytes(r.begin(), r.end())), c.hex) << c.duration;
  }
}

TEST(LevelsAndMasks, ConvertAsTheControllersExpect) {
  // The scale is turned round: a higher level gives a lower intensity, and 128 lands on 120,
  // midway.
  const std::pair<int, int> levels[] = {{0, 240}, {64, 180}, {128, 120}, {255, 1}};
  for (const auto& [level, intensity] : levels) {
    EXPECT_EQ(PacketEncoder::LevelToIntensity(level), intensity) << level;
  }
  const struct {
    uint16_t mask;
    // An empty mask still reports 0x30, the low-byte kind, so the kind alone does not tell that
    // there is nothing to send; the MaskZero case above shows the encoder dropping such a command.
    uint8_t kind;
  } masks[] = {{0x0001, 0x30}, {0x0100, 0x20}, {0x0101, 0x10}, {0x0000, 0x30}, {0xFFFF, 0x10}};
  for (const auto& m : masks) {
    EXPECT_EQ(PacketEncoder::EncodeCircuitMask(m.mask).kind, m.kind) << m.mask;
  }
}

TEST(OutputBufferLimit, PacketThatDoesNotFitIsDroppedWhole) {
  OutputBuffer out;
  const Bytes filler(OutputBuffer::kCapacity - 8, 0xAA);
  // An assert, since the counts below mean nothing unless exactly 8 bytes are left.
  ASSERT_TRUE(out.Append(filler));
  PacketEncoder enc(out, nullptr);
  // 11 bytes do not fit in the 8 left; a 6-byte set after it does.
  enc.EncodeType2Unit({5, 0x0200, kShimmerI, 200, 1, 44100});
  // An unchanged length shows that no part of the packet was left behind; half a packet would run
  // into the next one on the bus.
  EXPECT_EQ(out.Length(), filler.size());
  enc.EncodeBasicUnit({1, 0x0001, kSetI, 1, 1, 0});
  ASSERT_EQ(out.Length(), filler.size() + 6);
  EXPECT_EQ(Hex(Bytes(out.Bytes().end() - 6, out.Bytes().end())), "00 01 33 01 01 00");
}

}  // namespace
