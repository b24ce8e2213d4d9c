/*
 * Turns image files and raw DIB bytes into opaque 32-bit pictures and reports their size in pixels
 * or HIMETRIC units. Files are read whole into memory and decoded from there, so file errors and
 * decoding errors both surface as VelkinError with LoadPicture as source. Each route to a Picture
 * ends in its constructor, where transparency is flattened and the pixel format is fixed.
 */
#include "platform/gdi/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/app/file_io.h"
#include "platform/base/vb_math.h"
#include "platform/gdi/dib.h"

namespace velkin::gdi {

namespace {
// An inch is 2540 HIMETRIC units and 96 pixels, so 96 pixels give 2540 and 100 pixels give
// 2645.83, rounded to 2646.
constexpr double kHimetricPerPixel = 2540.0 / 96.0;

QImage Opaque(QImage image) {
  if (image.isNull()) return image;
  if (image.hasAlphaChannel()) {
    // Transparent parts show black, as an opaque bitmap of the picture would.
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(0xFF000000u);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < src.height(); ++y) {
      const auto* in = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
      auto* o = reinterpret_cast<uint32_t*>(out.scanLine(y));
      // Premultiplied colours are already scaled by alpha, so setting the top byte equals blending
      // over black: half-transparent white 0x80808080 becomes 0xFF808080.
      for (int x = 0; x < src.width(); ++x) o[x] = in[x] | 0xFF000000u;
    }
    return out;
  }
  // Surface copies picture rows as 32-bit words, so other opaque formats must be converted here.
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  return image;
}

QByteArray ReadAll(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = app::ReadFileBytes(path);
  } catch (const VelkinError& e) {
    // Keeps the number and description of the file error but names LoadPicture as its source.
    throw VelkinError(e.number(), "LoadPicture", e.description());
  }
  // This constructor copies the bytes, so the result outlives the local vector.
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}
}  // namespace

Picture::Picture(QImage image) : image_(Opaque(std::move(image))) {}

PicturePtr Picture::FromDib(int32_t width, int32_t height, std::span<const uint8_t> dib) {
  if (width <= 0 || height <= 0) {
    throw VelkinError(err::kInvalidCall, "Picture", "Invalid picture size");
  }
  QImage image(width, height, QImage::Format_RGB32);
  // QImage signals a failed allocation by being null, not by throwing.
  if (image.isNull()) throw VelkinError(err::kOutOfMemory, "Picture", "Out of memory");
  DibToImage(dib, image);
  return FromImage(std::move(image));
}

int32_t Picture::HimetricWidth() const { return vb::CLng(Width() * kHimetricPerPixel); }
int32_t Picture::HimetricHeight() const { return vb::CLng(Height() * kHimetricPerPixel); }

std::vector<uint8_t> Picture::ToDib() const { return ImageToDib(image_); }

PicturePtr LoadPicture(const std::filesystem::path& path) {
  QByteArray data = ReadAll(path);
  // The buffer reads straight from `data`, which must therefore live as long as the reader.
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // No format is given, so Qt picks the decoder from the content and the file's extension plays no
  // part.
  QImageReader reader(&buffer);
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    throw VelkinError(
        err::kInvalidPicture, "LoadPicture",
        "Invalid picture: " + path.string() + " (" + reader.errorString().toStdString() + ")");
  }
  return Picture::FromImage(std::move(image));
}

QSize PictureFileSize(const std::filesystem::path& path) {
  QByteArray data = ReadAll(path);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QSize size = reader.size();
  // Some decoders cannot tell the size from the header; the image is then decoded in full to
  // measure it.
  if (!size.isValid()) {
    QImage image;
    if (reader.read(&image)) size = image.size();
  }
  // A size of 0 by 0 still counts as valid in Qt, hence the extra test for empty.
  if (!size.isValid() || size.isEmpty()) {
    throw VelkinError(err::kInvalidPicture, "LoadPicture", "Invalid picture: " + path.string());
  }
  return size;
}

}  // namespace velkin::gdi
