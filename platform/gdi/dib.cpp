#include "platform/gdi/dib.h"

#include <bit>
#include <cstring>

#include "platform/base/velkin_error.h"

namespace velkin::gdi {

// An RGB32 pixel is 0xFFRRGGBB; held little-endian its bytes are the DIB's B, G, R and a fourth
// byte, so a pixel converts as one masked 32-bit word and whole rows vectorise.
static_assert(std::endian::native == std::endian::little);

std::vector<uint8_t> ImageToDib(const QImage& image) {
  const int w = image.width();
  const int h = image.height();
  std::vector<uint8_t> dib(static_cast<size_t>(w) * h * 4);
  uint8_t* out = dib.data();
  for (int y = h - 1; y >= 0; --y, out += static_cast<size_t>(w) * 4) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x] & 0x00FFFFFFu;
      std::memcpy(out + static_cast<size_t>(x) * 4, &p, 4);
    }
  }
  return dib;
}

void DibToImage(std::span<const uint8_t> dib, QImage& image) {
  const int w = image.width();
  const int h = image.height();
  if (dib.size() != static_cast<size_t>(w) * h * 4) {
    throw VelkinError(err::kInvalidCall, "SetDIBits", "Pixel data does not match the picture size");
  }
  const uint8_t* in = dib.data();
  for (int y = h - 1; y >= 0; --y, in += static_cast<size_t>(w) * 4) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, in + static_cast<size_t>(x) * 4, 4);
      row[x] = 0xFF000000u | p;
    }
  }
}

}  // namespace velkin::gdi
