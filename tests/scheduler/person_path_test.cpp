// A person's way through the scheduler, in process and offscreen, with scripted dialogs: an item
// made and reopened, playback settings, the network dialog, Start and Stop, erase, Exit.

#include <gtest/gtest.h>

#include <QAction>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "scheduler/frm_main.h"
#include "tests/scheduler/editor_window_fixture.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/shell_forms/frm_playback_preferences.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

// The program's dialogs, but the network set-up, the stopper and the browser are recorded.
struct RecordingWindows : ProgramWindows {
  std::vector<std::string> calls;
  void ShowAdapterNetworks(forms::Form&) override { calls.push_back("adapter networks"); }
  void ShowComNetworks(forms::Form&, modCOMPorts::ComPorts&, forms::Timer*, vavoviruv::ShellDialogHost) override {
    calls.push_back("com networks");
  }
  bool StartStopper(const std::vector<std::string>& args, std::function<void(int32_t)> on_exit) override {
    calls.push_back(args.empty() ? "stopper" : "stopper " + args[0]);
    if (on_exit) on_exit(0);
    return true;
  }
  bool OpenHelp() override {
    calls.push_back("help");
    return true;
  }
};

using test::WhenEditorShown;

// Real sound (a WAV under the song's name): the media check converts it into the cache.
std::string Sequence(const fs::path& dir, const std::string& title) {
  return test::SilentSequence(dir, title, ".mp3");
}

void PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    forms::DoEvents();
    forms::Sleep(10);
  }
}

