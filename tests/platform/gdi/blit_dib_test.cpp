#include <gtest/gtest.h>

#include "platform/gdi/blit.h"
#include "platform/gdi/surface.h"

namespace velkin::gdi {
namespace {

Surface Pixels(int w, int h, int32_t back) {
  Surface s(w, h);
  s.set_scale_mode(ScaleMode::kPixels);
  s.set_BackColor(back);
  return s;
}

// A surface whose every pixel is distinct: colour = x + 16 * y + 0x010203 * (x ^ y).
Surface Pattern(int w, int h) {
  Surface s = Pixels(w, h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s.PSet(x, y, (x + 16 * y + 0x010203 * (x ^ y)) & 0xFFFFFF);
  }
  return s;
}

TEST(Dib, RowsAreBottomUpBgrZero) {
  Surface s = Pixels(3, 2, 0);
  s.PSet(0, 0, 0x112233);  // top-left: B=0x11 G=0x22 R=0x33
  s.PSet(2, 1, 0xAABBCC);  // bottom-right
  const auto dib = s.GetDIBits();
  ASSERT_EQ(dib.size(), 24u);
  // Bottom row first: its last pixel is bytes 8..11.
  EXPECT_EQ((std::vector<uint8_t>(dib.begin() + 8, dib.begin() + 12)),
            (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0}));
  // Top row second: its first pixel is bytes 12..15.
  EXPECT_EQ((std::vector<uint8_t>(dib.begin() + 12, dib.begin() + 16)),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0}));
}

TEST(Dib, RoundTripIsExactAndSizeIsChecked) {
  Surface a = Pattern(17, 9);  // odd width: no row padding either way
  const auto dib = a.GetDIBits();
  Surface b(17, 9);
  b.SetDIBits(dib);
  EXPECT_EQ(b.GetDIBits(), dib);
  EXPECT_EQ(b.image(), a.image());
  auto picture = Picture::FromDib(17, 9, dib);
  EXPECT_EQ(picture->ToDib(), dib);

  std::vector<uint8_t> short_data(dib.begin(), dib.end() - 1);
  EXPECT_THROW(b.SetDIBits(short_data), VelkinError);
  EXPECT_THROW(Picture::FromDib(17, 8, dib), VelkinError);
  EXPECT_EQ(b.GetDIBits(), dib);  // a refused write changes nothing
}

TEST(BitBlt, CopyAndOrWithClipping) {
  Surface src = Pixels(4, 4, 0x0000F0);
  src.PSet(0, 0, 0x00000F);
  Surface dst = Pixels(6, 6, 0x0F0000);
  BitBlt(dst, 4, 4, 4, 4, src, 0, 0, kSrcCopy);  // only 2x2 lands
  EXPECT_EQ(dst.Point(4, 4), 0x00000F);
  EXPECT_EQ(dst.Point(5, 5), 0x0000F0);
  EXPECT_EQ(dst.Point(3, 3), 0x0F0000);
  BitBlt(dst, -2, 0, 4, 4, src, 0, 0, kSrcPaint);  // source column 2..3 onto 0..1
  EXPECT_EQ(dst.Point(0, 0), 0x0F00F0);
  EXPECT_EQ(dst.Point(2, 0), 0x0F0000);
  // Source partly outside: the missing part leaves the destination alone.
  BitBlt(dst, 0, 2, 3, 1, src, 2, 0, kSrcCopy);
  EXPECT_EQ(dst.Point(1, 2), 0x0000F0);
  EXPECT_EQ(dst.Point(2, 2), 0x0F0000);
  EXPECT_THROW(BitBlt(dst, 0, 0, 1, 1, src, 0, 0, 0x12345678), VelkinError);
  BitBlt(dst, 2000000000, 2000000000, 2000000000, 5, src, 0, 0, kSrcCopy);  // nothing, no overflow
}

