#include "vavoviruv/playback/preview_display.h"

#include <gtest/gtest.h>

#include "platform/gdi/surface.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"

namespace {

using namespace modPlayback;
using velkin::gdi::Surface;
constexpr int32_t kTpp = velkin::gdi::kTwipsPerPixel;

// Real surfaces, recorded page turns and frames.
struct Surfaces : PreviewSurfaces {
  Surfaces() : display(200, 100), audio(200, 40), buffer(60, 20) {
    display.set_BackColor(0x203040);
    display.Cls();
    audio.set_BackColor(0x102030);
    audio.Cls();
  }
  Surface* GridDisplay() override { return &display; }
  Surface* AudioDrawing() override { return &audio; }
  Surface* AnimationBuffer() override { return &buffer; }
  bool PagesReady() const override { return ready; }
  int32_t PageSpan() const override { return span; }
  bool PagesOnDisk() const override { return on_disk; }
  void ShowPage(int32_t page) override { pages.push_back(page); }
  void DrawAudio(int32_t start, int32_t) override { audio_starts.push_back(start); }
  void AudioOverlay() override { ++overlays; }
  void RenderPreviewFrame(int32_t sample) override { frames.push_back(sample); }
  modMath::GridView View() const override { return {view_start, span, display.Width()}; }
  void SetViewStart(int32_t sample) override { view_start = sample; }
  bool TakeForcePageRefresh() override { return std::exchange(force, false); }
  int32_t MonitorFrameSize() const override { return 2940; }

