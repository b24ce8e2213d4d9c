/*
 * Checks the mask that ShowPicture builds from a picture and the key colour, and then that clicks
 * obey it. White mask pixels are see-through and black ones opaque, and IsOpaqueAt answers the
 * same question for one pixel. Changing the key alone leaves the mask as it was. The click test
 * places the button over a picture box and records which of the two raises MouseDown.
 */
#include "controls_library/transparent_button.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/base/velkin_error.h"
#include "platform/forms/picture_box.h"
#include "platform/gdi/colour.h"

namespace {

using VelkinControls::TransparentButton;
namespace gdi = velkin::gdi;

// Red sits in the low byte here but higher up in a QImage pixel, so colours pass through ToPixel
// on the way in and FromPixel on the way out.
constexpr int32_t kMagenta = 0xFF00FF;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;

// A 10 x 10 picture: red, with a green 2 x 2 block at (4, 4) and a magenta pixel at (0, 0).
gdi::PicturePtr TestPicture() {
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(gdi::ToPixel(kRed));
  for (int y = 4; y < 6; ++y) {
    for (int x = 4; x < 6; ++x) img.setPixel(x, y, gdi::ToPixel(kGreen));
  }
  img.setPixel(0, 0, gdi::ToPixel(kMagenta));
  return gdi::Picture::FromImage(img);
}

int32_t MaskAt(const TransparentButton& b, int x, int y) {
  return gdi::FromPixel(b.TransparencyMask().image().pixel(x, y));
}

TEST(TransparentButton, MaskIsExactOnTheKeyColour) {
  QWidget parent;
  TransparentButton b(&parent);
  // At 96 dpi, 10 pixels are 10 * 2540 / 96 = 264.6, rounded to 265 HIMETRIC; 265 divided by 15
  // twips a pixel is 17.7, hence 18.
  b.ShowPicture(TestPicture());
  // The picture's HIMETRIC size (265) taken as twips: 18 pixels, larger than the picture.
  EXPECT_EQ(b.TransparencyMask().PixelWidth(), 18);
  EXPECT_EQ(MaskAt(b, 0, 0), 0xFFFFFF) << "key colour: see-through";
  EXPECT_EQ(MaskAt(b, 1, 0), 0) << "picture: opaque";
  EXPECT_EQ(MaskAt(b, 4, 4), 0);
  EXPECT_EQ(MaskAt(b, 12, 3), 0xFFFFFF) << "uncovered area keeps the magenta back colour";
  EXPECT_TRUE(b.IsOpaqueAt(1, 0));
  EXPECT_FALSE(b.IsOpaqueAt(0, 0));
  EXPECT_FALSE(b.IsOpaqueAt(12, 3));

  // One unit off the key in any component stays opaque.
  for (int32_t near : {0xFE00FF, 0xFF01FF, 0xFF00FE}) {
    QImage img(2, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, gdi::ToPixel(near));
    img.setPixel(1, 0, gdi::ToPixel(kMagenta));
    b.ShowPicture(gdi::Picture::FromImage(img));
    EXPECT_TRUE(b.IsOpaqueAt(0, 0)) << std::hex << near;
    EXPECT_FALSE(b.IsOpaqueAt(1, 0));
  }
}

TEST(TransparentButton, NewKeyAppliesAtTheNextPicture) {
  QWidget parent;
  TransparentButton b(&parent);
  b.ShowPicture(TestPicture());
  b.set_ChromaKey(kGreen);
  EXPECT_TRUE(b.IsOpaqueAt(4, 4)) << "the mask stays until the next ShowPicture";
  // (12, 3) lies outside the picture and stays magenta, so once green is the key it turns opaque.
  b.ShowPicture(TestPicture());
  EXPECT_FALSE(b.IsOpaqueAt(4, 4));
  EXPECT_TRUE(b.IsOpaqueAt(0, 0)) << "magenta is no longer the key";
  EXPECT_TRUE(b.IsOpaqueAt(12, 3)) << "nor is the uncovered area";
}

TEST(TransparentButton, MissingPictureKeepsThePreviousOne) {
  QWidget parent;
  TransparentButton b(&parent);
  b.ShowPicture(TestPicture());
  // A refused picture must leave the current mask in place, so (1, 0) still answers as red.
  EXPECT_THROW(b.ShowPicture(nullptr), velkin::VelkinError);
  EXPECT_TRUE(b.IsOpaqueAt(1, 0));
}

// Presses go to the button over opaque pixels and to the window behind over see-through ones.
TEST(TransparentButton, HitTestFollowsTheMask) {
  QWidget top;
  top.resize(100, 100);
  velkin::forms::PictureBox behind(&top, 0);
  // 1500 twips at 15 a pixel are 100 pixels, so the box fills the window and gets what the button
  // lets through.
  behind.Move(0, 0, 1500, 1500);
  TransparentButton b(behind.widget());
  b.Move(150, 150, 495, 495);  // (10, 10), 33 x 33 pixels
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

  struct Press {
    int16_t button, shift;
    float x, y;
  };
  std::vector<Press> on_button, on_behind;
  b.MouseDown.Connect([&](int16_t bt, int16_t s, float x, float y) {
    on_button.push_back({bt, s, x, y});
  });
  behind.MouseDown.Connect([&](int16_t bt, int16_t s, float x, float y) {
    on_behind.push_back({bt, s, x, y});
  });

  b.ShowPicture(TestPicture());
  // The click goes to the window, not to a widget, so Qt itself chooses the receiver; sent
  // straight to the button it would bypass the hit test.
  QTest::mouseClick(top.windowHandle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(13, 12));
  ASSERT_EQ(on_button.size(), 1u);
  EXPECT_EQ(on_button[0].button, 1);
  EXPECT_EQ(on_button[0].shift, 1);
  EXPECT_FLOAT_EQ(on_button[0].x, 45);  // (3, 2) pixels of the button, in twips
  EXPECT_FLOAT_EQ(on_button[0].y, 30);
  EXPECT_TRUE(on_behind.empty());

  QTest::mouseClick(top.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));  // magenta pixel
  QTest::mouseClick(top.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));  // uncovered
  EXPECT_EQ(on_button.size(), 1u);
  EXPECT_EQ(on_behind.size(), 2u);

  QImage all_key(10, 10, QImage::Format_RGB32);
  all_key.fill(gdi::ToPixel(kMagenta));
  b.ShowPicture(gdi::Picture::FromImage(all_key));  // all key colour: invisible, raises nothing
  // The same point hit red before; with no opaque pixel left, the click falls to the box.
  QTest::mouseClick(top.windowHandle(), Qt::LeftButton, {}, QPoint(13, 12));
  EXPECT_EQ(on_button.size(), 1u);
  EXPECT_EQ(on_behind.size(), 3u);
}

}  // namespace
