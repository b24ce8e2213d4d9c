// The visualizer frame: lit colours, channel order, the fitted background and the strobes.

#include "vavoviruv/grid_view/preview_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "data_model/event_command.h"
#include "tests/vavoviruv/grid_view/grid_fixture.h"

namespace modGraphics {
namespace {

using vavoviruv::testing::Px;
using velkin::gdi::Surface;

// One second in the unit of show positions: file length, event times and the sample passed to
// Render are all counted in it.
constexpr int32_t kSecond = 88200;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;

// Built on the first call and then shared by the tests, which only read it.
const modMain::EffectsMap& Effects() {
  static const modMain::EffectsMap map = modMain::EffectsMap::Build(4, 4);
  return map;
}

int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }

// A ten-second show on a 100 x 100 visualizer with a uniform background.
class Show {
 public:
  // The constant random source makes frames repeatable; the strobe tests pass their own.
  explicit Show(int32_t background = 0, modGraphics::UniformRandom random = [] { return 0.5; })
      : frames_(std::move(random)) {
    file_.Length = 10 * kSecond;
    picture_ = velkin::gdi::Picture::FromImage(QImage(50, 50, QImage::Format_RGB32));
    // Colours here keep red in the low byte, but the image wants it in bits 16 to 23, so red and
    // blue change places: Rgb(0, 0, 100) is 0x640000 and fills as 0xFF000064.
    picture_->image().fill(0xFF000000 | ((background & 0xFF) << 16) | (background & 0xFF00) |
                           ((background >> 16) & 0xFF));
    frames_.SetupPreviewBuffers(picture_.get(), background_, animation_, nullptr, 100, 100, {});
  }

  // A channel lit at `value` (a level, or a colour for an RGB channel) for the whole show.
  int32_t Channel(int32_t colour, int32_t value, bool rgb = false) {
    auto& channels = *file_.Channels();
    // Numbers follow the channels already present, so a channel added later gets a higher number.
    // The drawing order test depends on that.
    const int32_t n = channels.GetBounds() + 1;
    const int32_t row = channels.Add(1, 1, n, "C" + std::to_string(n), n);
    channels.SetColor(row, colour);
    if (rgb) channels.SetDeviceType(row, 12);
    auto& events = *file_.Events();
    const int32_t e = events.Add(1, 1, n, 0, true);
    events.SetCommand(e, rgb ? VelkinData3::EventCommand::kRgb : 33);
    // Equal start and end values keep the channel steady, so the sample chosen within the show
    // does not matter.
    events.SetStartIntensity(e, value);
    events.SetEndIntensity(e, value);
    // A second event at the show's end closes the first one. Its level of 240 is the dark end of
    // the scale, where 1 is nearly full, so later samples find the channel unlit.
    const int32_t end = events.Add(1, 1, n, file_.Length, true);
    events.SetCommand(end, 33);
    events.SetStartIntensity(end, 240);
    events.SetEndIntensity(end, 240);
    return n;
  }
  // An object of the channel, in stored units (ten-thousandths of the picture).
  void Object(int32_t channel, int32_t style, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    auto& objects = *file_.DrawObjects();
    const int32_t k = objects.Add(1, 1, channel);
    objects.SetStyle(k, style);
    objects.SetX1(k, x1), objects.SetY1(k, y1), objects.SetX2(k, x2), objects.SetY2(k, y2);
  }
  // A line across the middle row, and a flood light of radius 25 pixels on the middle.
  void Line(int32_t channel) { Object(channel, style::kLine, 0, 5000, 10000, 5000); }
  void Flood(int32_t channel) { Object(channel, style::kFlood, 5000, 5000, 7500, 7500); }

  const Surface& Render(int32_t sample = kSecond) {
    // Tests add channels and events after the constructor has run, so the bookmark is refreshed
    // from them before the frame is rendered.
    file_.Bookmark()->Refresh(*file_.Channels(), *file_.Events());
    frames_.RenderPreviewFrame(sample, file_, Effects(), {}, generating);
    // This is the live surface, not a copy: the next Render changes what an earlier reference
    // shows.
    return animation_;
  }

