// The main window fed the way the window system feeds it: presses and releases arrive as events
// of its window, in the order and at the moments a hand and the X server give them, not as calls
// into the key state.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/frm_main_input_fixture.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/playback/playback_state.h"

namespace {

namespace forms = velkin::forms;

using velkin::test::FrmMainInputTest;
using velkin::test::FrmMainKeyTimingTest;

// A right press held on a palette button opens the tool's options; the release goes to the main
// window, which the dialog now blocks, and never arrives. Continue then waited for that release
// for ever at full load.
TEST_F(FrmMainInputTest, ToolOptionsOpenedByAHeldRightPressCloseByContinue) {
  const int32_t button = w->State.ButtonOfTool[34];  // Ramp Intensity
  ASSERT_GT(button, 0);
  QWidget* palette = w->cmdTool(button).widget();
  ASSERT_TRUE(palette->isVisible());
  const QPoint press = InMainWindow(palette, QPoint(5, 5));

  bool released = false, continued = false, stuck = false;
  const auto release_then_continue = [&] {
    QTest::mouseRelease(MainWindow(), Qt::RightButton, {}, press);
    released = true;
    QWidget* dialog = QApplication::activeModalWidget();
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() != "Continue") continue;
      QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                        b->mapTo(dialog, b->rect().center()));
      continued = true;
    }
  };
  velkin::test::WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
                          release_then_continue);
  // Ends a wait that would never end, so a failure shows instead of hanging the suite.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    stuck = true;
    forms::KeyState::Instance().Reset();
  });
  watchdog.start(5000);
  QTest::mousePress(MainWindow(), Qt::RightButton, {}, press);  // returns when the dialog closed
  watchdog.stop();
  EXPECT_TRUE(released);
  EXPECT_TRUE(continued);
  EXPECT_FALSE(stuck) << "the dialog waited for a release that went to the blocked window";
  EXPECT_EQ(w->State.CurrentTool, 34);
  EXPECT_EQ(w->State.ToolMode, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A touchpad tap, or xdotool's click: press and release arrive together, between two passes of
// the editor loop. Each one adds a snap point with the Event Markers tool.
TEST_F(FrmMainInputTest, QuickClicksWithTheEventMarkersToolAddSnapPoints) {
  auto file = w->CurrentFile();
  file->Channels()->Add(1, 1, 1, "One", 1);
  file->Length = 705600;
  for (int32_t t : {0, 705600}) file->Timeline()->Add(t);
  w->State.ViewStart = 0;
  w->State.ViewSpan = 705600;
  w->State.FirstChannel = 1;
  w->State.ChannelsShown = 32;
  w->State.CurrentTool = 2;
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget()));

  QWidget* grid = w->EDITOR_DISPLAY->widget();
  const int xs[] = {grid->width() / 5, grid->width() * 2 / 5, grid->width() * 3 / 5};
  for (int x : xs) {
    const QPoint at(x, 10);
    QCursor::setPos(grid->mapToGlobal(at));
    forms::DoEvents();
    const int32_t before = file->Timeline()->GetBounds();
    QTest::mouseClick(MainWindow(), Qt::LeftButton, {}, InMainWindow(grid, at));
    EXPECT_TRUE(
        velkin::test::PumpUntil([&] { return file->Timeline()->GetBounds() == before + 1; }, 1))
        << "the click at x " << x << " added no snap point";
    velkin::test::PumpUntil([&] { return w->State.ToolMode == 0; }, 1);
  }
  EXPECT_EQ(file->Timeline()->GetBounds(), 4);
  EXPECT_EQ(w->State.EditCounter, 3);
}

