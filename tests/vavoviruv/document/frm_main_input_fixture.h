#pragma once

// The main window fed the way the window system feeds it, for the input tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"

namespace velkin::test {

class FrmMainInputTest : public ::testing::Test {
 protected:
  FrmMainInputTest() {
    forms::KeyState::Instance().Reset();
    w = ShownMainWindow();
    PumpUntil([&] { return !w->State.RedrawBlocked; }, 2);
  }
  ~FrmMainInputTest() override { forms::KeyState::Instance().Reset(); }

  QWindow* MainWindow() { return w->widget()->windowHandle(); }
  // Where `widget`'s point lies in the main window, as the window system addresses it.
  QPoint InMainWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(w->widget()->window(), at);
  }

  // Thirty-two channels, twenty of them shown, each lit from the start, with Set Intensity
  // chosen: whatever the tool does over any row shows in the events.
  void PaintedRows() {
    auto file = w->CurrentFile();
    for (int32_t i = 1; i <= 32; ++i) {
      file->Channels()->Add(1, 1, i, "Row " + std::to_string(i), i);
      const int32_t e = file->Events()->Add(1, 1, i, 0, true);
      file->Events()->SetCommand(e, 33);
      file->Events()->SetStartIntensity(e, 120);
      file->Events()->SetEndIntensity(e, 120);
    }
    file->Length = 705600;
    for (int32_t t : {0, 88200, 705600}) file->Timeline()->Add(t);
    w->State.ViewStart = 0;
    w->State.ViewSpan = 705600;
    w->State.FirstChannel = 1;
    w->State.ChannelsShown = 20;
    w->State.CurrentTool = 33;  // Set Intensity
    w->RefreshGrid(-1, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget()));
  }
  // The events, one line each, of every channel but `except`.
  std::vector<std::string> Events(int32_t except = 0) {
    std::vector<std::string> out;
    const auto events = w->CurrentFile()->Events();
    for (int32_t i = 0; i <= events->GetBounds(); ++i) {
      const auto e = events->Record(i);
      if (e.Channel == except) continue;
      out.push_back("channel " + std::to_string(e.Channel) + " at " +
                    std::to_string(e.SampleNumber) + ": " + std::to_string(e.Command) + " " +
                    std::to_string(e.StartIntensity) + "-" + std::to_string(e.EndIntensity));
    }
    return out;
  }
  // Right click on the channel bar's row `row`: its menu opens there, over the grid, and `act`
  // runs while it is open. Returns once the menu has closed.
  void WithChannelMenu(int32_t row, std::function<void(QMenu*)> act) {
    QWidget* bar = w->EDITOR_CHANNELBUTTONS->widget();
    const int row_height = bar->height() / w->State.ChannelsShown;
    const QPoint at(bar->width() / 2, row_height * (row - 1) + row_height / 2);
    QCursor::setPos(bar->mapToGlobal(at));
    forms::DoEvents();
    WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
              [act] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                act(menu);
                if (menu && menu->isVisible())
                  menu->close();  // a failed step must not hold the test
              });
    QTest::mousePress(MainWindow(), Qt::RightButton, {}, InMainWindow(bar, at));
    QTest::mouseRelease(MainWindow(), Qt::RightButton, {}, InMainWindow(bar, at));
  }
  // The pointer on `item` of the open `menu`, which must lie over the grid; its position in the
  // menu's window.
  QPoint PointAt(QMenu* menu, forms::MenuItem* item) {
    const QPoint centre = menu->actionGeometry(item->action()).center();
    const QPoint global = menu->mapToGlobal(centre);
    QWidget* grid = w->EDITOR_DISPLAY->widget();
    EXPECT_TRUE(grid->rect().contains(grid->mapFromGlobal(global)))
        << "the item is not over the grid";
    QCursor::setPos(global);
    return centre;
  }
  // A click on the menu's window, the way the window system gives it while the menu has the
  // input: the press and release together (a tap), or the release a while after the press with
  // the editor loop running in between.
  static void Click(QMenu* menu, QPoint at, bool held) {
    if (!held) {
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
      return;
    }
    QTest::mousePress(menu->windowHandle(), Qt::LeftButton, {}, at);
    PumpUntil([] { return false; }, 0.15);
    QTest::mouseRelease(menu->windowHandle(), Qt::LeftButton, {}, at);
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
  std::unique_ptr<frmMain> w;
};

// Presses and releases as the window system queues them. The editor loop's timer is served
// before input already waiting, and a command's pause blocks the thread, so a pass may poll
// while a press or its release still waits in the queue. Whatever the order, every key command
// acts once per press; held, it acts once per pass (a switch, once), and not after the release.
// The test runs every pass itself: the window's own timer is off, or a pass it does not count
// (from the pump of a delivered key) would take a press now and then.
class FrmMainKeyTimingTest : public FrmMainInputTest {
 protected:
  FrmMainKeyTimingTest() { w->Timer1.set_Enabled(false); }

  // One pass of the editor loop, as a tick of its timer runs it.
  void Pass() {
    EXPECT_FALSE(w->Timer1.Enabled()) << "a pass the test does not run may take a press";
    w->Timer1.Tick.Raise();
  }
  // One key as a hand gives it. `Queue` leaves the event waiting, as the window system does
  // while the thread sleeps; `Deliver` has it served before the next pass.
  void Queue(QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool repeat = false) {
    QCoreApplication::postEvent(MainWindow(), new QKeyEvent(type, key, mods, QString(), repeat));
  }
  void Deliver(QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    if (type == QEvent::KeyPress) {
      QTest::keyPress(MainWindow(), static_cast<Qt::Key>(key), mods);
    } else {
      QTest::keyRelease(MainWindow(), static_cast<Qt::Key>(key), mods);
    }
  }

  // A song of `seconds` with a channel of a virtual adapter that the show lights, ready to play,
  // the grid with the focus.
  void ArchSong(double seconds) {
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    LoadArchShow(*w, WriteTone(FreshDir("media") / "song.wav", seconds), seconds, 8);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget()));
    w->EDITOR_DISPLAY->SetFocus();
  }
  // The running time the window shows, in seconds.
  double Shown() {
    const std::string t = w->lblTimeIndex->Caption();
    const auto colon = t.find(':');
    if (colon == std::string::npos) return 0.0;
    return std::atoi(t.substr(0, colon).c_str()) * 60 + std::atof(t.substr(colon + 1).c_str());
  }
};

}  // namespace velkin::test
