#include "platform/gdi/dib.h"

#include "platform/base/velkin_error.h"

namespace velkin::gdi {

std::vector<uint8_t> ImageToDib(const QImage& image) {
  const int w = image.width();
  const int h = image.height();
  std::vector<uint8_t> dib(static_cast<size_t>(w) * h * 4);
  uint8_t* out = dib.data();
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      *out++ = static_cast<uint8_t>(p);
      *out++ = static_cast<uint8_t>(p >> 8);
      *out++ = static_cast<uint8_t>(p >> 16);
      *out++ = 0;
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
  for (int y = h - 1; y >= 0; --y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x, in += 4) {
      row[x] = 0xFF000000u | (static_cast<uint32_t>(in[2]) << 16) |
               (static_cast<uint32_t>(in[1]) << 8) | in[0];
    }
  }
}

}  // namespace velkin::gdi
