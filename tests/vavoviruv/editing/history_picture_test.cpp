#include "vavoviruv/editing/history_picture.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/base/vb_math.h"
#include "vavoviruv/common/mod_math.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv {
namespace {

namespace gdi = velkin::gdi;
using VelkinData3::EventRecord;

// A 500 x 20 strip: white, black, or white in its left `white_columns` and black after.
struct Strip {
  gdi::Surface s{500, 20};
  explicit Strip(int32_t white_columns) {
    s.set_scale_mode(gdi::ScaleMode::kPixels);
    s.set_BackColor(0);
    s.Cls();
    if (white_columns > 0) s.Box(0, 0, white_columns - 1, 19, 0xFFFFFF, true);
  }
};

// A button picture as the recent-tool button has it, filled with a marker colour.
struct Target {
  gdi::Surface s{50, 13};
  explicit Target(int32_t colour = 0x123456) {
    s.set_scale_mode(gdi::ScaleMode::kPixels);
    s.set_BackColor(colour);
    s.Cls();
  }
  int32_t At(int32_t x, int32_t y) const { return s.Point(x, y); }
};

EventRecord Command(int32_t command, int32_t start, int32_t end, int32_t setting = 0) {
  EventRecord r;
  r.Command = command;
  r.StartIntensity = start;
  r.EndIntensity = end;
  r.Setting = setting;
  return r;
}

int32_t BandColour(int32_t level) { return modGraphics::ScaleColour(0xFFAA00, level) | 0xFF0000; }

// Band f covers columns f*50/15 .. (f+1)*50/15 - 1; its middle column.
int32_t BandMiddle(int32_t f) { return (f * 50 / 15 + (f + 1) * 50 / 15) / 2; }

TEST(HistoryPictureTest, SetIntensityDrawsOneLevelAndRampDrawsTheSlope) {
  Strip white(500);
  const HistoryTextures textures{&white.s, &white.s, &white.s, &white.s, &white.s};
  HistoryPicture picture;
  // The bottom row is below the level line for a start of 100 % and an end of 50 %.
  const int32_t bottom = 12;

  Target flat;
  ASSERT_TRUE(picture.Render(flat.s, Command(33, 1, 120), 100, 50, 33, textures));
  for (int32_t f = 0; f < 15; ++f) {
    EXPECT_EQ(flat.At(BandMiddle(f), bottom), BandColour(1)) << "band " << f;
  }
  // The level line still runs from the start to the end percentage.
  EXPECT_EQ(flat.At(0, 0), HistoryPicture::kLevelColour);
  EXPECT_EQ(flat.At(49, 6), HistoryPicture::kLevelColour);

  Target ramp;
  ASSERT_TRUE(picture.Render(ramp.s, Command(34, 1, 120), 100, 50, 34, textures));
  EXPECT_EQ(ramp.At(BandMiddle(0), bottom), BandColour(1));
  const int32_t last_level = modMath::PercentToIntensity(50);
  EXPECT_EQ(ramp.At(BandMiddle(14), bottom), BandColour(velkin::vb::CLng(14 * (last_level - 1) / 15.0 + 1)));
  std::set<int32_t> colours;
  for (int32_t f = 0; f < 15; ++f) colours.insert(ramp.At(BandMiddle(f), bottom));
  EXPECT_GT(colours.size(), 5u);
}

TEST(HistoryPictureTest, TwinkleAndShimmerTakeTheirOwnOrTheRandomTexture) {
  // Each texture white except the one the case expects, which is black: the band then shows the
  // background masked by the band colour instead of the band colour.
  struct Case {
    int32_t command, setting;
    const gdi::Surface* HistoryTextures::*expected;
  } cases[] = {
      {36, 0, &HistoryTextures::Twinkle},       {36, 4, &HistoryTextures::RandomTwinkle},
      {37, 0, &HistoryTextures::Shimmer},       {37, 1, &HistoryTextures::RandomShimmer},
      {33, 5, &HistoryTextures::Solid},         {34, 0, &HistoryTextures::Solid},
  };
  Strip white(500), black(0);
  for (const Case& c : cases) {
    HistoryTextures textures{&white.s, &white.s, &white.s, &white.s, &white.s};
    textures.*c.expected = &black.s;
    HistoryPicture picture;
    Target t;
    ASSERT_TRUE(picture.Render(t.s, Command(c.command, 1, 1, c.setting), 100, 100, c.command,
                               textures));
    EXPECT_EQ(t.At(BandMiddle(3), 12), HistoryPicture::kBackColour & BandColour(1))
        << c.command << " setting " << c.setting;
  }
}

TEST(HistoryPictureTest, RgbWithoutATextureLeavesThePicture) {
  Strip white(500);
  const HistoryTextures textures{&white.s, &white.s, &white.s, &white.s, &white.s};
  for (int32_t setting : {1, 6, 7, 9, 14}) {
    HistoryPicture picture;
    Target t(0x123456);
    EXPECT_FALSE(picture.Render(t.s, Command(38, 0x0000FF, 0x00FF00, setting), 0, 0, 38, textures));
    for (int32_t x : {0, 25, 49}) EXPECT_EQ(t.At(x, 6), 0x123456) << "setting " << setting;
  }
}

TEST(HistoryPictureTest, TwoColoursShowTheStartInTheWhiteAndTheEndInTheBlack) {
  // Setting 8 + 4: two colours through the twinkle texture, white in its left 20 columns.
  Strip half(20), white(500);
  const HistoryTextures textures{&white.s, &white.s, &white.s, &half.s, &white.s};
  HistoryPicture picture;
  Target t;
  ASSERT_TRUE(picture.Render(t.s, Command(38, 0x0000FF, 0x00FF00, 12), 0, 0, 38, textures));
  for (int32_t y : {0, 6, 12}) {
    EXPECT_EQ(t.At(0, y), 0x0000FF);
    EXPECT_EQ(t.At(19, y), 0x0000FF);
    EXPECT_EQ(t.At(20, y), 0x00FF00);
    EXPECT_EQ(t.At(49, y), 0x00FF00);
  }
}

TEST(HistoryPictureTest, OneColourRunsAsAGradientFromStartToEnd) {
  Strip white(500);
  const HistoryTextures textures{&white.s, &white.s, &white.s, &white.s, &white.s};
  HistoryPicture picture;
  Target t;
  // Red 200 to blue 250, as the colours are stored (R + G * 256 + B * 65536); stray high bits of
  // a stored colour are ignored.
  ASSERT_TRUE(picture.Render(t.s, Command(38, 200 | 0x7F000000, 250 << 16, 0), 0, 0, 38, textures));
  EXPECT_EQ(t.At(0, 5), 200);
  // Column i: floor(200 - 4 i) red, floor(5 i) blue.
  EXPECT_EQ(t.At(10, 5), 160 + (50 << 16));
  EXPECT_EQ(t.At(49, 5), 4 + (245 << 16));
}

}  // namespace
}  // namespace vavoviruv
