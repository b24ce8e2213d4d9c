/*
 * Draws the dialogs' small pictures on an off-screen Surface and returns each as an image.
 * PixelSurface prepares the canvas, then later shapes cover earlier ones, so the order of drawing
 * decides what stays visible. Colours hold red in the lowest byte: 0x40D0F0 is red F0, green D0,
 * blue 40, a yellow.
 */
#include "vavoviruv/shell_forms/shell_pictures.h"

#include <array>
#include <cmath>

#include "platform/gdi/surface.h"

namespace vavoviruv {

using velkin::gdi::PicturePtr;
using velkin::gdi::ScaleMode;
using velkin::gdi::Surface;

namespace {
Surface PixelSurface(int32_t w, int32_t h, int32_t back) {
  Surface s(w, h);
  s.set_scale_mode(ScaleMode::kPixels);
  // The back colour is set before Cls, which clears the surface to it.
  s.set_BackColor(back);
  s.Cls();
  return s;
}
}  // namespace

PicturePtr FolderPicture() {
  Surface s = PixelSurface(16, 14, kPictureMask);
  constexpr int32_t kEdge = 0x006080;  // dark ochre
  constexpr int32_t kFill = 0x40D0F0;  // folder yellow
  s.Box(1, 1, 6, 3, kEdge, true);      // the tab
  s.Box(1, 3, 14, 12, kEdge, true);
  // One pixel smaller on each side than the box before it, which leaves that box showing as an
  // outline.
  s.Box(2, 4, 13, 11, kFill, true);
  s.Line(2, 5, 13, 5, kEdge);
  return s.Image();
}

PicturePtr ArrowPicture(bool right) {
  Surface s = PixelSurface(20, 16, kPictureMask);
  const int32_t colour = right ? 0x208020 : 0x2020C0;
  for (int32_t i = 0; i <= 7; ++i) {
    // A head narrowing to its point, and a shaft three pixels thick.
    const double x = right ? 12 + i : 7 - i;
    s.Line(x, i, x, 15 - i, colour);
  }
  if (right) {
    s.Box(2, 6, 11, 9, colour, true);
  } else {
    s.Box(8, 6, 17, 9, colour, true);
  }
  return s.Image();
}

PicturePtr AboutPicture(int32_t width_px, int32_t height_px) {
  Surface s = PixelSurface(width_px, height_px, 0x301808);  // night blue
  const double w = width_px, h = height_px;
  // Snow and the house.
  s.Box(0, h * 0.82, w - 1, h - 1, 0xF0E8E0, true);
  const double left = w * 0.28, right = w * 0.72, eaves = h * 0.48, ground = h * 0.82;
  s.Box(left, eaves, right, ground, 0x283848, true);
  for (double y = eaves; y >= h * 0.22; y -= 0.5) {
    // Grows from 0 at the eaves to half the house width at the top, which with the overhang of 8
    // on each side leaves a ridge 16 wide.
    const double inset = (eaves - y) / (eaves - h * 0.22) * (right - left) / 2;
    s.Line(left - 8 + inset, y, right + 8 - inset, y, 0x203040);
  }
  s.Box(w * 0.46, h * 0.62, w * 0.54, ground, 0x1C2838, true);
  s.Box(w * 0.34, h * 0.56, w * 0.41, h * 0.66, 0x60D0F8, true);
  s.Box(w * 0.59, h * 0.56, w * 0.66, h * 0.66, 0x60D0F8, true);
  // Two strings of lights: along the eaves and along the roof line.
  constexpr std::array<int32_t, 5> kBulbs = {0x2020F0, 0x20C020, 0xF06020, 0x20D0F0, 0xD040D0};
  s.set_FillStyle(velkin::gdi::kFillSolid);
  int32_t n = 0;
  for (double x = left - 4; x <= right + 4; x += 9, ++n) {
    // Taken as an absolute value below, so the bulbs hang under the eaves, alternating between
    // offsets of about 1.9 and 2.3.
    const double sag = 3 * std::sin((x - left) / 9 * 3.14159 / 2);
    s.set_FillColor(kBulbs[n % kBulbs.size()]);
    s.Circle(x, eaves + 2 + std::abs(sag), 2.5, kBulbs[n % kBulbs.size()]);
  }
  // `n` runs on from the first string, so the colours continue in turn. The first half of `t`
  // climbs to the ridge, the second comes down.
  for (double t = 0; t <= 1.0; t += 0.08, ++n) {
    const double x = left - 8 + t * (right - left + 16);
    const double y = t < 0.5 ? eaves - (t * 2) * (eaves - h * 0.22)
                             : h * 0.22 + ((t - 0.5) * 2) * (eaves - h * 0.22);
    s.set_FillColor(kBulbs[n % kBulbs.size()]);
    s.Circle(x, y - 2, 2, kBulbs[n % kBulbs.size()]);
  }
  // A few stars.
  for (int32_t i = 0; i < 14; ++i) {
    // The remainders scatter the stars the same way at each drawing and keep them in the top
    // fifth, above the roof.
    s.PSet(std::fmod(i * 53.0 + 11, w), std::fmod(i * 17.0 + 5, h * 0.2), 0xFFFFFF);
  }
  return s.Image();
}

}  // namespace vavoviruv
