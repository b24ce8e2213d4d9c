#include "vavoviruv/editing/audio_strip_mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vavoviruv/editing/editing_fakes.h"

namespace vavoviruv {
namespace {

class FakeVideo : public VideoFrames {
 public:
  std::vector<double> shown;
  void ShowVideoFrameAt(double seconds) override { shown.push_back(seconds); }
};

// The strip's drawing: 1000 x 65 pixels of black, in twips.
class FakeStrip : public AudioStripHost {
 public:
  FakeStrip() {
    drawing.set_BackColor(0);
    drawing.Cls();
  }
  std::string media = "show.avi";
  bool preview = true;
  bool running = false;
  bool video_mounted = true;
  int readouts_armed = 0;
  bool crosshair = false;
  TwipsPoint pointer{3000, 600, true};
  FakeVideo video;
  velkin::gdi::Surface drawing{1000, 65};

  std::string MediaFile() override { return media; }
  bool PreviewFromTimeline() override { return preview; }
  VideoFrames* Video() override { return video_mounted ? &video : nullptr; }
  bool MediaRunning() override { return running; }
  void ArmNoteReadout() override { ++readouts_armed; }
  velkin::gdi::Surface* StripDrawing() override { return &drawing; }
  TwipsPoint StripPointer() override { return pointer; }
  void SetStripCrosshair() override { crosshair = true; }
  int32_t TwipsPerPixelY() override { return 15; }
  int32_t NotesUbound() override { return 40; }
  std::string NoteName(int32_t index) override { return "N" + std::to_string(index); }

