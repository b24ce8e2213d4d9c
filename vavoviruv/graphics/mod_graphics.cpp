/*
 * Holds small drawing helpers that set a surface's colour and draw in one call, and the colour
 * arithmetic that goes with them. Colours are packed integers with red in the lowest byte, so
 * components are picked out by shifts of 0, 8 and 16 bits. Dimming and contrast work on such
 * packed values, while the HSV conversions take and give separate components.
 */
#include "vavoviruv/graphics/mod_graphics.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/base/vb_math.h"

namespace modGraphics {

using velkin::vb::CLng;

void FillBox(velkin::gdi::Surface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             int32_t colour) {
  if (colour < 0) colour = 0;
  surface.set_ForeColor(colour);
  surface.Box(x1, y1, x2, y2, colour, true);
}

void DrawSegment(velkin::gdi::Surface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t colour) noexcept {
  surface.set_ForeColor(colour);
  try {
    surface.Line(x1, y1, x2, y2, colour);
  } catch (const std::exception&) {
    // Segments are decoration; a failed one must not stop the drawing around it.
  }
}

void PrintAt(velkin::gdi::Surface& surface, int32_t x, int32_t y, std::string_view text,
             int32_t colour) {
  surface.set_ForeColor(colour);
  surface.set_CurrentX(x);
  surface.set_CurrentY(y);
  surface.Print(text);
}

int32_t ContrastingColour(int32_t colour) {
  // Undoes the sRGB curve for the lowest byte. The mask drops the higher bytes, so the callers
  // below only shift the wanted component down.
  const auto linear = [](int32_t byte) {
    const double c = (byte & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * linear(colour) + 0.7152 * linear(colour >> 8) +
                   0.0722 * linear(colour >> 16);
  // Black while its contrast with the colour, (l + 0.05) / 0.05, is at least 3 to 1.
  return l < 0.1 ? 0xFFFFFF : 0x000000;
}

int32_t ScaleColour(int32_t colour, int32_t level) {
  // Without the lower limit, levels above 240 would give negative components. At level 120 the
  // factor is 120, so a component of 200 becomes 94.
  const int32_t k = std::max(0, 240 - level);
  const auto scale = [k](int32_t component) {
    return CLng(static_cast<double>(component * k) / 255.0);
  };
  const int32_t r = colour & 0xFF;
  const int32_t g = (colour >> 8) & 0xFF;
  const int32_t b = (colour >> 16) & 0xFF;
  return scale(r) + scale(g) * 256 + scale(b) * 65536;
}

void AdjustImageBrightness(velkin::gdi::Picture& picture, float factor) {
  QImage& image = picture.image();
  for (int y = 0; y < image.height(); ++y) {
    // Each pixel is read as one 32-bit word, so the image must have a 32-bit format. The order of
    // the colour bytes does not matter, as all three get the same factor.
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      uint32_t out = row[x] & 0xFF000000u;  // the fourth byte is not a colour
      for (int shift = 0; shift < 24; shift += 8) {
        const float scaled = static_cast<float>((row[x] >> shift) & 0xFFu) * factor;
        // Factors above 1 would overflow a byte: clamp instead.
        const float clamped = std::clamp(std::nearbyint(scaled), 0.0f, 255.0f);
        out |= static_cast<uint32_t>(clamped) << shift;
      }
      row[x] = out;
    }
  }
}

void AdjustImageBrightness(velkin::gdi::Surface& surface, float factor) {
  velkin::gdi::PicturePtr picture = surface.Picture();
  if (!picture) return;
  AdjustImageBrightness(*picture, factor);
  surface.set_Picture(picture);
  surface.Refresh();
}

Hsv RgbToHsv(int32_t red, int32_t green, int32_t blue) {
  const int32_t max = Max3(red, green, blue);
  const int32_t min = Min3(red, green, blue);
  // Black has no hue or saturation, and leaving here avoids dividing by a maximum of 0.
  if (max <= 0) return {};
  Hsv out;
  out.value = max;
  out.saturation = CLng(static_cast<double>(max - min) / max * 255.0);
  // For greys the difference is 0; a divisor of 1 avoids the division by zero and gives hue 0.
  const double d = max == min ? 1.0 : static_cast<double>(max - min);
  double e;
  if (red == max) {
    e = (green - blue) / d;
  } else if (green == max) {
    e = (blue - red) / d + 2.0;
  } else {
    e = (red - green) / d + 4.0;
  }
  out.hue = CLng(e * 60.0);
  // Hues on the blue side of red come out negative: red 255, green 0, blue 128 gives about -30,
  // which becomes 330.
  if (out.hue < 0) out.hue += 360;
  return out;
}

Rgb HsvToRgb(int32_t hue, int32_t saturation, int32_t value) {
  if (saturation == 0) return {value, value, value};
  const double v = value / 255.0;
  const double s = saturation / 255.0;
  // The sector is the 60-degree part of the circle and f the position inside it. Hue 90 gives
  // sector 1 and f = 0.5; with saturation 255 and value 200, q is 100 and p is 0, so the result is
  // 100, 200, 0.
  const int32_t sector = velkin::vb::IDiv(hue, 60);
  const double f = hue / 60.0 - sector;
  const int32_t p = CLng((1.0 - s) * v * 255.0);
  const int32_t q = CLng(v * (1.0 - s * f) * 255.0);
  const int32_t t = CLng(v * (1.0 - s * (1.0 - f)) * 255.0);
  switch (sector) {
    case 0:
      return {value, t, p};
    case 1:
      return {q, value, p};
    case 2:
      return {p, value, t};
    case 3:
      return {p, q, value};
    case 4:
      return {t, p, value};
    // Sector 5, hues 300 to 359.
    default:
      return {value, p, q};
  }
}

int32_t Max3(int32_t a, int32_t b, int32_t c) { return std::max({a, b, c}); }
int32_t Min3(int32_t a, int32_t b, int32_t c) { return std::min({a, b, c}); }

}  // namespace modGraphics
