/*
 * Loads the picture that a sequence's lights are laid out on and fits it into a buffer.
 * LoadDisplayPicture falls back from the named file to the default picture and then to a black
 * image, collecting messages for the caller to show instead of letting load errors out.
 * FitPreviewPicture letterboxes a loaded picture into a surface and returns the transform that
 * describes its place there.
 */
#include "vavoviruv/grid_view/preview_picture.h"

#include <QImage>
#include <cmath>
#include <system_error>

#include "platform/base/velkin_error.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace modGraphics {

namespace {

// The size of the black stand-in when not even the default picture reads.
constexpr int32_t kBlackWidth = 640;
constexpr int32_t kBlackHeight = 480;

// Halves go to the even neighbour in the default rounding mode, so 0.5 gives 0 and 1.5 gives 2.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

std::string ErrorMessage(int32_t number, const std::string& description, const char* location) {
  return "An error has occurred while loading the picture for this sequence.  Debugging "
         "information follows: ReloadPicture Err=" +
         std::to_string(number) + " " + description + " Loc=" + location;
}

// The error_code form reports trouble with the path as false instead of throwing; a folder counts
// as missing too.
bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::filesystem::path DefaultPicturePath(const std::filesystem::path& program_folder) {
  return program_folder / "default.jpg";
}

DisplayPicture LoadDisplayPicture(VelkinData3::File& file,
                                  const std::filesystem::path& default_path) {
  DisplayPicture out;
  const char* location = "1 Verifying that picture exists";
  // Filled in before the check below, so a sequence without a picture gets the message only when
  // the default file is missing as well.
  if (file.Picture.empty()) file.Picture = default_path.string();
  if (!FileExists(file.Picture)) {
    file.Picture = default_path.string();
    location = "2 Using default picture";
    out.messages.emplace_back(kPictureMissingMessage);
  }
  // Turns a null or empty picture into an exception, so the code below has one kind of failure to
  // handle.
  const auto load = [](const std::filesystem::path& path) -> velkin::gdi::PicturePtr {
    auto picture = velkin::gdi::LoadPicture(path);
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) {
      throw velkin::VelkinError(velkin::err::kInvalidPicture, "LoadPicture", "Invalid picture");
    }
    return picture;
  };
  location = "3 Loading Picture";
  try {
    out.picture = load(file.Picture);
  } catch (const velkin::VelkinError& e) {
    out.messages.push_back(ErrorMessage(e.number(), e.description(), location));
  } catch (const std::exception& e) {
    // Other exceptions carry no error number, so they are reported under the one for an invalid
    // picture.
    out.messages.push_back(ErrorMessage(velkin::err::kInvalidPicture, e.what(), location));
  }
  // Skipped when the file that just failed is the default itself; a second try would gain nothing.
  if (!out.picture && std::filesystem::path(file.Picture) != default_path) {
    try {
      out.picture = load(default_path);
    } catch (const std::exception&) {
      // The black picture below; one box per load is enough.
    }
  }
  if (!out.picture) {
    QImage black(kBlackWidth, kBlackHeight, QImage::Format_RGB32);
    black.fill(0xFF000000);
    out.picture = velkin::gdi::Picture::FromImage(std::move(black));
  } else if (file.ImageBrightness != 100) {
    // Percent to factor: 80 gives 0.8. The black image never reaches this branch.
    AdjustImageBrightness(*out.picture, static_cast<float>(file.ImageBrightness) / 100.0f);
  }
  return out;
}

PreviewTransform FitPreviewPicture(const velkin::gdi::Picture& picture,
                                   velkin::gdi::Surface& buffer) {
  const int32_t wb = buffer.PixelWidth(), hb = buffer.PixelHeight();
  const int32_t wp = picture.Width(), hp = picture.Height();
  // Done before the size check, so the buffer comes out black even when there is nothing to fit.
  buffer.set_BackColor(0);
  buffer.Cls();
  if (wb <= 0 || hb <= 0 || wp <= 0 || hp <= 0) return {};
  const PreviewTransform t = PreviewAspectTransform(static_cast<double>(wp) / hp,
                                                    static_cast<double>(wb) / hb);
  // A 200 x 100 picture in a 400 x 300 buffer gets left 1, top 51, width 400 and height 200. The
  // returned transform does not include the added pixel.
  const int32_t left = Nearest(wb * t.OffsetX + 1), top = Nearest(hb * t.OffsetY + 1);
  const int32_t width = Nearest(wb * t.ScaleX), height = Nearest(hb * t.ScaleY);
  // The source rectangle starts at pixel (1, 1): what it reaches past the picture is black.
  QImage source(wp, hp, QImage::Format_RGB32);
  // The copy below covers only wp - 1 by hp - 1 pixels, so the last column and row keep this
  // black.
  source.fill(0xFF000000);
  velkin::gdi::BitBlt(source, 0, 0, wp - 1, hp - 1, picture.image(), 1, 1, velkin::gdi::kSrcCopy);
  velkin::gdi::StretchBlt(buffer.image(), left, top, width, height, source, 0, 0, wp, hp,
                          velkin::gdi::kSrcCopy, velkin::gdi::kHalftone);
  return t;
}

}  // namespace modGraphics