  bool generating = false;
  PreviewFrames frames_;
  // Both surfaces start at a single pixel and rely on SetupPreviewBuffers to give them the
  // visualizer's size.
  Surface background_{1, 1};
  Surface animation_{1, 1};

 private:
  VelkinData3::File file_;
  velkin::gdi::PicturePtr picture_;
};

TEST(PreviewFrame, LitColourTable) {
  struct Case {
    const char* what;
    bool rgb;
    // The expected flood values are 62 plus a third of the stroke's value, rounded down: 239 gives
    // 62 + 79 = 141 and 255 gives 62 + 85 = 147. For a level channel, components missing from its
    // colour stay 0; for an RGB channel they still get the 62.
    int32_t style, colour, value, expected;
  } cases[] = {
      {"level 1, a stroke", false, style::kLine, kRed, 1, Rgb(239, 0, 0)},
      {"level 1, a flood", false, style::kFlood, kRed, 1, Rgb(141, 0, 0)},
      {"level 239, a flood keeps its glow", false, style::kFlood, 0xFFFFFF, 239,
       Rgb(62, 62, 62)},
      {"RGB red, a stroke", true, style::kMiniLights, 0, kRed, kRed},
      {"RGB red, a flood", true, style::kFlood, 0, kRed, Rgb(147, 62, 62)},
      {"RGB white, a flood", true, style::kFlood, 0, 0xFFFFFF, Rgb(147, 147, 147)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LitColour(c.rgb, c.style, c.colour, c.value), c.expected) << c.what;
  }
}

TEST(PreviewFrame, LitChannelsDrawInTheirColourAndDarkOnesNotAtAll) {
  struct Case {
    const char* what;
    bool rgb, flood;
    int32_t value, expected;
  } cases[] = {
      {"level 1 stroke", false, false, 1, Rgb(239, 0, 0)},
      {"level 1 flood", false, true, 1, Rgb(141, 0, 0)},
      {"level 240 draws nothing", false, false, 240, 0},
      {"level 240 flood draws nothing", false, true, 240, 0},
      {"RGB red stroke", true, false, kRed, kRed},
      {"RGB red flood", true, true, kRed, Rgb(147, 62, 62)},
      {"RGB dark draws nothing", true, true, 0, 0},
  };
  for (const Case& c : cases) {
    // A new show per case keeps the objects and events of one case out of the next.
    Show show;
    const int32_t ch = show.Channel(kRed, c.value, c.rgb);
    c.flood ? show.Flood(ch) : show.Line(ch);
    // The line and the flood both cover the middle pixel, so one probe serves both shapes. Dark is
    // level 240 for a plain channel but colour 0 for an RGB one.
    EXPECT_EQ(Px(show.Render(), 50, 50), c.expected) << c.what;
    EXPECT_EQ(Px(show.Render(), 2, 2), 0) << c.what << ": away from the object";
  }
}

TEST(PreviewFrame, LaterChannelsWinStrokesAndFloodsAdd) {
  Show strokes;
  strokes.Line(strokes.Channel(0, kRed, true));
  strokes.Line(strokes.Channel(0, kGreen, true));
  EXPECT_EQ(Px(strokes.Render(), 50, 50), kGreen);

  Show floods;
  floods.Flood(floods.Channel(kRed, 1));
  floods.Flood(floods.Channel(kGreen, 1));
  // Each light brings 141 in its own component, and adding them leaves both in place, where a
  // stroke would have replaced the one below.
  EXPECT_EQ(Px(floods.Render(), 50, 50), Rgb(141, 141, 0));

  // A flood adds onto the picture behind it.
  Show on_blue(Rgb(0, 0, 100));
  on_blue.Flood(on_blue.Channel(kRed, 1));
  EXPECT_EQ(Px(on_blue.Render(), 50, 50), Rgb(141, 0, 100));
}

TEST(PreviewFrame, BackgroundFillsTheSurfaceAndFramesStartFromIt) {
  const int32_t grey = Rgb(90, 90, 90);
  Show show(grey);
  const int32_t ch = show.Channel(kRed, 1);
  show.Line(ch);
  // Identity placement: the background covers every pixel, corners included.
  for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 20}}) {
    EXPECT_EQ(Px(show.background_, x, y), grey) << x << "," << y;
  }
  EXPECT_EQ(Px(show.Render(), 50, 50), Rgb(239, 0, 0));
  // The next frame starts from the background again: the channel is dark after the show's end.
  EXPECT_EQ(Px(show.Render(11 * kSecond), 50, 50), grey);
  // Comparing whole images shows that no pixel of the earlier red line survives, not just the one
  // probed.
  EXPECT_EQ(show.animation_.image(), show.background_.image());
  EXPECT_EQ(show.animation_.PixelWidth(), 100);
}

