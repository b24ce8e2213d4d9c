/*
 * Holds the geometry and painting shared by the single and the double slider. KnobCentre turns a
 * value into a position and TrackFraction turns a mouse position back into a share of the range;
 * both, like DrawTicks, use a track that starts 1.5 k from the left and is 3 k shorter than the
 * width, so the three must change together. Coordinates are twips, and k is half a knob's width.
 */
#include "vavoviruv/controls/slider_drawing.h"

#include "platform/base/vb_math.h"
#include "platform/forms/units.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv {

using velkin::vb::CLng;
using velkin::vb::IDiv;

namespace slider_drawing {

namespace {
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kShadow = 0x99A8AC;
constexpr int32_t kShadowUpper = 0x99A9AC;  // the lower knob's slanted shadow line, green 169
constexpr int32_t kFace = 0xE2EFF1;
constexpr int32_t kDarkShadow = 0x646F71;
}  // namespace

int32_t Px() { return velkin::forms::TwipsPerPixelX(); }
int32_t Py() { return velkin::forms::TwipsPerPixelY(); }

// Each box partly covers the one before, so the order makes the sunken look: white is left at the
// right and bottom, shadow at the left and top, with a dark line along the inner top.
void DrawGroove(velkin::gdi::Surface& s, int32_t l, int32_t r, int32_t y, int32_t p1, int32_t p2) {
  modGraphics::FillBox(s, l - p1, y - p1, r + p2, y + p2, kWhite);
  modGraphics::FillBox(s, l - p1, y - p1, r + p1, y + p1, kShadow);
  modGraphics::FillBox(s, l, y, r + p1, y + p1, kFace);
  modGraphics::DrawSegment(s, l, y, r + p1, y, kDarkShadow);
}

void DrawTicks(velkin::gdi::Surface& s, int32_t min, int32_t max, int32_t step, int32_t width,
               int32_t k, int32_t top, int32_t bottom) {
  // Kept outside the loops so that a failed computation repeats the last position.
  int32_t x = 0;
  const double track = static_cast<double>(width) - 3.0 * k;
  if (step != 0) {
    // 64-bit, so a step past the 32-bit range ends the loop instead of wrapping.
    for (int64_t v = min; step > 0 ? v <= max : v >= max; v += step) {
      try {
        x = velkin::vb::IntL(
            static_cast<double>(v - min) / (static_cast<double>(max) - min) * track + 1.5 * k);
      } catch (const std::exception&) {
        // x keeps its last value
      }
      modGraphics::DrawSegment(s, x, top, x, bottom, 0);
    }
    return;
  }
  // Without a step, eleven ticks split the track into tenths; the summed 0.1 ends just below 1.0,
  // so the last one is still drawn.
  for (double t = 0.0; t <= 1.0; t += 0.1) {
    try {
      x = velkin::vb::IntL(track * t + 1.5 * k);
    } catch (const std::exception&) {
    }
    modGraphics::DrawSegment(s, x, top, x, bottom, 0);
  }
}

// With width 3000, k 75 and a range of 0 to 1000, value 250 gives 0.25 * 2775 + 112.5 = 806.25, so
// 806. A value outside the range lands outside the track.
int32_t KnobCentre(int32_t value, int32_t min, int32_t max, int32_t width, int32_t k) {
  return CLng((static_cast<double>(value) - min) / (static_cast<double>(max) - min) *
                  (static_cast<double>(width) - 3.0 * k) +
              1.5 * k);
}

// Covers the groove under the knob with the background's top left corner, 2 k wide and 5 pixels
// high, so that corner must stay free of drawing. The twips are divided down because BitBlt takes
// pixels.
void EraseGroove(velkin::gdi::Surface& dst, const velkin::gdi::Surface& background, int32_t x,
                 int32_t k, int32_t groove_line, int32_t p1) {
  velkin::gdi::BitBlt(dst, IDiv(x - k, Px()), IDiv(groove_line - p1, Py()), IDiv(2 * k, Px()), 5,
                      background, 0, 0, velkin::gdi::kSrcCopy);
}

// The sides run down to bk - k and then slant to the tip at (x, bk). With x 806, k 75 and bk 372
// they stand at 731 and 881 and turn inwards at 297.
void DrawDownKnob(velkin::gdi::Surface& s, int32_t x, int32_t k, int32_t t, int32_t bk,
                  int32_t p1) {
  modGraphics::DrawSegment(s, x - k, t, x + k, t, kWhite);
  modGraphics::DrawSegment(s, x - k, t + p1, x + k, t + p1, kFace);
  modGraphics::DrawSegment(s, x - k, t, x - k, bk - k, kWhite);
  modGraphics::DrawSegment(s, x - k + p1, t + p1, x - k + p1, bk - k, kFace);
  modGraphics::DrawSegment(s, x + k, t, x + k, bk - k, kDarkShadow);
  modGraphics::DrawSegment(s, x + k - p1, t + p1, x + k - p1, bk - k, kShadow);
  modGraphics::DrawSegment(s, x + k - p1, bk - k, x - p1, bk, kShadow);
  modGraphics::DrawSegment(s, x - k, bk - k, x, bk, kWhite);
  modGraphics::DrawSegment(s, x - k + p1, bk - k, x, bk - p1, kFace);
  // Drawn last and passing through (x, bk), so the dark edge overlays the light lines at the tip.
  modGraphics::DrawSegment(s, x + k, bk - k, x - p1, bk + p1, kDarkShadow);
}

// Tip at t2 and base at b2. The light still comes from the upper left, so here the flat base is
// dark instead of white.
void DrawUpKnob(velkin::gdi::Surface& s, int32_t x, int32_t k, int32_t t2, int32_t b2, int32_t p1,
                int32_t p2) {
  modGraphics::DrawSegment(s, x - k, b2, x + k, b2, kDarkShadow);
  modGraphics::DrawSegment(s, x - k, b2 - p1, x + k, b2 - p1, kShadow);
  modGraphics::DrawSegment(s, x - k, b2 - p1, x - k, t2 + k, kWhite);
  // Starts p2 above the base to stay clear of the two dark lines there.
  modGraphics::DrawSegment(s, x - k + p1, b2 - p2, x - k + p1, t2 + k, kFace);
  modGraphics::DrawSegment(s, x + k, b2, x + k, t2 + k, kDarkShadow);
  modGraphics::DrawSegment(s, x + k - p1, b2 - p1, x + k - p1, t2 + k, kShadow);
  modGraphics::DrawSegment(s, x + k - p1, t2 + k, x - p1, t2, kShadowUpper);
  modGraphics::DrawSegment(s, x - k, t2 + k, x, t2, kWhite);
  modGraphics::DrawSegment(s, x - k + p1, t2 + k, x, t2 + p1, kFace);
  modGraphics::DrawSegment(s, x + k, t2 + k, x - p1, t2 - p1, kDarkShadow);
}

// Inverse of KnobCentre: at width 3000 and k 75, x = 806 gives 694 / 2775, about 0.25.
double TrackFraction(int32_t x, int32_t width, int32_t k) {
  int32_t b = CLng(x - 1.5 * k);
  if (b < 0) b = 0;
  // This limit is 1.5 k beyond the track's length, so results slightly above 1 are possible and
  // callers must clamp.
  if (b > width - 1.5 * k) b = CLng(width - 1.5 * k);
  return b / (static_cast<double>(width) - 3.0 * k);
}

}  // namespace slider_drawing

}  // namespace vavoviruv
