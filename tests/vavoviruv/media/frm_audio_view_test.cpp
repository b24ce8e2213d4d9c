/*
 * Tests the form that chooses how the audio view is drawn, through its note and band lists or by
 * shortcut keys. The form works on a Viewer loaded with a small generated song, while two fake
 * hosts take the calls: `view_host` holds the display mode and the viewer's status lines, `host`
 * what the form asks of the window around it. A choice changes the mode or renders a band, closes
 * the form and leaves its traces in these hosts, where the tests read them. Whatever Load() is to
 * find must be set before Open().
 */
#include "vavoviruv/media/frm_audio_view.h"

#include <gtest/gtest.h>

#include "platform/forms/key_state.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/media/viewer_fixture.h"

namespace vavoviruv {
namespace {

using test::FakeViewerHost;

// Keeps the form's calls for the tests to read. RefreshGrid() also checks its arguments, so a
// refresh with values other than -1 and false fails the test whichever path it came by.
struct FakeAudioViewHost : AudioViewHost {
  void RefreshGrid(int32_t generate_x, bool no_refresh_wav) override {
    ++refreshes;
    EXPECT_EQ(generate_x, -1);
    EXPECT_FALSE(no_refresh_wav);
  }
  void ArmRefreshTimer() override { ++timer_armed; }
  void SetStatus(std::string_view text) override { status = text; }
  void SetStatusProgress(int32_t) override {}
  // Only requests to show count; hiding the frame leaves the number alone.
  void ShowStatusFrame(bool show) override { frame_shows += show ? 1 : 0; }
  bool SelectNotes() const override { return select_notes; }
  void SetSelectNotes(bool on) override { select_notes = on; }
  const velkin::forms::Form* MainWindow() const override { return nullptr; }

  int refreshes = 0, timer_armed = 0, frame_shows = 0;
  std::string status;
  bool select_notes = false;
};

class AudioViewOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rows = test::Rows(100);
    // Rows are 86 entries long, so this sets entry 29 in each of the 100 rows.
    for (size_t f = 0; f < 100; ++f) rows[f * 86 + 29] = 200;
    const auto wav = test::WriteSongCache(velkin::test::FreshDir("options"), "song",
                                          std::vector<int16_t>(600, 0), rows);
    viewer = std::make_unique<Viewer>(nullptr, view_host, 400 * 15, 100 * 15);
    viewer->LoadWAVFile(wav.string(), 88);
    // Drops what loading may have reported, so that Renders() counts only what the test itself
    // causes.
    view_host.statuses.clear();
  }
  // The form comes back loaded but not shown. Callers hold on to the object after it closes,
  // because they ask it Loaded() then.
  std::unique_ptr<frmAudioView> Open() {
    auto form = std::make_unique<frmAudioView>(*viewer, view_host, host);
    form->Load();
    return form;
  }
  // A render is recognised by this status text alone, so a change of its wording would read as no
  // renders at all.
  int Renders() const {
    return static_cast<int>(std::count(view_host.statuses.begin(), view_host.statuses.end(),
                                       "Applying Bandpass Filter"));
  }

  // `viewer` stands last and so is destroyed first, before the host it was built with.
  FakeViewerHost view_host;
  FakeAudioViewHost host;
  std::unique_ptr<Viewer> viewer;
};

TEST_F(AudioViewOptionsTest, NoteListsAreLaidOutLikeAKeyboard) {
  auto form = Open();
  EXPECT_TRUE(form->tmrScanShortcuts.Enabled());
  form->cmdMusicalNote_Click();
  form->widget()->show();
  EXPECT_FALSE(form->tmrScanShortcuts.Enabled());
  EXPECT_FALSE(form->cmdAmplitude.Visible());

  auto& bass = form->lstBass;
  ASSERT_EQ(bass.ListCount(), 12);
  EXPECT_EQ(bass.List(0), "^33H ");
  EXPECT_EQ(bass.List(11), "^147H");
  // Columns fill from the top: entry 11 lands in column 3, row 2, which leaves the fifth column
  // empty.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(bass.ItemColumn(i), i / 3) << i;  // 5 columns of 3 rows
    EXPECT_EQ(bass.ItemRow(i), i % 3) << i;
  }

  auto& notes = form->lstNotes;
  // Four fillers, then the 73 notes from E3 to E9. With 12 rows to a column the fillers push E3
  // down to row 4, so each row holds one note through the octaves: A4 is entry 21, at column 1,
  // row 9.
  ASSERT_EQ(notes.ListCount(), 4 + 73);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(notes.List(i), "") << "C3 to d3 are fillers";
  struct Place {
    const char* name;
    int column, row;
  };
  for (const Place p : {Place{"E3   ", 0, 4}, Place{"B3   ", 0, 11}, Place{"C4   ", 1, 0},
                        Place{"A4   ", 1, 9}, Place{"C9   ", 6, 0}, Place{"E9   ", 6, 4}}) {
    SCOPED_TRACE(p.name);
    // Stays -1 when no entry has the name; the ASSERT_GE below then ends the test before a column
    // is asked for.
    int index = -1;
    for (int i = 0; i < notes.ListCount(); ++i) {
      if (notes.List(i) == p.name) index = i;
    }
    ASSERT_GE(index, 0);
    EXPECT_EQ(notes.ItemColumn(index), p.column);
    EXPECT_EQ(notes.ItemRow(index), p.row);
  }
  EXPECT_EQ(notes.Top(), bass.Top() + bass.Height());
  // No wide empty band under the notes: the window ends a few pixels below them.
  const int32_t below = form->Height() - (notes.Top() + notes.Height());
  // Form sizes are in twips, 15 to a pixel, so this allows 8 pixels.
  EXPECT_GE(below, 0);
  EXPECT_LE(below, 8 * 15);
}