// A menu over the grid holds the input, though it never becomes the active window. The editor
// loop went on reading the buttons meanwhile: the press on "Erase Channel Events" (row 11's
// menu, over row 16) painted row 16 with Set Intensity whatever the answer, and any item of the
// menu bar clicked over painted rows marked the sequence changed.
TEST_F(FrmMainInputTest, AMenuItemPickedOverTheGridLeavesTheGridAlone) {
  PaintedRows();
  struct Case {
    const char* name;
    bool channel_menu;  // else Edit / Refresh of the menu bar
    bool held;
    forms::MsgBoxResult answer;
  } cases[] = {
      {"Erase Channel Events, held, No", true, true, forms::vbNo},
      {"Erase Channel Events, held, Yes", true, true, forms::vbYes},
      {"Erase Channel Events, tapped, No", true, false, forms::vbNo},
      {"Refresh over the grid, held", false, true, forms::vbOK},
      {"Refresh over the grid, tapped", false, false, forms::vbOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Yes erases row 11 (leaving it the events every channel keeps); nothing else changes.
    const int32_t erased = c.answer == forms::vbYes ? 11 : 0;
    const auto expected = Events(erased);
    const int32_t edits = w->State.EditCounter;
    if (c.channel_menu) {
      dialogs->AnswerMsgBox(c.answer);
      WithChannelMenu(11, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        Click(menu, PointAt(menu, w->mnuEraseChannel), c.held);
      });
    } else {
      // The bar's menu opens under its title; where it stands over the grid is the window
      // system's choice, so it is put there.
      auto* bar = w->widget()->findChild<QMenuBar*>();
      QMenu* menu = w->mnuEditTop.menu();
      ASSERT_NE(bar, nullptr);
      const QPoint title = bar->actionGeometry(w->mnuEditTop.action()).center();
      QTest::mousePress(MainWindow(), Qt::LeftButton, {}, bar->mapTo(w->widget(), title));
      QTest::mouseRelease(MainWindow(), Qt::LeftButton, {}, bar->mapTo(w->widget(), title));
      ASSERT_TRUE(velkin::test::PumpUntil([&] { return menu->isVisible(); }, 2));
      QWidget* grid = w->EDITOR_DISPLAY->widget();
      menu->move(grid->mapToGlobal(QPoint(grid->width() / 3, grid->height() / 3)));
      Click(menu, PointAt(menu, w->mnuRefresh), c.held);
      EXPECT_FALSE(menu->isVisible());
    }
    velkin::test::PumpUntil([] { return false; }, 0.3);  // passes with the pointer on the grid
    EXPECT_EQ(Events(erased), expected);
    if (c.answer != forms::vbYes) {
      EXPECT_EQ(w->State.EditCounter, edits) << "marked as changed";
    }
    EXPECT_EQ(w->State.ToolMode, 0);
  }
}

// Keys pressed while a menu is open are the menu's: neither while it is open nor after it
// closed does the grid act on them.
TEST_F(FrmMainInputTest, KeysPressedWhileAMenuIsOpenAreTheMenus) {
  PaintedRows();
  struct Case {
    const char* name;
    Qt::Key key;
  } cases[] = {{"Page Up zooms the grid", Qt::Key_PageUp}, {"Down scrolls the rows", Qt::Key_Down}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithChannelMenu(3, [&](QMenu* menu) {
      ASSERT_NE(menu, nullptr);
      QTest::keyPress(menu->windowHandle(), c.key);
      velkin::test::PumpUntil([] { return false; }, 0.15);
      QTest::keyRelease(menu->windowHandle(), c.key);
      QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    });
    velkin::test::PumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(w->State.ViewSpan, 705600);
    EXPECT_EQ(w->State.FirstChannel, 1);
  }
}

