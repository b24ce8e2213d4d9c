/*
 * Checks LoadPicture and PictureFileSize on files placed in fresh directories. Good files in four
 * formats must agree on size and come out in one pixel format; a missing file and three kinds of
 * bad content must each raise a VelkinError with the right number.
 */
#include "platform/gdi/picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "tests/support/temp_home.h"

namespace velkin::gdi {
namespace {

TEST(LoadPicture, ReadsTheCommonFormats) {
  const auto dir = test::FreshDir("pictures");
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(QColor(200, 100, 50));
  // Qt writes no GIF, so that one is a small fixture of the same size and colour.
  std::filesystem::copy_file(std::filesystem::path(VELKIN_TEST_FIXTURES) / "p.gif", dir / "p.gif");
  for (const char* ext : {"bmp", "png", "jpg", "gif"}) {
    SCOPED_TRACE(ext);
    const auto path = dir / (std::string("p.") + ext);
    if (std::string(ext) != "gif") {
      ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
    }
    const auto picture = LoadPicture(path);
    EXPECT_EQ(picture->Width(), 7);
    EXPECT_EQ(picture->Height(), 5);
    EXPECT_EQ(PictureFileSize(path), QSize(7, 5));
    EXPECT_EQ(picture->image().format(), QImage::Format_RGB32);
  }
  // The JPEG is left out because its compression is lossy and may shift the colour slightly.
  for (const char* name : {"p.bmp", "p.png", "p.gif"}) {
    EXPECT_EQ(LoadPicture(dir / name)->image().pixel(3, 2), qRgb(200, 100, 50)) << name;
  }
  const auto bmp = LoadPicture(dir / "p.bmp");
  // 7 x 2540 / 96 is 185.2, which becomes 185.
  EXPECT_EQ(bmp->HimetricWidth(), 185);  // 7 px at 2540/96
}

TEST(LoadPicture, UnreadableFilesAreErrorsForTheCaller) {
  const auto dir = test::FreshDir("bad_pictures");
  try {
    LoadPicture(dir / "missing.jpg");
    FAIL();
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  // Garbage, an empty file and a truncated PNG are each an invalid picture, never a crash.
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(QString::fromStdString((dir / "whole.png").string()));
  std::ifstream whole(dir / "whole.png", std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(whole)), {});
  // Forty bytes cover a PNG's 8-byte signature and 25-byte header chunk, so the truncated file
  // still states its size; PictureFileSize must refuse it all the same.
  const std::pair<const char*, std::string> cases[] = {
      {"garbage.jpg", "not a picture at all"},
      {"empty.bmp", ""},
      {"truncated.png", png.substr(0, 40)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is loaded.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    try {
      LoadPicture(dir / name);
      FAIL();
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), err::kInvalidPicture);
    }
    EXPECT_THROW(PictureFileSize(dir / name), VelkinError);
  }
}

}  // namespace
}  // namespace velkin::gdi
