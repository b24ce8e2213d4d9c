#include "vavoviruv/document/frm_main.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"

#include <QApplication>

namespace {

namespace forms = velkin::forms;

struct Window {
  // The default command line carries -nohook, so activation changes on the desktop cannot start
  // grid redraws in tests that are not about them.
  explicit Window(std::string command_line = "-nohook", std::string importers = {}) {
    frmMain::Startup s;
    s.command_line = std::move(command_line);
    s.program_folder = velkin::app::ProgramFolder();
    w = std::make_unique<frmMain>(std::move(s));
    w->ImporterList = std::move(importers);
    // A modal wizard: the window's timers run while it is open.
    w->show_wizard = [this](frmMain&) {
      ++wizards;
      for (int i = 0; i < 10; ++i) forms::Sleep(5), forms::DoEvents();
    };
  }
  std::unique_ptr<frmMain> w;
  int wizards = 0;
};

TEST(FrmMainTest, LoadBindsANewFileAndArmsTheWizard) {
  Window win;
  win.w->Show();
  ASSERT_TRUE(win.w->CurrentFile());
  EXPECT_EQ(win.w->Caption(), "Velkin Vavoviruv");
  EXPECT_TRUE(win.w->State.RedrawBlocked);
  EXPECT_TRUE(win.w->tmrStartupWizard.Enabled());
  // Sixteen tools after the template; the last row puts the history 300 below it.
  EXPECT_EQ(win.w->cmdTool.Count(), 17);
  // Positions are fixed numbers, so a change in spacing shows here. The history label sits 300
  // below HistoryTop (4290 + 300 = 4590), its first button 255 below that (4845), and the twelfth
  // eleven steps of 555 further on: 4845 + 11 * 555 = 10950.
  EXPECT_EQ(win.w->cmdTool(2).Top(), 120);
  EXPECT_EQ(win.w->cmdTool(17).Top(), 3990);
  EXPECT_EQ(win.w->HistoryTop, 4290);
  EXPECT_EQ(win.w->lblHistory->Top(), 4590);
  EXPECT_EQ(win.w->cmdHistory.Count(), 13);
  EXPECT_EQ(win.w->cmdHistory(1).Top(), 4845);
  EXPECT_EQ(win.w->cmdHistory(12).Top(), 10950);
  EXPECT_EQ(win.w->EDITOR_DISPLAY->Top(), 1590);

  // The timer opens the wizard once, then releases the redraw block.
  for (int i = 0; i < 20 && win.wizards == 0; ++i) forms::Sleep(5), forms::DoEvents();
  // The count rises as the wizard opens, but the loop looks at it only after DoEvents returns, so
  // the wizard has closed again by now and the block can be checked.
  EXPECT_EQ(win.wizards, 1);
  EXPECT_FALSE(win.w->State.RedrawBlocked);
}

TEST(FrmMainTest, EventsOfAReplacedFileDoNotReachTheStatusFrame) {
  Window win;
  win.w->Show();
  auto old_file = win.w->CurrentFile();
  auto new_file = std::make_shared<VelkinData3::File>();
  win.w->SetCurrentFile(new_file);
  std::string text = "from the old file";
  old_file->StatusChange.Raise(text);
  EXPECT_EQ(win.w->lblSubStatus->Caption(), "");
  double p = 3.5;
  old_file->Progress.Raise(p);
  EXPECT_EQ(win.w->pbrStatus->Value(), 0);

  text = "from the new file";
  new_file->StatusChange.Raise(text);
  EXPECT_EQ(win.w->lblSubStatus->Caption(), "from the new file");
  new_file->Progress.Raise(p);
  // Halves go to the even neighbour: 3.5 gives 4 and 2.5 gives 2. Plain rounding up would give 3
  // for the second value.
  EXPECT_EQ(win.w->pbrStatus->Value(), 4);
  p = 2.5;
  new_file->Progress.Raise(p);
  EXPECT_EQ(win.w->pbrStatus->Value(), 2);
  EXPECT_EQ(win.w->pbrStatus->Max(), 100);
}

// Entry 0 is the hidden template. The malformed middle line uses up no key, so Beta is at 2 and
// not 3.
TEST(FrmMainTest, ImporterMenuIsKeyedFromOne) {
  Window win("-nohook", "A.Intake,Alpha,*.a\r\nbad line\r\nB.Intake,Beta,*.b\r\n");
  win.w->Show();
  ASSERT_EQ(win.w->mnuImporterPlugins.size(), 3u);
  EXPECT_FALSE(win.w->mnuImporterPlugins.at(0)->Visible());
  EXPECT_EQ(win.w->mnuImporterPlugins.at(1)->Caption(), "Alpha");
  EXPECT_EQ(win.w->mnuImporterPlugins.at(2)->Caption(), "Beta");
  EXPECT_EQ(win.w->oImporters.at(2), "B.Intake");
  EXPECT_EQ(win.w->oImporterMasks.at(1), "*.a");
}

TEST(FrmMainTest, ResetsCollapseIntoOneWithOneWizardAndKeepTheEditCounter) {
  Window win("-nohook", "A.Intake,Alpha,*.a\r\n");
  win.w->Show();
  for (int i = 0; i < 20 && win.wizards == 0; ++i) forms::Sleep(5), forms::DoEvents();
  ASSERT_EQ(win.wizards, 1);
  const auto first_file = win.w->CurrentFile();
  win.w->State.EditCounter = 7;

  win.w->ResetApp();
  win.w->ResetApp();  // asked again before the first ran: one reset
  for (int i = 0; i < 60 && win.w->LoadCount() < 2; ++i) forms::Sleep(5), forms::DoEvents();
  // Pumps on after the second load, so that an unwanted second reset or another wizard would have
  // time to show in the counts below.
  for (int i = 0; i < 10; ++i) forms::Sleep(5), forms::DoEvents();

  EXPECT_EQ(win.w->LoadCount(), 2);
  // The reset's own wizard; the start-up timer it armed fired while it was open.
  EXPECT_EQ(win.wizards, 2);
  EXPECT_FALSE(win.w->State.RedrawBlocked);
  EXPECT_EQ(win.w->State.EditCounter, 7);
  EXPECT_NE(win.w->CurrentFile(), first_file);
  // The same counts as after the first load: the control arrays are rebuilt, not added to.
  EXPECT_EQ(win.w->cmdTool.Count(), 17);
  EXPECT_EQ(win.w->cmdHistory.Count(), 13);
  EXPECT_EQ(win.w->mnuImporterPlugins.size(), 2u);
  EXPECT_EQ(win.w->oImporters.size(), 1u);
}

TEST(FrmMainTest, WizardAlreadyOpenIsNotOpenedAgain) {
  Window win;
  int nested = 0;
  // Replaces the counting wizard with one that asks for itself again while open. Without a guard
  // in ShowStartupWizard this would recurse without end.
  win.w->show_wizard = [&](frmMain& w) {
    ++nested;
    w.ShowStartupWizard();  // the start-up timer firing while the wizard is up
  };
  win.w->Show();
  win.w->ShowStartupWizard();
  EXPECT_EQ(nested, 1);
}

TEST(FrmMainTest, LockedSizeSnapsBackWithoutLayout) {
  Window win;
  win.w->Show();
  win.w->widget()->setWindowState(Qt::WindowNoState);
  win.w->widget()->resize(900, 600);
  forms::DoEvents();
  const auto before = win.w->CurrentLayout();
  win.w->State.WindowSizeLocked = true;
  const QRect outer = win.w->widget()->frameGeometry();
  // The locked size is in twips, 15 to a pixel, and covers the outer frame, so it is taken from
  // frameGeometry and not from the 900 by 600 client size.
  win.w->State.LockedWindowWidth = outer.width() * 15;
  win.w->State.LockedWindowHeight = outer.height() * 15;
  win.w->widget()->resize(700, 500);
  forms::DoEvents();
  EXPECT_EQ(win.w->widget()->width(), 900);
  EXPECT_EQ(win.w->widget()->height(), 600);
  EXPECT_EQ(win.w->CurrentLayout(), before);
}

}  // namespace