TEST_F(FrmMainKeyTimingTest, EveryKeyCommandActsOncePerPressHoweverItsEventsLieAgainstThePasses) {
  PaintedRows();
  w->EDITOR_DISPLAY->SetFocus();
  // The buttons' own work (servers, playback) is not what is measured: their clicks are counted.
  int32_t lights = 0, monitor = 0, play = 0;
  w->cmdLights->Click.DisconnectAll();
  w->cmdLights->Click.Connect([&] { ++lights; });
  w->cmdMonitor->Click.DisconnectAll();
  w->cmdMonitor->Click.Connect([&] { ++monitor; });
  w->cmdPlay->Click.DisconnectAll();
  w->cmdPlay->Click.Connect([&] { ++play; });
  // A recent-tool button for key 1, and a tool cycle for Tab.
  const VelkinData3::EventRecord current = w->State.CurrentCommand;
  w->State.CurrentCommand.Command = 34;
  w->cmdHistory(1).SetCommand();
  w->State.CurrentCommand = current;
  w->cmdHistory(1).set_Visible(true);
  const int32_t cycle[] = {2, 3, 5, 9, 15, 16, 31, 32, 33, 34, 36, 37, 38};
  for (int32_t i = 0; i < 13; ++i) w->State.ToolCycle[static_cast<size_t>(i)] = cycle[i];
  w->State.ToolCycleCount = 13;

  auto& s = w->State;
  struct Case {
    const char* name;
    int key;
    int32_t code;
    std::function<void()> setup;
    // A value each action changes; null where acting again changes nothing (Home, Esc, a tool
    // letter), which the passes that read the key then show.
    std::function<int64_t()> effect;
    enum Kind {
      kRepeats,          // held, it acts at every pass
      kSwitches,         // held, it acts once: a switch is not switched back by the same press
      kDropsWhatFollows  // Space: what was pressed while the show ran is the show's
    } kind = kRepeats;
  };
  const Case cases[] = {
      {"Tab", Qt::Key_Tab, 9,
       [&] { s.CurrentTool = 2; },
       [&] {
         for (int32_t i = 0; i < 13; ++i) {
           if (cycle[i] == s.CurrentTool) return static_cast<int64_t>(i);
         }
         return int64_t{-1};
       }},
      {"Esc", Qt::Key_Escape, 27, [&] { s.ToolMode = 0; }, nullptr},
      {"Space", Qt::Key_Space, 32, [] {}, [&] { return int64_t{play}; },
       Case::kDropsWhatFollows},
      {"Page Up", Qt::Key_PageUp, 33, [&] { s.ViewSpan = 705600; },
       [&] { return int64_t{s.ViewSpan}; }},
      {"Page Down", Qt::Key_PageDown, 34, [&] { s.ViewSpan = 44100; },
       [&] { return int64_t{s.ViewSpan}; }},
      {"End", Qt::Key_End, 35, [] {}, nullptr},
      {"Home", Qt::Key_Home, 36, [] {}, nullptr},
      {"Left", Qt::Key_Left, 37, [&] { s.ViewSpan = 705600, s.ViewStart = 7056000; },
       [&] { return int64_t{s.ViewStart}; }},
      {"Up", Qt::Key_Up, 38, [&] { s.ChannelsShown = 8, s.FirstChannel = 25; },
       [&] { return int64_t{s.FirstChannel}; }},
      {"Right", Qt::Key_Right, 39, [&] { s.ViewSpan = 70560, s.ViewStart = 0; },
       [&] { return int64_t{s.ViewStart}; }},
      {"Down", Qt::Key_Down, 40, [&] { s.ChannelsShown = 8, s.FirstChannel = 1; },
       [&] { return int64_t{s.FirstChannel}; }},
      {"1, a recent tool", Qt::Key_1, 49, [&] { s.CurrentTool = 2; }, nullptr},
      {"L, the lights", Qt::Key_L, 76, [] {}, [&] { return int64_t{lights}; },
       Case::kSwitches},
      {"M, the preview mode", Qt::Key_M, 77, [] {}, [&] { return int64_t{monitor}; },
       Case::kSwitches},
      {"I, a tool", Qt::Key_I, 73, [&] { s.CurrentTool = 2; }, nullptr},
      {"Z, a tool", Qt::Key_Z, 90, [&] { s.CurrentTool = 2; }, nullptr},
      {"plus", Qt::Key_Equal, 187, [&] { s.ChannelsShown = 8; },
       [&] { return int64_t{s.ChannelsShown}; }},
      {"minus", Qt::Key_Minus, 189, [&] { s.ChannelsShown = 20; },
       [&] { return int64_t{s.ChannelsShown}; }},
  };

  // A window a key opens by mistake is closed, so a failure shows instead of holding the suite.
  int32_t windows_opened = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ++windows_opened;
      modal->close();
      w->widget()->activateWindow();
    }
  });
  closer.start(300);

  enum Timing { kTapBetweenPasses, kReleaseQueuedInThePause, kSecondTapQueuedInThePause,
                kTwoTapsBetweenPasses, kHeldThreePasses };
  const char* timing_names[] = {"a tap between two passes", "the release queued in the pause",
                                "a second tap queued in the first's pause",
                                "two taps between two passes", "held over three passes"};

  for (const Case& c : cases) {
    for (int timing = kTapBetweenPasses; timing <= kHeldThreePasses; ++timing) {
      SCOPED_TRACE(std::string(c.name) + ", " + timing_names[timing]);
      if (s.InDrawingMode) w->cmdDoneLines_Click();
      w->EDITOR_DISPLAY->SetFocus();  // Tab moves the focus on
      s.ToolMode = 0;
      c.setup();
      const Qt::KeyboardModifiers mods = Qt::NoModifier;
      auto& keys = forms::KeyState::Instance();
      int32_t read = 0, changed = 0;
      int64_t value = c.effect ? c.effect() : 0;
      const auto pass = [&] {
        Pass();
        if (s.PressedKey == c.code) ++read;
        if (c.effect && c.effect() != value) ++changed, value = c.effect();
      };
      const bool once = c.kind == Case::kDropsWhatFollows;
      int32_t expected = 1;
      // A switch's passes read it held without acting again.
      int32_t expected_changes = -1;
      switch (timing) {
        case kTapBetweenPasses:
          Queue(QEvent::KeyPress, c.key, mods);
          Queue(QEvent::KeyRelease, c.key, mods);
          for (int i = 0; i < 3; ++i) pass();
          break;
        case kReleaseQueuedInThePause:
          Deliver(QEvent::KeyPress, c.key, mods);
          pass();
          Queue(QEvent::KeyRelease, c.key, mods);
          for (int i = 0; i < 2; ++i) pass();
          break;
        case kSecondTapQueuedInThePause:
          Deliver(QEvent::KeyPress, c.key, mods);
          Deliver(QEvent::KeyRelease, c.key, mods);
          pass();
          Queue(QEvent::KeyPress, c.key, mods);
          Queue(QEvent::KeyRelease, c.key, mods);
          for (int i = 0; i < 3; ++i) pass();
          expected = 2;
          break;
        case kTwoTapsBetweenPasses:
          for (int i = 0; i < 2; ++i) {
            Queue(QEvent::KeyPress, c.key, mods);
            Queue(QEvent::KeyRelease, c.key, mods);
          }
          for (int i = 0; i < 4; ++i) pass();
          expected = once ? 1 : 2;
          break;
        case kHeldThreePasses:
          Deliver(QEvent::KeyPress, c.key, mods);
          pass();
          Queue(QEvent::KeyPress, c.key, mods, true);  // the window system's repeat
          pass();
          pass();
          Queue(QEvent::KeyRelease, c.key, mods);
          for (int i = 0; i < 3; ++i) pass();
          expected = once ? 1 : 3;
          if (c.kind == Case::kSwitches) expected_changes = 1;
          break;
      }
      EXPECT_EQ(read, expected) << "passes that read the key";
      if (c.effect) {
        EXPECT_EQ(changed, expected_changes < 0 ? expected : expected_changes)
            << "actions seen in the window's state";
      }
      forms::DoEvents();
      keys.Reset();
    }
  }
  EXPECT_EQ(windows_opened, 0);
}