TEST(PreviewFrame, BackgroundIsLetterboxedByTheVisualizerPlacement) {
  PreviewFrames frames;
  auto picture = velkin::gdi::Picture::FromImage(QImage(40, 20, QImage::Format_RGB32));
  picture->image().fill(0xFFFFFFFF);
  Surface background(1, 1), animation(1, 1);
  // The picture's aspect is 2 and the box's is 1, so it takes half of the 80 rows after a band of
  // a quarter: rows 20 to 59.
  frames.SetupPreviewBuffers(picture.get(), background, animation, nullptr, 80, 80,
                             PreviewAspectTransform(2, 1));
  EXPECT_EQ(Px(background, 40, 19), 0);
  EXPECT_EQ(Px(background, 40, 20), 0xFFFFFF);
  EXPECT_EQ(Px(background, 40, 59), 0xFFFFFF);
  EXPECT_EQ(Px(background, 40, 60), 0);
}

TEST(PreviewFrame, StrobesFlashAboutOneFrameInFifteen) {
  // The fixed seed makes the count of lit frames the same on each run with a given library. The
  // engine is captured by reference, so it is declared before the show that uses it.
  std::mt19937 engine(1234);
  Show show(0, [&] { return std::uniform_real_distribution<double>(0, 1)(engine); });
  const int32_t ch = show.Channel(kRed, 1);
  show.Object(ch, style::kCurtainStrobe, 0, 0, 10000, 10000);
  constexpr int kFrames = 3000;
  int lit = 0;
  for (int i = 0; i < kFrames; ++i) {
    // A frame counts as lit when it differs from the background at all. Samples advance by one
    // unit, so all 3000 frames stay well inside the show.
    lit += show.Render(kSecond + i).image() != show.background_.image();
  }
  // About 200 lit frames are expected, and the tolerance allows 45 either way.
  EXPECT_NEAR(static_cast<double>(lit) / kFrames, 1.0 / 15, 0.015);
}

TEST(PreviewFrame, AFailingFrameLeavesTheFlagClear) {
  // The strobe is what asks for a random number, so the exception starts in the middle of drawing
  // and must reach the caller with the flag already cleared.
  Show show(0, []() -> double { throw std::runtime_error("no randomness"); });
  const int32_t ch = show.Channel(kRed, 1);
  show.Object(ch, style::kCurtainStrobe, 0, 0, 10000, 10000);
  EXPECT_THROW(show.Render(), std::runtime_error);
  EXPECT_FALSE(show.generating);

  // Before any set-up a frame does nothing, and still clears the flag.
  PreviewFrames idle;
  VelkinData3::File file;
  // Starting from true makes the clearing visible even though nothing is drawn.
  bool generating = true;
  idle.RenderPreviewFrame(0, file, Effects(), {}, generating);
  EXPECT_FALSE(generating);
}

}  // namespace
}  // namespace modGraphics