  Surface display, audio, buffer;
  bool ready = true, on_disk = false, force = false;
  int32_t span = 705600, view_start = 0;
  std::vector<int32_t> pages, audio_starts, frames;
  int overlays = 0;
};

struct DisplayRun : ::testing::Test {
  void Prepare(int32_t from, int32_t mode) {
    host.state.PlayFromSample = from;
    host.state.PlayToSample = 88200 * 60;
    host.state.OutputMode = mode;
    display.Prepare(host);
  }
  test::FakeHost host;
  Surfaces s;
  PreviewDisplay display{s};
};

TEST_F(DisplayRun, PagesTurnAtEachSpanAndTheViewFollows) {
  Prepare(0, kGridPreview);
  std::vector<int32_t> view_starts;
  for (int32_t cur : {0, 300000, 705599, 705600, 1000000, 1411200}) {
    display.GridStep(host, cur);
    view_starts.push_back(s.view_start);
  }
  EXPECT_EQ(s.pages, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(s.audio_starts, (std::vector<int32_t>{0, 705600, 1411200}));
  EXPECT_EQ(s.overlays, 3);
  EXPECT_EQ(view_starts,
            (std::vector<int32_t>{0, 0, 0, 705600, 705600, 1411200}));
  EXPECT_TRUE(host.sleeps.empty());  // pages in memory: no pre-roll
}

TEST_F(DisplayRun, AStartInsideThePagesPreRollsFromDiskAndOpensOnThatPage) {
  s.on_disk = true;
  Prepare(1000000, kGridAndLights);
  EXPECT_EQ(s.pages, (std::vector<int32_t>{1}));
  EXPECT_EQ(host.sleeps, (std::vector<int32_t>{1500}));
  display.GridStep(host, 1000000);
  EXPECT_EQ(s.pages, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(s.view_start, 705600);
}

// Whether the column at x twips of a surface shows the inverted background.
bool Inverted(const Surface& surface, int32_t x, int32_t y, uint32_t background) {
  return static_cast<uint32_t>(surface.Point(x, y)) == (~background & 0xFFFFFF);
}

TEST_F(DisplayRun, TheCursorIsDrawnInvertedSoDrawingItAgainRestoresThePicture) {
  Prepare(0, kGridPreview);
  display.GridStep(host, 0);  // the page turn draws no cursor
  EXPECT_EQ(display.TimeCursorX(), -1);
  display.GridStep(host, 88200);
  const int32_t first = display.TimeCursorX();
  ASSERT_GT(first, 0);
  EXPECT_TRUE(Inverted(s.display, first, 50 * kTpp, 0x203040));
  EXPECT_TRUE(Inverted(s.audio, first, 20 * kTpp, 0x102030));
  display.GridStep(host, 88200 + 500);  // within 1/100 s: no move
  EXPECT_EQ(display.TimeCursorX(), first);
  display.GridStep(host, 176400);
  const int32_t second = display.TimeCursorX();
  EXPECT_GT(second, first);
  // The old bar is gone from both surfaces, the new one is there.
  EXPECT_EQ(static_cast<uint32_t>(s.display.Point(first, 50 * kTpp)), 0x203040u);
  EXPECT_EQ(static_cast<uint32_t>(s.audio.Point(first, 20 * kTpp)), 0x102030u);
  EXPECT_TRUE(Inverted(s.display, second, 50 * kTpp, 0x203040));
  EXPECT_EQ(s.display.DrawMode(), velkin::gdi::kDrawModeCopy);

  // After a page turn the first move only draws: the bar on the old page is not "removed".
  display.GridStep(host, 705600);
  EXPECT_EQ(display.TimeCursorX(), -1);
  display.GridStep(host, 705600 + 88200);
  EXPECT_TRUE(Inverted(s.display, second, 50 * kTpp, 0x203040));  // untouched
  EXPECT_TRUE(Inverted(s.display, display.TimeCursorX(), 50 * kTpp, 0x203040));
}

TEST_F(DisplayRun, WithoutPagesOnlyTheGridGetsACursor) {
  s.ready = false;
  Prepare(0, kGridPreview);
  display.GridStep(host, 88200);
  EXPECT_TRUE(s.pages.empty());
  EXPECT_TRUE(Inverted(s.display, display.TimeCursorX(), 50 * kTpp, 0x203040));
  EXPECT_EQ(static_cast<uint32_t>(s.audio.Point(display.TimeCursorX(), 20 * kTpp)), 0x102030u);
}

TEST_F(DisplayRun, ReturningToTheGridShowsTheCurrentPageAtOnce) {
  Prepare(0, kGridPreview);
  display.GridStep(host, 0);
  display.GridStep(host, 200000);
  s.force = true;  // the preview button, mid-page
  display.GridStep(host, 300000);
  EXPECT_EQ(s.pages, (std::vector<int32_t>{0, 0}));
  EXPECT_FALSE(s.force);
}

TEST_F(DisplayRun, TheVisualizerShowsDueFramesAndSkipsMissedOnes) {
  Prepare(88200, kVisualizerPreview);
  EXPECT_EQ(s.frames, (std::vector<int32_t>{88200}));  // rendered before the media starts
  s.buffer.set_BackColor(0x00FF00);
  s.buffer.Cls();
  display.VisualizerStep(host, 88000);  // not due yet
  EXPECT_EQ(s.frames.size(), 1u);
  display.VisualizerStep(host, 88200);
  EXPECT_EQ(s.frames.back(), 88200 + 2940);
  // The buffer was copied centred: (200 - 60) / 2 = 70, (100 - 20) / 2 = 40 pixels in.
  EXPECT_EQ(display.PreviewOffsetX(), 70);
  EXPECT_EQ(display.PreviewOffsetY(), 40);
  EXPECT_EQ(static_cast<uint32_t>(s.display.Point(70 * kTpp, 40 * kTpp)), 0x00FF00u);
  EXPECT_NE(static_cast<uint32_t>(s.display.Point(69 * kTpp, 40 * kTpp)), 0x00FF00u);
  display.VisualizerStep(host, 200000);  // far behind: the next frame is the current sample's
  EXPECT_EQ(s.frames.back(), 200000);
  display.VisualizerStep(host, 88200 * 60);  // never past the end of the run
  EXPECT_EQ(s.frames.back(), 88200 * 60);
}

// A window opened from a pump of the run (a message box, a dialog) runs its own loop until it is
// closed, and the run's passes go on from there. A window opened from a pump inside the
// visualizer's step held the preview and the lights until it closed.
TEST(VisualizerRun, FramesAndLightsFlowUnderAWindowOpenedFromAnyPumpOfTheLoop) {
  constexpr int32_t kDmx = 15005;
  for (int opened_at = 1; opened_at <= 4; ++opened_at) {
    SCOPED_TRACE(opened_at);
    test::EngineFixture f;
    Surfaces s;
    PreviewDisplay display{s};
    f.host.display = &display;
    f.host.state.OutputMode = kVisualizerAndLights;
    f.host.state.PlayFromSample = 0;
    f.host.state.PlayToSample = 88200 * 60;
    f.host.state.CPURelief = false;
    int64_t sample = 0;
    const auto media_moves = [&] {
      sample += 2940;
      f.host.media.SetSample(sample);
    };
    int loop_pumps = 0;
    size_t frames_under = 0, lights_under = 0;
    bool opened = false;
    f.host.on_pump = [&] {
      if (!f.host.media.running || !f.host.under_windows) return;  // still setting up
      media_moves();
      if (++loop_pumps == opened_at) {
        opened = true;
        const size_t frames = s.frames.size(), sent = f.transport->sent.size();
        for (int k = 0; k < 20; ++k) {  // the window's own loop
          media_moves();
          if (f.host.under_windows) f.host.under_windows();
        }
        frames_under = s.frames.size() - frames;
        for (size_t i = sent; i < f.transport->sent.size(); ++i) {
          if (f.transport->sent[i].port == kDmx) ++lights_under;
        }
      }
      if (loop_pumps > 8) f.host.media.End();
    };
    f.engine->PlaybackLoop(f.host, false);
    ASSERT_TRUE(opened);
    EXPECT_GE(frames_under, 15u) << "the preview stood still under the window";
    // The media moves more than a frame per pass: some passes fill the frame the next sends.
    EXPECT_GE(lights_under, 10u) << "the lights stood still under the window";
  }
}

TEST_F(DisplayRun, TheTimeLabelSkipsWholeHundredths) {
  host.time_label = "unchanged";
  display.TimeStep(host, 441000);
  EXPECT_EQ(host.time_label, "unchanged");
  display.TimeStep(host, 441001);
  EXPECT_EQ(host.time_label, "0:05.00");
  display.TimeStep(host, 5292000 + 1000);
  EXPECT_EQ(host.time_label, "1:00.01");
}

}  // namespace
