// The refresh cycle: its guards, what it draws in which order, and its copies to the screen.

#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"
#include "tests/vavoviruv/grid_view/grid_fixture.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::testing {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kMarker = 0x123456;  // what a picture holds before a refresh
constexpr int32_t kCellColour = 0x8C8C8C;  // white at level 100

void Fill(Surface& s, int32_t colour) {
  s.set_DrawMode(velkin::gdi::kDrawModeCopy);
  s.Box(0, 0, s.ScaleWidth(), s.ScaleHeight(), colour, true);
}

// One white channel with a level-100 cell over pixels 0 to 100 and snap points every 40 pixels.
class RefreshTest : public ::testing::Test {
 protected:
  RefreshTest() {
    auto& timeline = *host().file->Timeline();
    for (int px = 0; px <= 200; px += 40) timeline.Add(GridRig::At(px));
    host().file->Length = 50 * kSecond;
    row_ = host().AddChannel("Arch", kWhite);
    host().AddEvent(row_, 0, 33, 100, 100);
    host().AddEvent(row_, GridRig::At(100), 33, 240, 240);
    host().display.Refreshed.Connect([this] { ++repaints_; });
  }
  FakeGridHost& host() { return rig_.host; }
  EditorState& state() { return rig_.state; }
  void Refresh(int32_t x = -1, bool no_wav = false) { rig_.view.RefreshGrid(x, no_wav); }
  void PrefillAll() {
    for (Surface* s : {&host().display, &host().display_bb, &host().buttons, &host().buttons_bb,
                       &host().timeline, &host().waveform}) {
      Fill(*s, kMarker);
    }
  }
  bool BackBufferDrawn() { return Px(host().display_bb, 150, 50) != kMarker; }
  bool BarDrawn() { return Px(host().buttons_bb, 30, 90) != kMarker; }
  bool ScreenCopied() { return Px(host().display, 150, 50) != kMarker; }

  GridRig rig_;
  int32_t row_ = 0;
  int repaints_ = 0;
};

