// The scheduler's video output, the audience's screen: it stays mapped whatever the operator does
// with the main window, minimising it included, and with it shown the program's message boxes,
// file dialogs and option dialogs, the real ones, open where it cannot hide them.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "scheduler/frm_main.h"
#include "tests/scheduler/show_output_fixture.h"
#include "tests/support/window_stacking.h"
#include "vavoviruv/media/frm_video.h"

namespace velkin::scheduler {
namespace {
using velkin::test::Decline;
using velkin::test::IconifiedWith;
using velkin::test::MayCover;
using velkin::test::ModalWatcher;

bool PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    forms::Sleep(2);
    forms::DoEvents();
  }
  return done();
}

TEST(SchedulerPreviewOverDialogs, EveryQuestionOpensWhereThePreviewCannotHideIt) {
  forms::ScopedDialogService real(std::make_shared<forms::QtDialogService>());
  frmMain f(StartOptions{});
  f.Show();
  // "Show Video Output" with a video sequence's media.
  f.Video().RenderFile(app::ProgramFolder() / "film.avi");
  f.Video().Show();
  f.Video().BringToFront();
  frmVideo& preview = f.Video().Form();
  ASSERT_TRUE(preview.Visible());
  EXPECT_FALSE(IconifiedWith(preview.widget(), f.widget()))
      << "minimising the main window would blank the audience's screen";
  // Full screen on the operator's screen, as View > Show Video Output puts it: the show lies
  // above the scheduler's window there, and still goes with none of its windows.
  f.mnuShowVideoForm_Click();
  ASSERT_TRUE(PumpUntil([&] { return preview.FullScreen(); }, 5));
  EXPECT_TRUE(PumpUntil([&] { return MayCover(preview.widget(), f.widget()); }, 5))
      << "the scheduler's window may hide the show";
  EXPECT_FALSE(IconifiedWith(preview.widget(), f.widget()));

  struct Case {
    const char* name;
    std::function<void()> ask;
    std::vector<ModalWatcher::Answer> answers;
    size_t windows;
  };
  const Case cases[] = {
      {"Erase All", [&] { f.mnuEraseAll_Click(); }, {}, 1},
      {"About", [&] { f.mnuAbout->action()->trigger(); }, {}, 1},
      // The item editor, its Add dialog, and the editor again once that is cancelled.
      {"New schedule item, Add Sequence",
       [&] { f.cmdNewSchedule_Click(); },
       {[&](QWidget*) { f.OpenEditor()->cmdAddSequence_Click(); }, Decline, Decline},
       3},
      {"Monitor Assignment (Video)", [&] { f.mnuVideoPlaybackSettings_Click(); }, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> looked;
    ModalWatcher watcher(
        [&](QWidget* modal) {
          looked.push_back(modal->windowTitle().toStdString());
          EXPECT_FALSE(MayCover(preview.widget(), modal))
              << "the preview may hide \"" << looked.back() << "\"";
          EXPECT_TRUE(preview.Visible());
        },
        c.answers);
    c.ask();
    PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 5);
    EXPECT_EQ(watcher.Seen(), c.windows);
  }
  f.Unload();
}

// Playback Settings is modeless: the operator may keep it open while the shows run. Each video
// sequence's start brings the output full screen onto the operator's screen and gives it the
// focus, which keeps it above the main window; the settings come back above it. Left iconified
// with the minimised main window, they stay so.
TEST(SchedulerPreviewOverDialogs, PlaybackSettingsStayAboveTheShowAsEachVideoStarts) {
  forms::ScopedDialogService real(std::make_shared<forms::QtDialogService>());
  frmMain f(StartOptions{});
  f.Show();
  frmVideo& output = f.Video().Form();
  f.mnuConfigurePlayback->action()->trigger();
  QWidget* settings = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == "Playback Settings") settings = w;
  }
  ASSERT_NE(settings, nullptr);
  settings->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == settings; }, 5));

  // As the show runner starts a show with video, then each of its sequences.
  VideoWindow& port = f.Video();
  test::OpenOutputAsAShowDoes(port);
  const auto start_sequence = [&] { test::StartSequenceOn(port); };
  for (int sequence = 1; sequence <= 2; ++sequence) {
    SCOPED_TRACE(sequence);
    const int placed = output.PlacementCount();
    start_sequence();
    ASSERT_TRUE(PumpUntil([&] { return output.PlacementCount() > placed; }, 5));
    ASSERT_TRUE(PumpUntil([&] { return output.FullScreen() && output.CoversOperator(); }, 5));
    // The output takes the focus when placed, then hands it on: wait out both steps.
    PumpUntil([&] { return false; }, 0.3);
    EXPECT_TRUE(PumpUntil([&] { return !MayCover(output.widget(), settings); }, 5))
        << "the show covers Playback Settings";
    EXPECT_EQ(QApplication::activeWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(output.Visible());
  }

  // Minimised with the main window, the settings are not brought back by the next sequence.
  f.widget()->showMinimized();
  output.widget()->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == output.widget(); }, 5));
  int activations = 0;
  struct Count : QObject {
    int* n;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::WindowActivate) ++*n;
      return false;
    }
  } count;
  count.n = &activations;
  settings->installEventFilter(&count);
  const int placed = output.PlacementCount();
  start_sequence();
  ASSERT_TRUE(PumpUntil([&] { return output.PlacementCount() > placed; }, 5));
  PumpUntil([&] { return false; }, 0.3);
  EXPECT_EQ(activations, 0) << "the settings came back while the main window is minimised";
  EXPECT_EQ(QApplication::activeWindow(), output.widget());
  settings->removeEventFilter(&count);
  f.Unload();
}

}  // namespace
}  // namespace velkin::scheduler
