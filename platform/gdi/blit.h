#pragma once

// Block transfers between surfaces and pictures, in pixels.

#include <QImage>
#include <cstdint>

#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"

namespace velkin::gdi {

// Raster operations of block transfers (the usual ternary codes).
inline constexpr uint32_t kSrcCopy = 0x00CC0020;
inline constexpr uint32_t kSrcPaint = 0x00EE0086;  // OR
inline constexpr uint32_t kSrcAnd = 0x008800C6;
inline constexpr uint32_t kSrcInvert = 0x00660046;  // XOR
inline constexpr uint32_t kNotSrcCopy = 0x00330008;
inline constexpr uint32_t kMergePaint = 0x00BB0226;  // NOT source OR destination
inline constexpr uint32_t kDstInvert = 0x00550009;
inline constexpr uint32_t kBlackness = 0x00000042;
inline constexpr uint32_t kWhiteness = 0x00FF0062;

// Stretch modes: nearest pixel for black-on-white and colour-on-colour, the lightest of the merged
// pixels for white-on-black, a smooth filter for halftone.
inline constexpr int32_t kBlackOnWhite = 1;
inline constexpr int32_t kWhiteOnBlack = 2;
inline constexpr int32_t kColorOnColor = 3;
inline constexpr int32_t kHalftone = 4;

// Copies the w x h block at (sx, sy) of `src` to (x, y) of `dst` under `rop`. Pixels whose source
// or destination lies outside its image are skipped. `src` may be `dst`; overlapping blocks copy
// as if through a buffer. An unknown raster operation is an invalid-call error.
void BitBlt(QImage& dst, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src, int32_t sx,
            int32_t sy, uint32_t rop);

// Scales the sw x sh block at (sx, sy) of `src` onto the w x h block at (x, y) of `dst`. Sizes of
// opposite sign mirror. Nearest pixel, except: kHalftone averages smoothly, and kWhiteOnBlack
// keeps each channel's maximum of the source pixels merged into a destination pixel.
void StretchBlt(QImage& dst, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop,
                int32_t stretch_mode = kColorOnColor);

inline void BitBlt(Surface& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Surface& src,
                   int32_t sx, int32_t sy, uint32_t rop) {
  BitBlt(dst.image(), x, y, w, h, src.image(), sx, sy, rop);
}
inline void StretchBlt(Surface& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Surface& src,
                       int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop,
                       int32_t stretch_mode = kColorOnColor) {
  StretchBlt(dst.image(), x, y, w, h, src.image(), sx, sy, sw, sh, rop, stretch_mode);
}

}  // namespace velkin::gdi
