#pragma once

// Drawing primitives and colour conversions the editor's drawing code shares. Colours are
// R + G * 256 + B * 65536; levels run from 1 (full on) to 240 (off).

#include <cstdint>
#include <string_view>

#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"

namespace modGraphics {

struct Hsv {
  int32_t hue = 0;         // 0..359
  int32_t saturation = 0;  // 0..255
  int32_t value = 0;       // 0..255
  bool operator==(const Hsv&) const = default;
};

struct Rgb {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Sets ForeColor (a negative colour becomes black) and draws a filled box, both corners inclusive,
// in the surface's draw mode.
void FillBox(velkin::gdi::Surface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             int32_t colour);

// Sets ForeColor and draws a line; a failing step is skipped, so this never fails.
void DrawSegment(velkin::gdi::Surface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t colour) noexcept;

// Sets ForeColor and the text position, then prints the text in the surface's font.
void PrintAt(velkin::gdi::Surface& surface, int32_t x, int32_t y, std::string_view text,
             int32_t colour);

// Black, or white where black would stand out too little from `colour` (a contrast of relative
// luminances below 3 to 1, as on pure blue): the text colour on a fill of that colour, or the
// edge around text in it.
int32_t ContrastingColour(int32_t colour);

// The colour dimmed by a level: each component becomes nearest(c * (240 - level) / 255). Levels
// above 240 give black.
int32_t ScaleColour(int32_t colour, int32_t level);

// Scales every colour byte of the picture by `factor` (nearest, clamped to 0..255), in place.
void AdjustImageBrightness(velkin::gdi::Picture& picture, float factor);
// The same on the surface's background picture, which is then shown again and the surface
// refreshed. A surface without a picture is left alone.
void AdjustImageBrightness(velkin::gdi::Surface& surface, float factor);

Hsv RgbToHsv(int32_t red, int32_t green, int32_t blue);
Rgb HsvToRgb(int32_t hue, int32_t saturation, int32_t value);

int32_t Max3(int32_t a, int32_t b, int32_t c);
int32_t Min3(int32_t a, int32_t b, int32_t c);

}  // namespace modGraphics