namespace {

int RedrawsAfterActivations(frmMain& w, int activations) {
  int ticks = 0;
  const auto id = w.tmrRefreshGrid.Tick.Connect([&] { ++ticks; });
  for (int i = 0; i < activations; ++i) {
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  }
  for (int i = 0; i < 60; ++i) forms::Sleep(5), forms::DoEvents();
  // The handler holds a reference to the local counter, so it must be disconnected before this
  // function returns; the window lives on and may be passed in again.
  w.tmrRefreshGrid.Tick.Disconnect(id);
  return ticks;
}

TEST(FrmMainActivationTest, ActivationSchedulesOneRedraw) {
  Window hooked("");
  hooked.w->Show();
  EXPECT_EQ(RedrawsAfterActivations(*hooked.w, 1), 1);
  // Activations close together still give one redraw (a one-shot timer).
  EXPECT_EQ(RedrawsAfterActivations(*hooked.w, 3), 1);
}

TEST(FrmMainActivationTest, ResetKeepsASingleHook) {
  Window hooked("");
  hooked.w->Show();
  for (int i = 0; i < 20 && hooked.wizards == 0; ++i) forms::Sleep(5), forms::DoEvents();
  hooked.w->ResetApp();
  for (int i = 0; i < 60 && hooked.w->LoadCount() < 2; ++i) forms::Sleep(5), forms::DoEvents();
  ASSERT_EQ(hooked.w->LoadCount(), 2);
  int activated = 0;
  hooked.w->tmrRefreshGrid.Tick.Connect([&] { ++activated; });
  // Each activation arms the timer through one connection only: a tick per quiet period.
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(hooked.w->tmrRefreshGrid.Enabled());
  for (int i = 0; i < 60; ++i) forms::Sleep(5), forms::DoEvents();
  EXPECT_EQ(activated, 1);
}

TEST(FrmMainActivationTest, NoHookWithTheOption) {
  // The option stands after a file name here, so it must be found anywhere in the command line,
  // not just at its start.
  Window unhooked("/shows/a.qvs -nohook");
  unhooked.w->Show();
  EXPECT_EQ(RedrawsAfterActivations(*unhooked.w, 1), 0);
}

}  // namespace
