#pragma once

// A picture object: a bitmap that surfaces show as their background, that page stores keep, and
// whose pixel bytes can be changed in place.

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/velkin_error.h"

namespace velkin::err {
inline constexpr int32_t kInvalidPicture = 481;
}  // namespace velkin::err

namespace velkin::gdi {

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

class Picture {
 public:
  // Takes the image as opaque 32-bit pixels.
  explicit Picture(QImage image);

  static PicturePtr FromImage(QImage image) { return std::make_shared<Picture>(std::move(image)); }
  // A picture from bottom-up B,G,R,0 rows; throws VelkinError when the bytes do not fit the size.
  static PicturePtr FromDib(int32_t width, int32_t height, std::span<const uint8_t> dib);

  int32_t Width() const { return image_.width(); }
  int32_t Height() const { return image_.height(); }
  // Size in HIMETRIC units (0.01 mm) at 96 pixels per inch, as picture objects report it.
  int32_t HimetricWidth() const;
  int32_t HimetricHeight() const;

  std::vector<uint8_t> ToDib() const;

  const QImage& image() const { return image_; }
  QImage& image() { return image_; }

 private:
  QImage image_;
};

// Loads a BMP, JPEG, GIF, PNG or ICO file. A missing file is error 53, a file that is not a
// readable picture error 481; the caller decides what to show instead.
PicturePtr LoadPicture(const std::filesystem::path& path);

// The pixel size of a picture file without decoding it; throws as LoadPicture.
QSize PictureFileSize(const std::filesystem::path& path);

}  // namespace velkin::gdi