TEST(BitBlt, OverlappingBlockOnTheSameSurface) {
  Surface s = Pattern(10, 1);
  const Surface original = Pattern(10, 1);
  BitBlt(s, 2, 0, 8, 1, s, 0, 0, kSrcCopy);
  for (int x = 2; x < 10; ++x) EXPECT_EQ(s.Point(x, 0), original.Point(x - 2, 0)) << x;
}

TEST(StretchBlt, NearestEnlargesAStripAndMirrors) {
  Surface strip = Pixels(2, 4, 0);
  for (int y = 0; y < 4; ++y) strip.PSet(0, y, 0x10 * (y + 1)), strip.PSet(1, y, 0x1000 * (y + 1));
  Surface dst = Pixels(2, 12, 0xFFFFFF);
  StretchBlt(dst, 0, 0, 2, 12, strip, 0, 0, 2, 4, kSrcCopy);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(dst.Point(0, y), 0x10 * (y / 3 + 1)) << y;
    EXPECT_EQ(dst.Point(1, y), 0x1000 * (y / 3 + 1)) << y;
  }
  StretchBlt(dst, 0, 0, 2, 12, strip, 0, 0, 2, 4, kSrcPaint);  // OR with itself: unchanged
  EXPECT_EQ(dst.Point(1, 11), 0x4000);
  Surface mirrored = Pixels(2, 1, 0);
  StretchBlt(mirrored, 0, 0, 2, 1, strip, 2, 0, -2, 1, kSrcCopy);
  EXPECT_EQ(mirrored.Point(0, 0), 0x1000);
  EXPECT_EQ(mirrored.Point(1, 0), 0x10);
}

TEST(StretchBlt, SmoothPlacesAUniformBlock) {
  Surface src = Pixels(8, 8, 0x3366CC);
  Surface dst = Pixels(40, 40, 0);
  StretchBlt(dst, 5, 6, 20, 30, src, 0, 0, 8, 8, kSrcCopy, kHalftone);
  EXPECT_EQ(dst.Point(15, 20), 0x3366CC);
  EXPECT_EQ(dst.Point(4, 20), 0);
  EXPECT_EQ(dst.Point(25, 20), 0);
  EXPECT_EQ(dst.Point(15, 36), 0);
}

// Shrinking 10:1, white-on-black keeps a one-pixel spike and each channel's brightest value of the
// merged pixels; halftone averages the spike away; enlarging stays nearest.
TEST(StretchBlt, WhiteOnBlackKeepsTheLightestOfMergedPixels) {
  Surface src = Pixels(100, 20, 0);
  src.PSet(37, 12, 0x00FF00);
  src.PSet(31, 3, 0x000080);   // red 0x80 ...
  src.PSet(38, 3, 0x400000);   // ... and blue 0x40 merge into one destination pixel
  Surface keep = Pixels(10, 2, 0xFFFFFF);
  StretchBlt(keep, 0, 0, 10, 2, src, 0, 0, 100, 20, kSrcCopy, kWhiteOnBlack);
  EXPECT_EQ(keep.Point(3, 1), 0x00FF00);
  EXPECT_EQ(keep.Point(3, 0), 0x400080);
  for (int x : {0, 2, 4, 9}) EXPECT_EQ(keep.Point(x, 1), 0) << x;

  Surface smooth = Pixels(10, 2, 0xFFFFFF);
  StretchBlt(smooth, 0, 0, 10, 2, src, 0, 0, 100, 20, kSrcCopy, kHalftone);
  EXPECT_LT((smooth.Point(3, 1) >> 8) & 0xFF, 0x40) << "averaged";

  Surface wide = Pixels(40, 1, 0xFFFFFF);
  Surface line = Pixels(4, 1, 0);
  line.PSet(1, 0, 0x0000FF);
  StretchBlt(wide, 0, 0, 40, 1, line, 0, 0, 4, 1, kSrcCopy, kWhiteOnBlack);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(wide.Point(x, 0), x / 10 == 1 ? 0xFF : 0) << x;
}

}  // namespace
}  // namespace velkin::gdi