TEST(PersonsPath, MakeAnItemSetUpStartStopEraseAndExit) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  const fs::path home = app::ProgramFolder();
  fs::remove_all(home / "Shows");
  fs::remove(home / "ftdinets.dat");
  const fs::path songs = home / "Songs";
  fs::create_directories(songs);
  const std::string open = Sequence(songs, "Welcome"), a = Sequence(songs, "Jingle"),
                    b = Sequence(songs, "Carol"), close = Sequence(songs, "Goodnight");

  auto owned = std::make_unique<RecordingWindows>();
  RecordingWindows& windows = *owned;
  frmMain f(StartOptions{}, std::move(owned));
  f.Show();
  f.Move(0, 0, 18000, 12000);
  EXPECT_EQ(f.lblStatus.Caption(), "Scheduler Stopped");
  EXPECT_TRUE(f.cmdStart.Enabled());
  EXPECT_FALSE(f.cmdStop.Enabled());
  f.ShowMonth(2026, 11);

  // A new item: every day but Monday, 1 to 3 November, the default 6 pm to 11 pm.
  WhenEditorShown(f, [&](frmScheduleItem& e) {
    EXPECT_EQ(e.dtStartDate.Text(), "11/1/2026");
    EXPECT_EQ(e.cmdSave.Caption(), "Add");
    e.txtShowName.set_Text("Tree");
    e.dtEndDate.set_Text("11/3/2026");
    e.chkDows[1]->set_Value(0);
    EXPECT_EQ(e.cboStartTime.Text(), "6:00 pm");
    EXPECT_EQ(e.cboEndTime.Text(), "11:00 pm");
    dialogs->AnswerFileDialog(open);
    e.cmdBrowseOpener.set_Value(true);
    dialogs->AnswerFileDialog(close);
    e.cmdBrowseCloser.set_Value(true);
    dialogs->AnswerFileDialog(a);
    e.cmdAddSequence.set_Value(true);
    dialogs->AnswerFileDialog(b);
    e.cmdAddSequence.set_Value(true);
    e.cmdSave.set_Value(true);
  });
  f.cmdNew.set_Value(true);
  const int drawn = f.RepaintCount();
  PumpUntil([&] { return f.RepaintCount() > drawn; });
  ASSERT_EQ(f.Store().Items().size(), 1u);
  const std::string key = f.Store().Items()[0].key;
  EXPECT_EQ(f.Store().LoadList(key), (std::vector<std::string>{a, b}));
  // Calendar cells from 1 November 2026, a Sunday: the label on the 1st and 3rd, not the 2nd.
  const auto& cells = f.Layout().cells;
  ASSERT_GE(cells.size(), 35u);
  for (int d : {0, 2}) {
    ASSERT_EQ(cells[d].labels.size(), 1u) << d;
    EXPECT_EQ(cells[d].labels[0].text, "6 pm-11 pm Tree");
  }
  EXPECT_TRUE(cells[1].labels.empty());

  // The pointer is a hand over the label only. The mouse reaches the calendar in the picture's
  // own units; read as twips, every point fell into the first cell.
  QWidget* calendar = f.pbxCalendar.widget();
  const CalendarLabel& over = cells[0].labels[0];
  QTest::mouseMove(calendar, QPoint(over.x + 3, over.y + 3));
  EXPECT_EQ(calendar->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(calendar, QPoint(over.x + over.width + 1, over.y + 3));
  EXPECT_NE(calendar->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(calendar, QPoint(cells[1].x0 + 10, over.y + 3));  // the 2nd has no label
  EXPECT_NE(calendar->cursor().shape(), Qt::PointingHandCursor);

  // A click on the label reopens the same values.
  std::vector<std::string> seen;
  WhenEditorShown(f, [&](frmScheduleItem& e) {
    seen = {e.txtShowName.Text(), e.dtStartDate.Text(), e.dtEndDate.Text(), e.cboStartTime.Text(),
            e.cboEndTime.Text(), e.txtOpener.Text(), e.txtCloser.Text(), e.lstSequences.List(0),
            e.lstSequences.List(1), std::to_string(e.chkDows[1]->Value()), e.cmdSave.Caption()};
    e.widget()->grab().save("/tmp/scheduler_item_editor.png");
    e.cmdCancel.set_Value(true);
  });
  const CalendarLabel& label = cells[2].labels[0];
  QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint(label.x + 3, label.y + 3));
  EXPECT_EQ(seen, (std::vector<std::string>{"Tree", "11/1/2026", "11/3/2026", "6:00 pm", "11:00 pm", open,
                                            close, "Jingle", "Carol", "0", "Save"}));

  // Playback settings: a standby playlist, Done, and it is in "config.dat".
  const std::string playlist = (home / "standby.m3u").string();
  std::ofstream(playlist) << "#EXTM3U\n";
  f.mnuConfigurePlayback->action()->trigger();
  vavoviruv::frmPlaybackPreferences* prefs = windows.PlaybackPreferences();
  ASSERT_TRUE(prefs);
  ASSERT_TRUE(prefs->Visible());
  prefs->chkStandbyPlaylist.set_Value(1);
  prefs->txtPlaylist.set_Text(playlist);
  prefs->cmdDone.set_Value(true);
  const auto config = app::ReadFileBytes(home / "config.dat");
  EXPECT_NE(std::string(config.begin(), config.end()).find(playlist), std::string::npos);
  EXPECT_EQ(f.Runner().Settings().standby_playlist, playlist);

  // Serial Networks opens the dialog of the engine in use; switching engines writes the flag.
  f.mnuNetworkConfiguration->action()->trigger();
  EXPECT_TRUE(f.mnuUseD2XX->Checked());
  dialogs->AnswerMsgBox(forms::vbOK);
  f.mnuUseVCP->action()->trigger();
  EXPECT_FALSE(f.mnuUseD2XX->Checked());
  EXPECT_TRUE(f.mnuUseVCP->Checked());
  EXPECT_EQ(app::ReadFileBytes(home / "ftdinets.dat"), (std::vector<uint8_t>{0, 0}));
  f.mnuNetworkConfiguration->action()->trigger();
  dialogs->AnswerMsgBox(forms::vbOK);
  f.mnuQuellport->action()->trigger();
  f.mnuHelpIndex->action()->trigger();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"adapter networks", "stopper -silent", "com networks",
                                                     "stopper", "help"}));
  EXPECT_EQ(dialogs->asked().back().text, "KILL command sent to local COM services");

  // Start runs until Stop.
  std::string while_running;
  QTimer::singleShot(100, [&] {
    while_running = f.lblStatus.Caption();
    EXPECT_TRUE(f.cmdStop.Enabled());
    EXPECT_FALSE(f.cmdStart.Enabled());
    f.cmdStop.set_Value(true);
  });
  f.cmdStart.set_Value(true);
  EXPECT_EQ(while_running, "Scheduler Running");
  EXPECT_EQ(f.lblStatus.Caption(), "Scheduler Stopped");
  EXPECT_TRUE(f.cmdStart.Enabled());
  EXPECT_FALSE(f.Runner().Running());

  // Erase Entire Calendar: No keeps everything, Yes leaves an empty store and the list file.
  dialogs->AnswerMsgBox(forms::vbNo);
  f.mnuEraseAll->action()->trigger();
  EXPECT_EQ(f.Store().Items().size(), 1u);
  dialogs->AnswerMsgBox(forms::vbYes);
  f.mnuEraseAll->action()->trigger();
  EXPECT_EQ(dialogs->asked().back().text, "Are you sure you want to delete all scheduled shows on the calendar?");
  ScheduleStore reread(home / "Shows");
  reread.Load();
  EXPECT_TRUE(reread.Items().empty());
  EXPECT_TRUE(fs::exists(reread.ListPath(key)));
  PumpUntil([&] { return f.Layout().cells.size() > 2 && f.Layout().cells[0].labels.empty(); });
  EXPECT_TRUE(f.Layout().cells[0].labels.empty());

  f.mnuExit->action()->trigger();
  EXPECT_FALSE(f.Loaded());
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

}  // namespace
}  // namespace velkin::scheduler
