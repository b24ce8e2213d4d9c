#pragma once

// The drawing shared by Slider and ctlDoubleSlider: the sunken groove, the tick marks and the two
// knob shapes, all in twips on a surface in twips scale.

#include <cstdint>

#include "platform/gdi/surface.h"

namespace vavoviruv::slider_drawing {

// Twips per screen pixel, both ways.
int32_t Px();
int32_t Py();

// The groove from L to R with its top inner line at Y; p1 and p2 are one and two pixels.
void DrawGroove(velkin::gdi::Surface& s, int32_t left, int32_t right, int32_t y, int32_t p1,
                int32_t p2);

// Tick marks from (x, top) to (x, bottom): with a step, one for each value from `min` to `max`
// (none when the step leads away from `max`); with step 0, eleven for t = 0, 0.1, ... while
// t <= 1 in double precision. A mark whose position fails (min = max) keeps the last position.
void DrawTicks(velkin::gdi::Surface& s, int32_t min, int32_t max, int32_t step, int32_t width,
               int32_t k, int32_t top, int32_t bottom);

// The knob centre for `value`: nearest((value - min) / (max - min) * (width - 3K) + 1.5K).
// Throws when it cannot be computed (min = max).
int32_t KnobCentre(int32_t value, int32_t min, int32_t max, int32_t width, int32_t k);

// Copies the (2K div Px) x 5-pixel block at the top left of `background` over the groove at the
// knob, so the knob's hollow inside shows no groove.
void EraseGroove(velkin::gdi::Surface& dst, const velkin::gdi::Surface& background, int32_t x,
                 int32_t k, int32_t groove_line, int32_t p1);

// The knob pointing down (top T, tip Bk) and the knob pointing up (top T2, bottom B2).
void DrawDownKnob(velkin::gdi::Surface& s, int32_t x, int32_t k, int32_t top, int32_t tip,
                  int32_t p1);
void DrawUpKnob(velkin::gdi::Surface& s, int32_t x, int32_t k, int32_t top, int32_t bottom,
                int32_t p1, int32_t p2);

// The value of a linked or own slider for pointer x: the fraction of the track, not clamped.
// b = nearest(x - 1.5K), 0 when negative, nearest(width - 1.5K) when above width - 1.5K.
double TrackFraction(int32_t x, int32_t width, int32_t k);

}  // namespace vavoviruv::slider_drawing