// Space as a hand presses it starts the show, and the press is still down at the run's first
// passes (held 0.02 to 0.5 s): the run stopped there at once. The press that starts a run never
// stops it, however long it is held; a new press stops it, tapped or held, and once: the held
// one starts nothing after. The same with the lights on, where the compile comes first.
TEST_F(FrmMainKeyTimingTest, TheSpaceThatStartsARunNeverStopsItAndANewPressStopsItOnce) {
  // With the lights on the run sends to the servers' ports.
  velkin::test::ServerPorts ports(velkin::test::StopperPorts());
  if (!ports.Free()) GTEST_SKIP() << ports.Why();
  const double song = 30;
  ArchSong(song);
  auto& s = w->State;

  int32_t plays = 0;  // counted after the real handler: one per run the keys started
  w->cmdPlay->Click.Connect([&] { ++plays; });
  auto& keys = forms::KeyState::Instance();
  bool shift_held = false;  // what the window system reports
  keys.SetHeldModifiersQuery(
      [&] { return shift_held ? Qt::KeyboardModifiers(Qt::ShiftModifier) : Qt::NoModifier; });
  struct Case {
    const char* name;
    int32_t mode;
    bool shift;        // Shift+Space: the run repeats until stopped
    bool second_held;  // the stopping press is held past the run's end, else a tap
  } cases[] = {
      {"lights off, a tap stops it", modPlayback::kGridPreview, false, false},
      {"lights off, a held press stops it", modPlayback::kGridPreview, false, true},
      {"lights off, Shift+Space, a held press ends the repeat", modPlayback::kGridPreview, true,
       true},
      {"lights on, a tap stops it", modPlayback::kGridAndLights, false, false},
      {"lights on, a held press stops it", modPlayback::kGridAndLights, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.OutputMode = c.mode;
    s.LoopPlayback = 0;
    w->lblTimeIndex->set_Caption("");
    plays = 0;
    const Qt::KeyboardModifiers mods = c.shift ? Qt::ShiftModifier : Qt::NoModifier;

    // The hand, served from the run's own pump: Space stays down until the show has played half
    // a second, then goes up; once the show has played on for another 0.3 s, Space is pressed
    // again. A run after that one (or a second round) is the keys' fault: it is stopped at once.
    enum Phase { kHeld, kReleased, kPressedAgain } phase = kHeld;
    double released_at = 0, last_shown = 0;
    bool ran_again = false;
    bool run_over = false;
    QTimer hand;
    hand.setInterval(5);
    QObject::connect(&hand, &QTimer::timeout, [&] {
      if (s.PlayState < 2) return;  // preparing: the compile, the pages
      const double at = Shown();
      if (run_over || at + 0.05 < last_shown) {
        ran_again = true;
        w->cmdStop_Click();
        return;
      }
      last_shown = at;
      if (phase == kHeld && at >= 0.5) {
        Queue(QEvent::KeyRelease, Qt::Key_Space, mods);
        if (c.shift) Queue(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        shift_held = false;
        released_at = at;
        phase = kReleased;
      } else if (phase == kReleased && at >= released_at + 0.3) {
        Queue(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        if (!c.second_held) Queue(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        phase = kPressedAgain;
      }
    });
    hand.start();

    shift_held = c.shift;
    Deliver(QEvent::KeyPress, Qt::Key_Space, mods);
    Pass();  // the run plays inside this pass until a press stops it
    run_over = true;
    const double stopped_at = Shown();
    EXPECT_EQ(phase, kPressedAgain)
        << "the run stopped at " << stopped_at << " s, the press that started it "
        << (phase == kHeld ? "still down" : "released");
    EXPECT_LT(stopped_at, song - 1) << "the show played to its end";
    EXPECT_EQ(s.PlayState, 0);
    EXPECT_EQ(s.LoopPlayback, 0);
    // The stopping press, still down or already up, starts nothing.
    for (int i = 0; i < 3; ++i) Pass();
    if (c.second_held) {
      Queue(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
      for (int i = 0; i < 2; ++i) Pass();
    }
    hand.stop();
    EXPECT_EQ(plays, 1) << "runs the keys started";
    EXPECT_FALSE(ran_again);
    forms::DoEvents();
    keys.Reset();
  }
  keys.SetHeldModifiersQuery({});
}

}  // namespace
