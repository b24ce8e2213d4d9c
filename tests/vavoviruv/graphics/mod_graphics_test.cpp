/*
 * Checks colour arithmetic, drawing calls and picture brightness against worked values. The
 * conversions run through tables of inputs and results. Drawing is judged by its effect: a test
 * paints on an in-memory Surface and reads single pixels back with Point. Surface colours are
 * integers with red in the low byte, whereas Qt's QRgb keeps blue there, so the two kinds cannot
 * be compared without conversion.
 */
#include "vavoviruv/graphics/mod_graphics.h"

#include <gtest/gtest.h>

#include "platform/gdi/colour.h"

namespace {

using velkin::gdi::Picture;
using velkin::gdi::Surface;

// Levels run backwards: 240 is off and 1 is full on. The expected component is component * (240 -
// level) / 255, rounded to nearest, so white at level 1 gives 239 (0xEF) per byte and 255 at level
// 150 gives 90.
TEST(ScaleColour, DimsEachComponentHalvesToEven) {
  struct Case {
    int32_t colour, level, expected;
  };
  const Case cases[] = {
      {0xFFFFFF, 240, 0},        {0xFFFFFF, 1, 0xEFEFEF}, {255, 150, 90},
      {0x0000FF, 0, 0x0000F0},    // level 0 is brighter than full on
      {0x010203, 112, 0x010102},  // 3*128/255 = 1.506 -> 2; 1*128/255 -> 1; 2*128/255 -> 1
      {0x800000, 113, 0x400000},  // 128*127/255 = 63.75 -> 64
      {0xFFFFFF, 300, 0},         // past off stays black instead of wrapping
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour << " level " << std::dec << c.level);
    EXPECT_EQ(modGraphics::ScaleColour(c.colour, c.level), c.expected);
  }
}

// Hue is in whole degrees, saturation and value run from 0 to 255. A negative hue wraps: for
// 255,0,128 it is 60 * (0 - 128) / 255 = -30.1, plus 360, which rounds to 330. Greys and black
// have no hue or saturation and must give 0 for both.
TEST(Hsv, RgbToHsvTable) {
  struct Case {
    int32_t r, g, b;
    modGraphics::Hsv expected;
  };
  const Case cases[] = {
      {255, 0, 0, {0, 255, 255}},     {0, 0, 255, {240, 255, 255}}, {255, 0, 128, {330, 255, 255}},
      {0, 0, 0, {0, 0, 0}},           {128, 128, 128, {0, 0, 128}}, {0, 255, 0, {120, 255, 255}},
      {255, 255, 0, {60, 255, 255}},   // red wins the tie with green
      {0, 255, 255, {180, 255, 255}},  // green wins the tie with blue
      {100, 50, 50, {0, 128, 100}},    // 50/100*255 = 127.5 -> 128
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    EXPECT_EQ(modGraphics::RgbToHsv(c.r, c.g, c.b), c.expected);
  }
}

// With zero saturation the hue is ignored and the value fills all three components.
TEST(Hsv, HsvToRgbTable) {
  struct Case {
    int32_t h, s, v;
    modGraphics::Rgb expected;
  };
  const Case cases[] = {
      {0, 255, 255, {255, 0, 0}},      {120, 255, 255, {0, 255, 0}},
      {240, 255, 255, {0, 0, 255}},    {60, 255, 255, {255, 255, 0}},
      {300, 255, 255, {255, 0, 255}},  {330, 255, 255, {255, 0, 128}},  // 127.5 -> 128
      {17, 0, 77, {77, 77, 77}},       {359, 0, 0, {0, 0, 0}},
      {30, 128, 200, {200, 150, 100}},  // p = 99.6 -> 100, t = 149.8 -> 150
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.v);
    EXPECT_EQ(modGraphics::HsvToRgb(c.h, c.s, c.v), c.expected);
  }
  EXPECT_EQ(modGraphics::Max3(3, -1, 2), 3);
  EXPECT_EQ(modGraphics::Min3(3, -1, 2), -1);
}

// Sets pixel units so that the coordinates passed to the drawing calls match those read with
// Point.
Surface Pixels(int w, int h, int32_t back) {
  Surface s(w, h);
  s.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
  s.set_BackColor(back);
  return s;
}