  // White pixels in the rectangle of pixels [x0, x1) x [y0, y1).
  int WhiteIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (drawing.image().pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return n;
  }
};

// A strip of 15000 x 975 twips over 705600 samples from 0.
class StripTest : public ::testing::Test {
 protected:
  StripTest() { s.ViewSpan = 705600; }
  EditorState s;
  testing::FakeEditor f;
  FakeStrip z;
  AudioStripMouse strip{s, {f, f, f, z}};
};

TEST_F(StripTest, ClickSetsTheMarkerAndDragChoosesARange) {
  strip.MouseDown(1, 7500, 500, 15000, 975);
  strip.MouseUp(1);
  EXPECT_EQ(s.PlayStartMarker, 352800);
  EXPECT_FALSE(s.PlayRange.Active);

  // Press at 100000, drag to 80000 then 90000: the range runs from the earlier to the later.
  const auto x_of = [](double sample) { return sample / 705600 * 15000; };
  s.GridSelection.Active = true;
  strip.MouseDown(1, x_of(100000), 500, 15000, 975);
  EXPECT_FALSE(s.GridSelection.Active);
  strip.MouseMove(1, x_of(80000), 15000);
  strip.MouseMove(1, x_of(90000), 15000);
  strip.MouseUp(1);
  EXPECT_TRUE(s.PlayRange.Active);
  EXPECT_EQ(s.PlayRange.StartSample, 90000);
  EXPECT_EQ(s.PlayRange.EndSample, 100000);
  EXPECT_EQ(s.PlayStartMarker, 0);

  strip.MouseDown(2, 100, 500, 15000, 975);
  EXPECT_FALSE(s.PlayRange.Active);
  EXPECT_EQ(s.PlayStartMarker, 0);
}

TEST_F(StripTest, OptionsAreaOnlyWhileStoppedAndTheNextDragStillWorks) {
  s.PlayState = 1;
  strip.MouseDown(1, 14000, 500, 15000, 975);
  EXPECT_FALSE(f.Logged("AudioView"));
  EXPECT_EQ(s.PlayStartMarker, strip.SampleAt(14000, 15000)) << "a plain press while playing";

  s.PlayState = 0;
  strip.MouseDown(1, 14000, 500, 15000, 975);
  EXPECT_TRUE(f.Logged("AudioView"));
  strip.MouseUp(1);
  strip.MouseDown(1, 1000, 500, 15000, 975);
  strip.MouseMove(1, 3000, 15000);
  EXPECT_TRUE(s.PlayRange.Active) << "the drag after the options dialog is not swallowed";
}

TEST_F(StripTest, ThePointerScrubsAVideoOnlyWhenTheSettingAllowsIt) {
  const struct {
    const char* media;
    bool preview, mounted;
    bool shown;
  } cases[] = {
      {"C:/shows/yard.AVI", true, true, true},  {"yard.mpg", true, true, true},
      {"yard.wmv", true, true, true},           {"song.wav", true, true, false},
      {"song.mp3", true, true, false},          {"yard.avi", false, true, false},
      {"yard.avi", true, false, false},  // no video window yet: nothing to show, no failure
      {"vi", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media);
    z.media = c.media;
    z.preview = c.preview;
    z.video_mounted = c.mounted;
    z.video.shown.clear();
    s.ViewStart = 88200;
    strip.MouseMove(0, 7500, 15000);  // the middle of the view: sample 441000
    strip.MouseDown(1, 0, 500, 15000, 975);
    strip.MouseUp(1);
    if (c.shown) {
      EXPECT_EQ(z.video.shown, (std::vector<double>{5.0, 1.0}));
    } else {
      EXPECT_TRUE(z.video.shown.empty());
    }
  }
}

TEST_F(StripTest, MovingArmsTheNoteReadoutOnlyOverAStillSpectrogram) {
  const struct {
    int32_t mode, button, tool;
    bool running;
    int armed;
  } cases[] = {
      {1, 0, 33, false, 1},  {0, 0, 33, false, 0}, {2, 0, 33, false, 0},
      {1, 0, 14, false, 0},  {1, 0, 33, true, 0},  {1, 1, 33, false, 0},
  };
  for (const auto& c : cases) {
    z.readouts_armed = 0;
    s.AudioDisplayMode = c.mode;
    s.CurrentTool = c.tool;
    z.running = c.running;
    strip.MouseMove(c.button, 100, 15000);
    EXPECT_EQ(z.readouts_armed, c.armed) << c.mode << " " << c.button << " " << c.tool;
  }
  // The middle button toggles the overlay line in spectrogram mode and shows it at once.
  z.readouts_armed = 0;
  s.AudioDisplayMode = 1;
  strip.MouseDown(4, 100, 500, 15000, 975);
  EXPECT_TRUE(s.NoteOverlay);
  EXPECT_EQ(z.readouts_armed, 1);
  s.AudioDisplayMode = 0;
  strip.MouseDown(4, 100, 500, 15000, 975);
  EXPECT_TRUE(s.NoteOverlay);
}

TEST_F(StripTest, TheNoteIndexFollowsThePixelRowWithinTheNotes) {
  // 40 notes: the highest on the seventh pixel row, the lowest 40 rows further down.
  const struct {
    int32_t y;
    int32_t index;
  } cases[] = {{0, -1}, {89, -1}, {90, 40}, {104, 40}, {105, 39}, {690, 0}, {704, 0}, {705, -1}};
  for (const auto& c : cases) EXPECT_EQ(strip.NoteIndexAt(c.y), c.index) << c.y;
}

TEST_F(StripTest, TheReadoutPrintsTheNoteBesideThePointerAndTheOverlayLine) {
  z.pointer = {3000, 600, true};  // pixel row 40: note 40 - 40 + 6 = 6
  strip.tmrUpdateNoteData_Timer();
  EXPECT_TRUE(f.Logged("RefreshGrid -1"));
  EXPECT_TRUE(z.crosshair);
  // The text starts 150 twips right of the pointer and 300 above it: pixels (210, 20).
  EXPECT_GT(z.WhiteIn(210, 20, 260, 40), 0);
  EXPECT_EQ(z.WhiteIn(0, 0, 200, 65), 0) << "nothing left of the text";
  EXPECT_EQ(z.WhiteIn(0, 40, 1000, 41), 0) << "no line without the overlay";

  // The overlay: a dotted line from 100 twips to 1600 short of the right edge.
  z.drawing.Cls();
  s.NoteOverlay = true;
  strip.tmrUpdateNoteData_Timer();
  const int on_line = z.WhiteIn(0, 40, 1000, 41);
  EXPECT_GT(on_line, 100);
  EXPECT_LT(on_line, 893 - 7) << "dotted, not solid";
  EXPECT_EQ(z.WhiteIn(0, 40, 6, 41), 0);
  EXPECT_EQ(z.WhiteIn(895, 40, 1000, 41), 0);
  EXPECT_EQ(z.drawing.DrawMode(), velkin::gdi::kDrawModeCopy);
  EXPECT_EQ(z.drawing.DrawStyle(), velkin::gdi::kDrawStyleSolid);

  // Near the top the text goes at the pointer's height; outside the notes nothing is printed.
  z.drawing.Cls();
  s.NoteOverlay = false;
  z.pointer = {3000, 150, true};
  strip.tmrUpdateNoteData_Timer();
  EXPECT_GT(z.WhiteIn(210, 10, 260, 30), 0);
  for (int32_t y : {30, 900}) {
    z.drawing.Cls();
    z.pointer = {3000, y, true};
    strip.tmrUpdateNoteData_Timer();
    EXPECT_EQ(z.WhiteIn(0, 0, 1000, 65), 0) << y;
  }
  // While a play range is chosen the readout stays off.
  f.log.clear();
  s.PlayRange.Active = true;
  z.pointer = {3000, 600, true};
  strip.tmrUpdateNoteData_Timer();
  EXPECT_EQ(f.Count("RefreshGrid -1"), 0);
  EXPECT_EQ(z.WhiteIn(0, 0, 1000, 65), 0);
}

}  // namespace
}  // namespace vavoviruv
