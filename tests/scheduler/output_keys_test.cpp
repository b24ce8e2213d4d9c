// Keys typed while the scheduler's full-screen output has the focus, as it takes it at each video
// sequence's start on the operator's screen: they reach the main window, whose menus and
// shortcuts act as if it had the focus, and the show keeps its place above it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "scheduler/frm_main.h"
#include "tests/scheduler/editor_window_fixture.h"
#include "tests/scheduler/show_output_fixture.h"
#include "tests/support/window_stacking.h"
#include "vavoviruv/media/frm_video.h"

namespace velkin::scheduler {
namespace {
using velkin::test::MayCover;

bool PumpUntil(const std::function<bool()>& done, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    forms::Sleep(2);
    forms::DoEvents();
  }
  return done();
}

// As the show runner starts a show with video, then its first sequence: the output comes full
// screen over the operator's screen.
bool ComeOverTheOperator(VideoWindow& port, frmVideo& output) {
  test::OpenOutputAsAShowDoes(port);
  test::StartSequenceOn(port);
  return PumpUntil([&] { return output.FullScreen() && output.CoversOperator(); });
}

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

TEST(SchedulerOutputKeys, KeysTypedOnTheShowReachTheMainWindowsMenusAndShortcuts) {
  forms::ScopedDialogService real(std::make_shared<forms::QtDialogService>());
  frmMain f(StartOptions{});
  f.Show();
  frmVideo& output = f.Video().Form();
  VideoWindow& port = f.Video();
  ASSERT_TRUE(ComeOverTheOperator(port, output));

  // The window system hands each key to the window with the focus.
  const auto type_on_show = [&](const std::vector<Key>& keys) {
    output.widget()->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == output.widget(); }));
    for (const Key& k : keys) {
      // A menu opened by the previous key takes the next, as a pop-up grabs the keyboard.
      QTest::keyClick(output.widget()->windowHandle(), k.key, k.modifiers);
      forms::DoEvents();
    }
  };

  int repaints = 0;
  bool editor_opened = false;
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<Key> keys;
    std::function<bool()> acted;
  };
  const Case cases[] = {
      {"F5 refreshes the calendar",
       [&] { repaints = f.RepaintCount(); },
       {{Qt::Key_F5}},
       [&] { return f.RepaintCount() > repaints; }},
      {"Ctrl+N opens a new item",
       [&] { test::WhenEditorShown(f, [&](frmScheduleItem&) { editor_opened = true; }); },
       {{Qt::Key_N, Qt::ControlModifier}},
       [&] { return editor_opened && f.OpenEditor() == nullptr; }},
      {"Alt+R opens the Run menu",
       [] {},
       {{Qt::Key_R, Qt::AltModifier}},
       [&] { return f.mnuScheduler.menu()->isVisible(); }},
      {"Escape closes it again",
       [] {},
       {{Qt::Key_Escape}},
       [&] { return QApplication::activePopupWidget() == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    type_on_show(c.keys);
    EXPECT_TRUE(PumpUntil(c.acted)) << "the key went nowhere";
    PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 1);
  }
  // Given the keys, the show still lies above the main window.
  type_on_show({{Qt::Key_F5}});
  EXPECT_EQ(QApplication::activeWindow(), output.widget());
  EXPECT_TRUE(MayCover(output.widget(), f.widget())) << "the main window came above the show";

  // File > Exit from the keyboard ends the program.
  type_on_show({{Qt::Key_F, Qt::AltModifier}});
  ASSERT_TRUE(PumpUntil([&] { return f.mnuFile.menu()->isVisible(); }));
  QTest::keyClick(output.widget()->windowHandle(), Qt::Key_X);
  EXPECT_TRUE(PumpUntil([&] { return !f.Loaded(); })) << "Alt+F, X did not exit";
  if (f.Loaded()) f.Unload();
}

// The output takes the focus as it comes over the operator's screen. The operator then raises the
// main window: the next video's start, which places the output again, leaves the focus there, so
// that a close the operator types (Alt+F4) reaches the window it was meant for.
TEST(SchedulerOutputKeys, TheNextVideosStartLeavesTheFocusWithTheRaisedMainWindow) {
  forms::ScopedDialogService real(std::make_shared<forms::QtDialogService>());
  frmMain f(StartOptions{});
  f.Show();
  frmVideo& output = f.Video().Form();
  VideoWindow& port = f.Video();
  ASSERT_TRUE(ComeOverTheOperator(port, output));
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == output.widget(); }, 5))
      << "the output did not take the focus as it came";

  f.widget()->raise();
  f.widget()->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == f.widget(); }, 5));
  const int placed = output.PlacementCount();
  test::StartSequenceOn(port);
  ASSERT_TRUE(PumpUntil([&] { return output.PlacementCount() > placed; }, 5));
  PumpUntil([] { return false; }, 0.5);
  EXPECT_EQ(QApplication::activeWindow(), f.widget()) << "the output took the focus again";
  EXPECT_TRUE(output.FullScreen());
  f.Unload();
}

}  // namespace
}  // namespace velkin::scheduler