TEST_F(RefreshTest, Guards) {
  struct Case {
    const char* name;
    bool no_snap_points, suppressed, blocked, busy;
    bool drawn, repainted, busy_after;
  };
  const Case cases[] = {
      {"no snap points: nothing, busy kept", true, false, false, true, false, false, true},
      {"no snap points, not busy", true, false, false, false, false, false, false},
      {"suppressed: nothing at all", false, true, false, true, false, false, true},
      {"blocked: repaint only, busy cleared", false, false, true, true, false, true, false},
      {"busy: repaint only, busy cleared", false, false, false, true, false, true, false},
      {"free: draws", false, false, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefillAll();
    repaints_ = 0;
    auto& timeline = *host().file->Timeline();
    if (c.no_snap_points) {
      while (timeline.GetBounds() >= 0) timeline.Remove(0);
    }
    state().RedrawSuppressed = c.suppressed;
    state().RedrawBlocked = c.blocked;
    state().GridRefreshing = c.busy;
    state().ActiveCellRect = {1, 2, 3, 4};
    Refresh();
    EXPECT_EQ(BackBufferDrawn(), c.drawn);
    EXPECT_EQ(BarDrawn(), c.drawn);
    EXPECT_EQ(ScreenCopied(), c.drawn);
    EXPECT_EQ(repaints_ > 0, c.repainted);
    EXPECT_EQ(state().GridRefreshing, c.busy_after);
    EXPECT_EQ(state().ActiveCellRect == TwipsRect{}, c.repainted) << "zeroed at the end";
    if (c.no_snap_points) {
      for (int px = 0; px <= 200; px += 40) timeline.Add(GridRig::At(px));
    }
  }
}

TEST_F(RefreshTest, CallNestedInARefreshOnlyRepaintsAndTheOuterOneFinishes) {
  int nested = 0;
  host().on_show_waveform = [&] {
    if (nested++ == 0) Refresh();  // messages pumped while the song is drawn
  };
  PrefillAll();
  Refresh();
  EXPECT_EQ(host().show_waveform_calls, 1) << "the nested call drew nothing";
  EXPECT_GE(repaints_, 2);
  EXPECT_TRUE(ScreenCopied());
  EXPECT_EQ(Px(host().display, 20, 5), kCellColour);
  EXPECT_FALSE(state().GridRefreshing);
}

TEST_F(RefreshTest, AfterAnErrorTheNextCallRepaintsAndTheOneAfterDraws) {
  host().on_show_waveform = [] { throw velkin::VelkinError(6, "WAVSpy.ShowWaveform", "Overflow"); };
  PrefillAll();
  Refresh();
  ASSERT_EQ(host().errors.size(), 1u);
  EXPECT_EQ(host().errors[0], "6 WAVSpy.ShowWaveform");
  EXPECT_TRUE(state().GridRefreshing);
  EXPECT_FALSE(ScreenCopied()) << "stopped where the error happened";
  EXPECT_EQ(repaints_, 0);

  host().on_show_waveform = nullptr;
  Refresh();
  EXPECT_EQ(host().show_waveform_calls, 1) << "only repainted";
  EXPECT_EQ(repaints_, 1);
  EXPECT_FALSE(state().GridRefreshing);
  EXPECT_FALSE(ScreenCopied());

  Refresh();
  EXPECT_EQ(host().show_waveform_calls, 2);
  EXPECT_TRUE(ScreenCopied());
}

TEST_F(RefreshTest, DrawingOrderOnPixels) {
  host().on_show_waveform = [&] { Fill(host().audio, kWhite); };  // the song
  state().GridSelection = {GridRig::At(40), 1, GridRig::At(80), 2, true};
  state().PlayStartMarker = GridRig::At(170);
  Refresh();
  const Surface& bb = host().display_bb;

  // At this zoom the half-second ticks (0x550000) lie every 11.5 pixels: one at pixel 11.
  EXPECT_EQ(Px(bb, 11, 50), 0x550000) << "tick below the channel";
  EXPECT_EQ(Px(bb, 11, 5), kCellColour) << "the cell covers the tick";
  EXPECT_EQ(Px(bb, 40, 50), kWhite) << "snap line";
  EXPECT_EQ(Px(bb, 40, 5), kWhite) << "snap line over the cell";

  // The selection ORs (0, 0, 122) from its start to the snap point after its end sample, which
  // lies on a snap point (80): the highlight reaches 120. Rows 1 and 2 end at pixel 20.
  EXPECT_EQ(Px(bb, 60, 5), kCellColour | 0x7A0000);
  EXPECT_EQ(Px(bb, 110, 15), 0x7A0000);
  EXPECT_EQ(Px(bb, 119, 20), 0x7A0000);
  EXPECT_EQ(Px(bb, 122, 15), 0);
  EXPECT_EQ(Px(bb, 60, 21), 0);
  EXPECT_EQ(Px(bb, 39, 15), 0);

  // The start marker inverts one pixel either side of its x, over the whole height.
  for (int x : {169, 170, 171}) EXPECT_EQ(Px(bb, x, 50), kWhite) << x;
  EXPECT_EQ(Px(bb, 170, 99), kWhite);
  EXPECT_EQ(Px(bb, 168, 50), 0);

  // The audio strip: snap lines inverted over the song, the legend box darkened by mask inside
  // its grey frame.
  const Surface& z = host().audio;
  EXPECT_EQ(Px(z, 40, 30), 0) << "inverted snap line";
  EXPECT_EQ(Px(z, 101, 6), 0x555555);
  EXPECT_EQ(Px(z, 100, 6), 0xAAAAAA);
  EXPECT_EQ(Px(z, 98, 6), kWhite);

  // One copy per picture.
  EXPECT_EQ(host().display.image(), bb.image());
  EXPECT_EQ(host().waveform.image(), z.image());
  EXPECT_EQ(host().buttons.image(), host().buttons_bb.image());
  EXPECT_EQ(host().timeline.image(), host().timeline_bb.image());
  EXPECT_EQ(host().waveform_view, std::make_pair(0, rig_.state.ViewSpan));
}

// Each audio display's legend keeps its words inside the grey frame: a title wider than the frame
// used to paint over its sides.
TEST_F(RefreshTest, AudioLegendStaysInsideItsFrame) {
  const Surface& z = host().audio;
  const int left = 100, right = 190, top = 5, bottom = 20;  // the frame on the 200 x 40 strip
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    host().on_show_waveform = [&] { Fill(host().audio, 0); };  // a quiet song
    state().AudioDisplayMode = mode;
    Refresh();
    int words = 0;
    for (int y = top + 1; y < bottom; ++y) {
      EXPECT_EQ(Px(z, left, y), 0xAAAAAA) << "left side, row " << y;
      EXPECT_EQ(Px(z, right, y), 0xAAAAAA) << "right side, row " << y;
      EXPECT_EQ(Px(z, left - 1, y), 0) << "left of the frame, row " << y;
      EXPECT_EQ(Px(z, right + 1, y), 0) << "right of the frame, row " << y;
      for (int x = left + 1; x < right; ++x) words += Px(z, x, y) == kWhite;
      // A few pixels of space between the words and the sides.
      for (int gap = 1; gap <= 4; ++gap) {
        EXPECT_NE(Px(z, left + gap, y), kWhite) << "left margin, row " << y;
        EXPECT_NE(Px(z, right - gap, y), kWhite) << "right margin, row " << y;
      }
    }
    EXPECT_GT(words, 40) << "the legend's words are drawn";
  }
}

