// The display picture: the default in place of an empty, missing or unreadable picture, the
// brightness, and the letterboxed copy in a buffer.

#include "vavoviruv/grid_view/preview_picture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/vavoviruv/grid_view/grid_fixture.h"

namespace modGraphics {
namespace {

using vavoviruv::testing::Px;
using velkin::gdi::Surface;

class DisplayPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("velkin_picture_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A uniform PNG of w x h pixels.
  std::filesystem::path Png(const std::string& name, int w, int h, uint32_t argb) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(argb);
    const auto path = dir_ / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
  }
  std::filesystem::path DefaultPath() const { return DefaultPicturePath(dir_); }

  std::filesystem::path dir_;
};

TEST_F(DisplayPictureTest, FallsBackOnTheDefaultPicture) {
  Png("default.jpg", 30, 20, 0xFF00FF00);  // a PNG under the default's name reads all the same
  const auto own = Png("house.png", 40, 10, 0xFFFF0000);
  const auto corrupt = dir_ / "corrupt.jpg";
  std::ofstream(corrupt) << "not a picture at all";
  struct Case {
    const char* what;
    std::string picture;
    std::string expected_picture;  // File.Picture afterwards
    int width;                     // of the picture loaded
    std::vector<std::string> message_starts;
  } cases[] = {
      {"its own picture", own.string(), own.string(), 40, {}},
      {"none: the default, silently", "", DefaultPath().string(), 30, {}},
      {"missing: the default with the message", (dir_ / "gone.jpg").string(),
       DefaultPath().string(), 30, {kPictureMissingMessage}},
      {"corrupt: the error message and the default; the name stays", corrupt.string(),
       corrupt.string(), 30,
       {"An error has occurred while loading the picture for this sequence.  Debugging "
        "information follows: ReloadPicture Err=481 "}},
  };
  for (const Case& c : cases) {
    VelkinData3::File file;
    file.Picture = c.picture;
    const DisplayPicture loaded = LoadDisplayPicture(file, DefaultPath());
    EXPECT_EQ(file.Picture, c.expected_picture) << c.what;
    ASSERT_TRUE(loaded.picture) << c.what;
    EXPECT_EQ(loaded.picture->Width(), c.width) << c.what;
    ASSERT_EQ(loaded.messages.size(), c.message_starts.size()) << c.what;
    for (size_t i = 0; i < c.message_starts.size(); ++i) {
      EXPECT_EQ(loaded.messages[i].rfind(c.message_starts[i], 0), 0u)
          << c.what << ": " << loaded.messages[i];
    }
  }
  VelkinData3::File file;
  file.Picture = corrupt.string();
  EXPECT_NE(LoadDisplayPicture(file, DefaultPath()).messages[0].find(" Loc=3 Loading Picture"),
            std::string::npos);
}

TEST_F(DisplayPictureTest, WithoutADefaultPictureTheBackgroundIsBlack) {
  VelkinData3::File file;
  file.Picture = (dir_ / "gone.jpg").string();
  const DisplayPicture loaded = LoadDisplayPicture(file, DefaultPath());
  ASSERT_TRUE(loaded.picture);
  EXPECT_GT(loaded.picture->Width(), 0);
  EXPECT_EQ(loaded.picture->image().pixel(5, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(loaded.messages.size(), 2u) << "the missing picture, then the default unreadable";
}

TEST_F(DisplayPictureTest, BrightnessScalesEveryByte) {
  struct Case {
    int brightness;
    uint32_t in, out;
  } cases[] = {
      {100, 0xFFFF0380, 0xFFFF0380},
      {50, 0xFFFF0380, 0xFF800240},  // 255 -> 128 and 3 -> 2: halves go to even
      {200, 0xFF400310, 0xFF800620},
  };
  for (const Case& c : cases) {
    const auto path = Png("p.png", 4, 4, c.in);
    VelkinData3::File file;
    file.Picture = path.string();
    file.ImageBrightness = c.brightness;
    const DisplayPicture loaded = LoadDisplayPicture(file, DefaultPath());
    EXPECT_EQ(loaded.picture->image().pixel(2, 2), c.out) << c.brightness;
  }
}

TEST(FitPreviewPicture, LetterboxesOnePixelIn) {
  auto wide = velkin::gdi::Picture::FromImage(QImage(200, 100, QImage::Format_RGB32));
  wide->image().fill(0xFFFFFFFF);
  Surface buffer(100, 100);
  buffer.Line(0, 0, 1000, 1000, 0x00FF00);  // an old picture is cleared away
  const PreviewTransform t = FitPreviewPicture(*wide, buffer);
  EXPECT_EQ(t, PreviewAspectTransform(2, 1));
  // Rows 25 to 74 as placed, one pixel in: 26 to 75. The source's last column and row lie past
  // the picture and read black, so the band's last row and column are dark or dimmed.
  for (int x : {1, 50, 98}) {
    EXPECT_EQ(Px(buffer, x, 25), 0) << x;
    EXPECT_EQ(Px(buffer, x, 26), 0xFFFFFF) << x;
    EXPECT_EQ(Px(buffer, x, 73), 0xFFFFFF) << x;
    EXPECT_NE(Px(buffer, x, 75), 0xFFFFFF) << x;
    EXPECT_EQ(Px(buffer, x, 76), 0) << x;
  }
  EXPECT_EQ(Px(buffer, 0, 50), 0) << "the first column is left black";
  EXPECT_EQ(Px(buffer, 50, 5), 0);
  EXPECT_EQ(Px(buffer, 50, 95), 0);
}

}  // namespace
}  // namespace modGraphics
