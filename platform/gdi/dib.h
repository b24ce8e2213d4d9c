#pragma once

// Pixel rows as a 32-bit bottom-up DIB holds them: the bottom row first, each pixel blue, green,
// red and a fourth byte of 0, no padding. Stored pages and cache files keep exactly this layout.

#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

namespace velkin::gdi {

// The image's pixels as DIB bytes (width * height * 4).
std::vector<uint8_t> ImageToDib(const QImage& image);

// Writes DIB bytes into an RGB32 image of the same size. Throws VelkinError when `dib` does not
// hold exactly width * height * 4 bytes; the fourth byte of each pixel is ignored.
void DibToImage(std::span<const uint8_t> dib, QImage& image);

}  // namespace velkin::gdi