TEST_F(RefreshTest, OffScreenRenderLeavesTheAudioViewAndTheScreenAlone) {
  host().file->Timeline()->Add(GridRig::At(300));
  Fill(host().audio, kWhite);
  PrefillAll();
  Refresh(882000, true);
  EXPECT_EQ(state().ViewStart, 882000);
  EXPECT_EQ(host().show_waveform_calls, 0);
  EXPECT_TRUE(BackBufferDrawn());
  EXPECT_FALSE(ScreenCopied());
  EXPECT_EQ(Px(host().waveform, 50, 20), kMarker);
  EXPECT_EQ(Px(host().buttons, 30, 50), kMarker);
  EXPECT_EQ(Px(host().timeline, 30, 10), kMarker);
  // No overlay: a snap point in view leaves no inverted line on the song.
  const int32_t snap_px = (GridRig::At(300) - 882000) / (15 * GridRig::kSamplesPerTwip);
  EXPECT_EQ(Px(host().audio, snap_px, 30), kWhite);
}

TEST_F(RefreshTest, DefaultsReplaceValuesOutOfRange) {
  state().FirstChannel = 0;
  state().ChannelsShown = 0;
  state().ViewSpan = 0;
  state().ViewStart = -5;
  host().file->Length = 0;
  Refresh();
  EXPECT_EQ(state().ViewSpan, 705600);
  EXPECT_EQ(state().ChannelsShown, 32);
  EXPECT_EQ(state().FirstChannel, 1);
  EXPECT_EQ(state().ViewStart, 0);
  EXPECT_EQ(host().file->Length, 99999999);

  host().file->Length = 5;
  Refresh();
  EXPECT_EQ(host().file->Length, 5);
}

TEST_F(RefreshTest, NoChannelHintOnlyWithoutChannels) {
  const auto white_in_middle = [&] {
    int n = 0;
    for (int y = 35; y <= 65; ++y) {
      for (int x = 5; x < 195; ++x) n += Px(host().display_bb, x, y) == kWhite;
    }
    return n;
  };
  host().file->Events()->RemoveGroup(1, 1, 1);
  auto& timeline = *host().file->Timeline();
  while (timeline.GetBounds() > 0) timeline.Remove(1);  // one snap line, at pixel 0
  Refresh();
  EXPECT_EQ(white_in_middle(), 0);
  host().file->Channels()->Remove(row_);
  Refresh();
  EXPECT_GT(white_in_middle(), 50) << "the hint's text";
}

TEST(LegendNote, CaretAndTrimmedNote) {
  struct Case {
    const char* note;
    const char* shown;
  };
  const Case cases[] = {{"^A   ", "^A"}, {"D4   ", "^ D4"}, {"     ", "^ "}, {" ^ ^C", "^ ^C"}};
  for (const Case& c : cases) EXPECT_EQ(GridView::LegendNoteText(c.note), c.shown) << c.note;
}

}  // namespace
}  // namespace vavoviruv::testing
