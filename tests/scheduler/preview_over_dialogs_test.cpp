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

}  // namespace
}  // namespace velkin::scheduler
