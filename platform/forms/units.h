#pragma once

// Twips: 1440 to the inch, 15 to a screen pixel at 96 dpi. Every position and size of a form or
// control is kept in twips; Qt works in device-independent pixels, so one rule converts both
// ways on every screen (twips values saved in settings stay valid on HiDPI screens).

#include <cstdint>

#include "platform/base/vb_math.h"

namespace velkin::forms {

inline constexpr int32_t kTwipsPerPixel = 15;

inline int32_t TwipsPerPixelX() { return kTwipsPerPixel; }
inline int32_t TwipsPerPixelY() { return kTwipsPerPixel; }

// Twips to pixels, nearest with halves to even; pixels to twips exactly.
inline int32_t TwipsToPixels(double twips) { return vb::CLng(twips / kTwipsPerPixel); }
inline int32_t PixelsToTwips(int32_t pixels) { return pixels * kTwipsPerPixel; }

}  // namespace velkin::forms
