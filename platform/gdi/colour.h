#pragma once

// Colours in system code are 0x00BBGGRR; QImage pixels are 0xFFRRGGBB. The swap happens here.

#include <QtGui/qrgb.h>

#include <cstdint>

namespace velkin::gdi {

// A colour value as callers pass it: 0x00BBGGRR, or a system colour 0x800000nn.
// Returns the plain 0x00BBGGRR colour it stands for.
int32_t ResolveColour(int32_t colour);

// 0x00BBGGRR (after ResolveColour) to an opaque QImage pixel, and back.
inline uint32_t ToPixel(int32_t bgr) {
  const auto c = static_cast<uint32_t>(bgr);
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline int32_t FromPixel(uint32_t pixel) {
  return static_cast<int32_t>(((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) |
                              ((pixel >> 16) & 0xFFu));
}

inline int32_t RGB(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }

}  // namespace velkin::gdi
