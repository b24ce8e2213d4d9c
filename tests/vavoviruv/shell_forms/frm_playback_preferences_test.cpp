/*
 * Opens the playback preferences over a set of parameters, changes controls as a user would, and
 * checks what Done stores and what leaving without Done keeps. The parameters are set before
 * Show(), because showing the form fills the lists and selects the entries. Done then writes the
 * selection to the parameters and saves them; t.saves counts the saves and t.store reads the file
 * back. Answers to dialogs are queued before the click that raises them.
 */
#include "vavoviruv/shell_forms/frm_playback_preferences.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/support/typed_key.h"
#include "tests/vavoviruv/shell_forms/shell_forms_test_support.h"

namespace vavoviruv {
namespace {

using shell_forms_test::DialogTest;
using shell_forms_test::ReadAll;
namespace fs = std::filesystem;

// Both literals have the top bit set and exceed what int32_t holds, so the cast turns them into
// the negative values that BackColor() is compared with.
constexpr int32_t kWindowColour = static_cast<int32_t>(0x80000005);
constexpr int32_t kButtonFaceColour = static_cast<int32_t>(0x8000000F);

// The common starting point. Each of these values has an entry in its list, so opening and
// pressing Done returns them unchanged; the frame size 2940 is the entry "30", as 30 x 2940 =
// 88200.
AppParameters Typical() {
  AppParameters p;
  p.LightsFrameSize = 1280;
  p.LightsFrameComp = 0;
  p.MonitorPlaybackWidth = 640;
  p.MonitorPlaybackHeight = 480;
  p.MonitorFrameSize = 2940;
  return p;
}

// Stored values select their entries on opening, and Done stores what stays selected.
TEST(PlaybackPreferences, StoredValuesSelectTheirEntriesAndDoneStoresTheSelection) {
  // set changes Typical() before the form opens, the four texts are the entries then selected, and
  // expected gives the complete parameters after Done. Comparing all of them also catches a change
  // to a field the case is not about.
  struct Case {
    const char* what;
    void (*set)(AppParameters&);
    const char* frame_size;
    const char* offset;
    const char* resolution;
    const char* fps;
    AppParameters (*expected)();
  } cases[] = {
      {"typical", [](AppParameters&) {}, "1280", "0", "640x480 (4:3)", "30", Typical},
      {"offset -1 is not -15", [](AppParameters& p) { p.LightsFrameComp = -1; }, "1280", "-1",
       "640x480 (4:3)", "30",
       [] {
         AppParameters p = Typical();
         p.LightsFrameComp = -1;
         return p;
       }},
      {"offset 1 is not 15", [](AppParameters& p) { p.LightsFrameComp = 1; }, "1280", "1",
       "640x480 (4:3)", "30",
       [] {
         AppParameters p = Typical();
         p.LightsFrameComp = 1;
         return p;
       }},
      {"offset -15", [](AppParameters& p) { p.LightsFrameComp = -15; }, "1280", "-15",
       "640x480 (4:3)", "30",
       [] {
         AppParameters p = Typical();
         p.LightsFrameComp = -15;
         return p;
       }},
      {"29 fps is in no entry: the last stays and Done stores 1470",
       [](AppParameters& p) { p.MonitorFrameSize = 3000; }, "1280", "0", "640x480 (4:3)", "60",
       [] {
         // 88200 / 3000 is 29.4, cut to 29, which no entry offers. The last entry, 60, stays
         // selected, and 88200 / 60 = 1470 is stored.
         AppParameters p = Typical();
         p.MonitorFrameSize = 1470;
         return p;
       }},
      {"a frame size in no entry leaves 3072", [](AppParameters& p) { p.LightsFrameSize = 1000; },
       "3072", "0", "640x480 (4:3)", "30",
       [] {
         // Done stores the selected entry even if the user touched nothing, so an unlisted 1000
         // turns into the last entry, 3072.
         AppParameters p = Typical();
         p.LightsFrameSize = 3072;
         return p;
       }},
      {"a preview frame size of 0 is read as 30 fps",
       [](AppParameters& p) { p.MonitorFrameSize = 0; }, "1280", "0", "640x480 (4:3)", "30",
       Typical},
      {"a wide resolution",
       [](AppParameters& p) {
         // Width and height are looked up together as "1280x720", so both have to be set for the
         // entry to be found.
         p.MonitorPlaybackWidth = 1280;
         p.MonitorPlaybackHeight = 720;
       },
       "1280", "0", "1280x720 (16:9)", "30",
       [] {
         AppParameters p = Typical();
         p.MonitorPlaybackWidth = 1280;
         p.MonitorPlaybackHeight = 720;
         return p;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host for each case starts the count of saves at zero again.
    DialogTest t("prefs_select");
    t.params = Typical();
    c.set(t.params);
    frmPlaybackPreferences form(t.Host());
    form.Show();
    EXPECT_EQ(form.cboFrameSize.Text(), c.frame_size);
    EXPECT_EQ(form.cboFrameOffset.Text(), c.offset);
    EXPECT_EQ(form.cboPlaybackResolution.Text(), c.resolution);
    EXPECT_EQ(form.cboFPS.Text(), c.fps);
    form.cmdDone.set_Value(true);
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(t.saves, 1);
    EXPECT_EQ(t.params, c.expected());
  }
}

TEST(PlaybackPreferences, TheListsHoldTheirEntriesOnce) {
  DialogTest t("prefs_lists");
  t.params = Typical();
  frmPlaybackPreferences form(t.Host());
  // Shown twice: each showing fills the lists afresh.
  form.Show();
  form.cmdDone.set_Value(true);
  form.Show();
  // A list that was not emptied before the second showing would hold 22 entries here.
  EXPECT_EQ(form.cboFrameSize.ListCount(), 11);
  EXPECT_EQ(form.cboFrameSize.List(0), "512");
  EXPECT_EQ(form.cboFrameOffset.ListCount(), 31);
  EXPECT_EQ(form.cboPlaybackResolution.ListCount(), 15);
  EXPECT_EQ(form.cboFPS.ListCount(), 7);
  form.Unload();
}

// A person's path: switch on the standby music, type a list, change the options, press Done;
// the settings file holds it all.
TEST(PlaybackPreferences, DoneSavesEveryOptionToTheSettingsFile) {
  DialogTest t("prefs_done");
  t.params = Typical();
  frmPlaybackPreferences form(t.Host());
  form.Show();
  EXPECT_FALSE(form.txtPlaylist.Enabled());
  EXPECT_FALSE(form.cmdFindPlaylist.Enabled());
  EXPECT_FALSE(form.cmdCreatePlaylist.Enabled());
  // The text box shows its disabled state by colour as well: button face when off, window colour
  // when on.
  EXPECT_EQ(form.txtPlaylist.BackColor(), kButtonFaceColour);
  EXPECT_TRUE(form.optShowAsGroup(0).Value());

  form.chkStandbyPlaylist.set_Value(1);
  EXPECT_TRUE(form.txtPlaylist.Enabled());
  EXPECT_TRUE(form.cmdFindPlaylist.Enabled());
  EXPECT_TRUE(form.cmdCreatePlaylist.Enabled());
  EXPECT_EQ(form.txtPlaylist.BackColor(), kWindowColour);

  form.txtPlaylist.set_Text("http://radio.example/stream.asx");
  form.chkSchedulerAutoStart.set_Value(1);
  form.chkEmberletHaven.set_Value(1);
  form.chkCPURelief.set_Value(0);
  form.optShowAsGroup(1).set_Value(true);
  form.cboFPS.set_Text("50");
  form.cboPlaybackResolution.set_Text("1920x1200 (16:10)");
  form.cmdDone.set_Value(true);

  // Loading into new parameters proves that the values went through the settings file and not only
  // through memory.
  AppParameters read;
  t.store.Load(read);
  EXPECT_EQ(read.StandbyPlaylist, "http://radio.example/stream.asx");
  EXPECT_TRUE(read.QuintaraAutoStart);
  EXPECT_TRUE(read.EmberletHaven);
  EXPECT_FALSE(read.CPURelief);
  EXPECT_TRUE(read.QuintaraShowAsGroup);
  // 88200 / 50 = 1764.
  EXPECT_EQ(read.MonitorFrameSize, 1764);
  EXPECT_EQ(read.MonitorPlaybackWidth, 1920);
  EXPECT_EQ(read.MonitorPlaybackHeight, 1200);

  // Opening again shows what was stored; unchecking the box stores no list, whatever the text.
  form.Show();
  EXPECT_EQ(form.chkStandbyPlaylist.Value(), 1);
  EXPECT_EQ(form.txtPlaylist.Text(), "http://radio.example/stream.asx");
  EXPECT_TRUE(form.optShowAsGroup(1).Value());
  // Only button 1 was ever set; button 0 must come up off by itself.
  EXPECT_FALSE(form.optShowAsGroup(0).Value());
  form.chkStandbyPlaylist.set_Value(0);
  EXPECT_FALSE(form.txtPlaylist.Enabled());
  EXPECT_EQ(form.txtPlaylist.BackColor(), kButtonFaceColour);
  form.cmdDone.set_Value(true);
  t.store.Load(read);
  EXPECT_EQ(read.StandbyPlaylist, "");
}

// The settings file keeps at most 1,024 bytes of the playlist: a longer one (a long stream
// address) is refused at Done, the dialog stays and the settings keep the old list.
TEST(PlaybackPreferences, APlaylistTooLongForTheSettingsIsRefused) {
  // The two lengths lie on either side of the limit: 1024 bytes are stored, 1025 are refused.
  struct Case {
    size_t length;
    bool kept;
  };
  for (const Case& c : {Case{1024, true}, Case{1025, false}}) {
    SCOPED_TRACE(c.length);
    DialogTest t("prefs_long_" + std::to_string(c.length));
    t.params = Typical();
    t.params.StandbyPlaylist = "/music/standby.asx";
    frmPlaybackPreferences form(t.Host());
    form.Show();
    // The address before the filler is 21 characters long, so 1003 or 1004 letters bring the text
    // to exactly 1024 or 1025 bytes.
    const std::string url = "http://radio.example/" + std::string(c.length - 21, 'q');
    form.txtPlaylist.set_Text(url);
    // Only the refused length raises a message box, so only that case queues an answer.
    if (!c.kept) t.dialogs->AnswerMsgBox(velkin::forms::vbOK);
    form.cmdDone.set_Value(true);
    EXPECT_EQ(t.saves, c.kept ? 1 : 0);
    EXPECT_EQ(t.params.StandbyPlaylist, c.kept ? url : "/music/standby.asx");
    EXPECT_EQ(form.Visible(), !c.kept);
    EXPECT_EQ(t.dialogs->asked().size(), c.kept ? 0u : 1u);
    if (!c.kept) {
      // rfind with position 0 can match only at the start, so a result of 0 means the message
      // begins with this text; the rest of it is left open.
      EXPECT_EQ(t.dialogs->asked()[0].text.rfind("The standby playlist's location is too long", 0),
                0u);
    }
    form.Unload();
  }
}

TEST(PlaybackPreferences, TheCloseBoxAndEscSaveNothing) {
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "close box");
    DialogTest t(esc ? "prefs_esc" : "prefs_close");
    t.params = Typical();
    t.params.StandbyPlaylist = "/music/standby.asx";
    // Saving first gives the file contents to compare with, so a later write that changes anything
    // shows up.
    t.store.Save(t.params);
    const std::string before = ReadAll(t.store.file());
    const AppParameters params_before = t.params;

    frmPlaybackPreferences form(t.Host());
    form.Show();
    // Three controls are changed before leaving, so a form that stored its state on closing would
    // be noticed.
    form.chkStandbyPlaylist.set_Value(0);
    form.cboFrameSize.set_Text("512");
    form.chkCPURelief.set_Value(0);
    if (esc) {
      // The key goes to a check box and not to the form, as it would when a control has the focus.
      velkin::test::TypeKey(form.chkCPURelief.widget(), Qt::Key_Escape);
    } else {
      shell_forms_test::CloseFromWindowSystem(form);
    }

    EXPECT_FALSE(form.Loaded());
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(t.saves, 0);
    EXPECT_EQ(t.params, params_before);
    EXPECT_EQ(ReadAll(t.store.file()), before);
  }
}

TEST(PlaybackPreferences, BrowsingTakesOnlyAnExistingFileFromTheMusicFolder) {
  DialogTest t("prefs_browse");
  t.params = Typical();
  t.params.StandbyPlaylist = "/old/list.asx";
  const fs::path list = t.music / "Standby.asx";
  std::ofstream(list) << "<asx/>";
  frmPlaybackPreferences form(t.Host());
  form.Show();

  // Only the last answer names an existing file. A cancelled dialog, a vanished file and a folder
  // must leave the text as it was.
  struct Case {
    const char* what;
    std::optional<std::string> answer;
    std::string text_after;
  } cases[] = {
      {"cancelled", std::nullopt, "/old/list.asx"},
      {"a file that no longer exists", (t.music / "gone.asx").string(), "/old/list.asx"},
      {"the music folder itself", t.music.string(), "/old/list.asx"},
      {"an existing list", list.string(), list.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same text, so the result of one cannot pass for that of the next.
    form.txtPlaylist.set_Text("/old/list.asx");
    t.dialogs->AnswerFileDialog(c.answer);
    form.cmdFindPlaylist.set_Value(true);
    EXPECT_EQ(form.txtPlaylist.Text(), c.text_after);
  }
  // One question per case: a refused answer brings up no message box of its own.
  ASSERT_EQ(t.dialogs->asked().size(), 4u);
  const auto& asked = t.dialogs->asked().front();
  EXPECT_EQ(asked.kind, "ShowOpen");
  EXPECT_EQ(asked.request.file_name, t.music.string());
  // Captions and patterns alternate between the bars, and the blanks around the bars belong to the
  // expected text.
  EXPECT_EQ(asked.request.filter, "*.asx (*.asx) | *.asx|*.wpl (*.wpl) | *.wpl");
  form.Unload();
}

// The playlist maker, opened from the dialog, hands back the name of the list it wrote.
TEST(PlaybackPreferences, APlaylistMadeFromFoldersLandsInTheTextBox) {
  DialogTest t("prefs_make");
  t.params = Typical();
  std::ofstream(t.music / "song.mp3") << "x";
  frmPlaybackPreferences form(t.Host());
  form.Show();
  form.chkStandbyPlaylist.set_Value(1);
  const fs::path target = t.dir / "made";
  t.dialogs->AnswerFileDialog(target.string());

  bool clicked = false;
  // The maker opens and closes inside the click on Create Playlist, so nothing after that click
  // could reach it. The timer is set beforehand and fires once the maker's events are being
  // handled.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The test holds no pointer to the maker's form, so it finds the window by its title and the
      // button by its text.
      if (!w->isVisible() || w->windowTitle() != "Create Playlist From Folders") continue;
      for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() != "Generate Playlist File") continue;
        clicked = true;
        b->click();
      }
    }
  });
  form.cmdCreatePlaylist.set_Value(true);
  EXPECT_TRUE(clicked);
  // The chosen name has no extension; the text box must receive the name actually written, with
  // ".asx" added.
  EXPECT_EQ(form.txtPlaylist.Text(), target.string() + ".asx");
  EXPECT_TRUE(fs::exists(target.string() + ".asx"));
  form.Unload();
}

}  // namespace
}  // namespace vavoviruv
