// The main window fed the way the window system feeds it: presses and releases arrive as events
// of its window, in the order and at the moments a hand and the X server give them, not as calls
// into the key state.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;

class FrmMainInputTest : public ::testing::Test {
 protected:
  FrmMainInputTest() {
    forms::KeyState::Instance().Reset();
    w = velkin::test::ShownMainWindow();
    velkin::test::PumpUntil([&] { return !w->State.RedrawBlocked; }, 2);
  }
  ~FrmMainInputTest() override { forms::KeyState::Instance().Reset(); }

  QWindow* MainWindow() { return w->widget()->windowHandle(); }
  // Where `widget`'s point lies in the main window, as the window system addresses it.
  QPoint InMainWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(w->widget()->window(), at);
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
  std::unique_ptr<frmMain> w;
};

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

}  // namespace
