#include "vavoviruv/playback/fade_rate.h"

#include <gtest/gtest.h>

#include "vavoviruv/playback/frame_timing.h"

namespace modPlayback {
namespace {

struct RateCase {
  int32_t low;
  int32_t high;
  int32_t samples;
};

TEST(FadeRateToSamplesTest, TurnsRateBytesIntoSamplesRoundingHalvesToEven) {
  const RateCase cases[] = {
      {250, 1, 88200},     // rate 506: one second
      {196, 19, 8820},     // rate 5060
      {253, 128, 176400},  // top bit of the high byte dropped: rate 253
      {128, 128, 348666},  // 348665.625
      {32, 128, 1394662},  // exactly 1394662.5: down to even
      {224, 128, 199238},  // exactly 199237.5: up to even
      {255, 127, 1362},    // fastest compiled rate
      {0, 0, 0},           // rate 0: no length rather than a division by zero
      {0, 128, 0},         // the high byte's marker bit alone is rate 0 too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FadeRateToSamples(c.low, c.high), c.samples) << c.low << "," << c.high;
  }
}

struct BytesCase {
  int32_t samples;
  int32_t high;
  int32_t low;
};

TEST(CompiledRateBytesTest, CarriesZeroPartsAs128AndCapsBothBytes) {
  const BytesCase cases[] = {
      {88200, 1, 250},     // 1 s: rate 506
      {8820, 19, 196},     // 0.1 s: rate 5060
      {176400, 128, 253},  // 2 s: rate 253, high part 0 carried as 128
      {0, 127, 144},       // 0.001 s: rate 506000 = 1976 x 256 + 144, high part capped
      {-5, 127, 144},      // a negative length counts as 0
      {174332, 1, 128},    // rate 256.0003: remainder 0 carried as 128
      {174333, 128, 255},  // rate 255.9989: high part 0, remainder rounds to 256, capped
      {8820000, 128, 5},   // 100 s: rate 5.06
  };
  for (const auto& c : cases) {
    const RateBytes b = CompiledRateBytes(c.samples);
    EXPECT_EQ(b.High, c.high) << c.samples;
    EXPECT_EQ(b.Low, c.low) << c.samples;
  }
}

TEST(CompiledRateBytesTest, RoundTripsThroughTheReaderForWholeRates) {
  for (int32_t samples : {88200, 8820, 176400, 44100, 17640}) {
    const RateBytes b = CompiledRateBytes(samples);
    EXPECT_EQ(FadeRateToSamples(b.Low, b.High), samples) << samples;
  }
}

TEST(SignExtend16Test, TakesBit15AsTheSign) {
  EXPECT_EQ(SignExtend16(0x0001), 1);
  EXPECT_EQ(SignExtend16(0x7FFF), 32767);
  EXPECT_EQ(SignExtend16(0x8000), -32768);
  EXPECT_EQ(SignExtend16(0xFFFF), -1);
}

TEST(FrameTimingTest, ClampsSettingsToTheDialogRanges) {
  struct Case {
    int32_t size, comp, clampedSize, clampedComp;
  };
  const Case cases[] = {
      {1280, 2, 1280, 2},     {0, 2, 1280, 2},      {-1280, -40, 512, -15},
      {100000, 99, 3072, 15}, {511, -15, 512, -15}, {3073, 16, 3072, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampLightsFrameSize(c.size), c.clampedSize) << c.size;
    EXPECT_EQ(ClampLightsFrameComp(c.comp), c.clampedComp) << c.comp;
    EXPECT_EQ(LightsLead(c.size, c.comp), c.clampedSize * c.clampedComp);
  }
}

}  // namespace
}  // namespace modPlayback