TEST_F(AudioViewOptionsTest, PickingABandRendersItOnceAndShowsTheNoteView) {
  // Load() sees the flag, goes straight to the lists and clears it, so it has to be set before
  // each Open().
  host.select_notes = true;
  auto form = Open();
  EXPECT_FALSE(host.select_notes) << "the flag is used once";
  ASSERT_TRUE(form->lstNotes.Visible());

  // A filler only clears the selection.
  form->lstNotes.set_ListIndex(2);
  EXPECT_EQ(form->lstNotes.ListIndex(), -1);
  EXPECT_TRUE(form->Loaded());
  EXPECT_EQ(Renders(), 0);

  int a4 = -1;
  for (int i = 0; i < form->lstNotes.ListCount(); ++i) {
    if (form->lstNotes.List(i) == "A4   ") a4 = i;
  }
  form->lstNotes.set_ListIndex(a4);
  EXPECT_FALSE(form->Loaded());
  EXPECT_EQ(Renders(), 1);
  EXPECT_EQ(host.status, "Updating Audio View");
  EXPECT_EQ(host.frame_shows, 1);
  EXPECT_EQ(view_host.display_mode, kShowNote);
  EXPECT_EQ(viewer->LastRenderedNote(), "A4   ");
  EXPECT_GE(host.timer_armed, 1) << "closing redraws the strip";

  // The same band again closes without rendering.
  host.select_notes = true;
  // The viewer outlives the first form and still has A4 as its last rendered note, so this pick
  // needs no new pass.
  auto again = Open();
  again->lstNotes.set_ListIndex(a4);
  EXPECT_EQ(Renders(), 1);
  EXPECT_FALSE(again->Loaded());
}

TEST_F(AudioViewOptionsTest, ShortcutsActOnlyWhileInFront) {
  auto& keys = velkin::forms::KeyState::Instance();
  struct Case {
    int key;
    bool in_front;
    int expected_mode;  // -1: nothing happens
  };
  for (const Case c : {Case{65, false, -1}, Case{65, true, kShowAmplitude},
                       Case{83, true, kShowSpectrogram}, Case{77, false, -1}}) {
    SCOPED_TRACE(c.key);
    // A marker: where nothing should happen, the mode must still be 7 afterwards.
    view_host.display_mode = 7;
    host.refreshes = 0;
    auto form = Open();
    form->InFront = [&] { return c.in_front; };
    keys.Press(c.key);
    keys.Release(c.key);  // tapped between two polls: still seen once
    // Called directly, so the poll happens now and not when the timer is due.
    form->tmrScanShortcuts_Timer();
    if (c.expected_mode < 0) {
      EXPECT_TRUE(form->Loaded());
      EXPECT_EQ(view_host.display_mode, 7);
      // KeyState is one object shared by all cases, so a tap left unread could be seen by the next
      // form's poll.
      keys.GetAsyncKeyState(c.key);  // forget the tap
    } else {
      EXPECT_FALSE(form->Loaded());
      EXPECT_EQ(view_host.display_mode, c.expected_mode);
      EXPECT_EQ(host.refreshes, 1);
    }
  }
  // M opens the band lists.
  auto form = Open();
  form->InFront = [] { return true; };
  keys.Press(77);
  keys.Release(77);
  form->tmrScanShortcuts_Timer();
  EXPECT_TRUE(form->lstNotes.Visible());
  EXPECT_TRUE(form->Loaded());
}

TEST_F(AudioViewOptionsTest, ClosingArmsTheRefreshTimer) {
  auto form = Open();
  // Forgets anything Open() may have armed, so the count of one comes from Unload().
  host.timer_armed = 0;
  EXPECT_TRUE(form->Unload());
  EXPECT_EQ(host.timer_armed, 1);
  EXPECT_EQ(view_host.display_mode, kShowSpectrogram) << "the view is left as it was";
}

TEST(PitchClass, NoteNamesMapCaseSensitively) {
  struct Case {
    const char* name;
    int32_t pitch;
  };
  // Upper case is the natural note and lower case its sharp: F is 5, so f5 gives 6. Blanks around
  // the name are ignored. Names that are no note, such as a bass band, give 0, which is also the
  // value of C, so the result cannot tell the two apart.
  for (const Case c : {Case{"C3", 0}, Case{"c4   ", 1}, Case{" E3  ", 4}, Case{"f5", 6},
                       Case{"B8", 11}, Case{"a4", 10}, Case{"^33H ", 0}, Case{"H9", 0},
                       Case{"", 0}, Case{"Cb4", 0}}) {
    EXPECT_EQ(PitchClassOfNote(c.name), c.pitch) << c.name;
  }
}

}  // namespace
}  // namespace vavoviruv