TEST(FillBox, NegativeColourIsBlackAndZeroHeightIsALine) {
  Surface s = Pixels(8, 8, 0xFFFFFF);
  modGraphics::FillBox(s, 1, 1, 3, 3, -1);
  EXPECT_EQ(s.Point(2, 2), 0);
  EXPECT_EQ(s.ForeColor(), 0);
  Surface line = Pixels(8, 8, 0xFFFFFF);
  // Both end columns are painted, so x from 1 to 6 covers six pixels; the rows above and below
  // must stay untouched.
  modGraphics::FillBox(line, 1, 5, 6, 5, 0x00FF00);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(line.Point(x, 5), x >= 1 && x <= 6 ? 0x00FF00 : 0xFFFFFF) << x;
    EXPECT_EQ(line.Point(x, 4), 0xFFFFFF);
    EXPECT_EQ(line.Point(x, 6), 0xFFFFFF);
  }
  // The surface's draw mode applies: masking white with grey leaves grey.
  line.set_DrawMode(velkin::gdi::kDrawModeMask);
  modGraphics::FillBox(line, 0, 0, 7, 0, 0x808080);
  EXPECT_EQ(line.Point(3, 0), 0x808080);
}

TEST(DrawSegment, NeverFails) {
  Surface s = Pixels(8, 8, 0xFFFFFF);
  modGraphics::DrawSegment(s, 0, 0, 7, 0, 0x0000FF);
  EXPECT_EQ(s.Point(7, 0), 0x0000FF);
  Surface twips(8, 8);  // far beyond any pixel range: the overflow is swallowed
  EXPECT_NO_THROW(modGraphics::DrawSegment(twips, 0, 0, 2147483647, 0, 0));
  Surface empty(0, 0);
  EXPECT_NO_THROW(modGraphics::DrawSegment(empty, 0, 0, 5, 5, 0));
}

TEST(PrintAt, PrintsInTheColourAtThePosition) {
  Surface s = Pixels(60, 20, 0);
  modGraphics::PrintAt(s, 3, 2, "Wx", 0x00FFFF);
  EXPECT_EQ(s.ForeColor(), 0x00FFFF);
  // The position checks run only on pixels of the exact text colour, so the count at the end
  // proves that some were found.
  int ink = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (s.Point(x, y) == 0x00FFFF) {
        ++ink;
        EXPECT_GE(x, 3);
        EXPECT_GE(y, 2);
      }
    }
  }
  EXPECT_GT(ink, 5);
}

TEST(AdjustImageBrightness, ScalesBytesHalvesToEvenAndClamps) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 3, 0));
  image.setPixel(1, 0, qRgb(200, 100, 1));
  struct Case {
    float factor;
    QRgb first, second;
  };
  const Case cases[] = {
      {1.0f, qRgb(255, 3, 0), qRgb(200, 100, 1)},
      {0.5f, qRgb(128, 2, 0), qRgb(100, 50, 0)},  // 127.5 -> 128, 1.5 -> 2, 0.5 -> 0
      {2.0f, qRgb(255, 6, 0), qRgb(255, 200, 2)},
      {0.0f, qRgb(0, 0, 0), qRgb(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    // Each case needs a fresh picture because the call changes it in place, and the factors would
    // otherwise multiply up.
    Picture picture(image);
    modGraphics::AdjustImageBrightness(picture, c.factor);
    EXPECT_EQ(picture.image().pixel(0, 0), c.first);
    EXPECT_EQ(picture.image().pixel(1, 0), c.second);
  }
}

TEST(AdjustImageBrightness, SurfaceShowsTheChangedPicture) {
  Surface s = Pixels(2, 1, 0xFFFFFF);
  QImage image(1, 1, QImage::Format_RGB32);
  image.fill(qRgb(200, 100, 50));
  s.set_Picture(Picture::FromImage(image));
  int refreshed = 0;
  // Connected after the picture is set, so only the refresh from the brightness change is counted.
  s.Refreshed.Connect([&] { ++refreshed; });
  modGraphics::AdjustImageBrightness(s, 0.5f);
  EXPECT_EQ(s.Point(0, 0), velkin::gdi::RGB(100, 50, 25));
  EXPECT_EQ(s.Point(1, 0), 0xFFFFFF);
  EXPECT_EQ(refreshed, 1);
  // Without a picture the call must leave the background alone.
  Surface bare = Pixels(1, 1, 0x123456);
  modGraphics::AdjustImageBrightness(bare, 0.5f);
  EXPECT_EQ(bare.Point(0, 0), 0x123456);
}

}  // namespace
