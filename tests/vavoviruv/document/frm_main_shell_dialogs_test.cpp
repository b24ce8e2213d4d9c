#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "vavoviruv/document/frm_main.h"

namespace {

std::unique_ptr<frmMain> MainWindow() {
  return velkin::test::ShownMainWindow();
}

std::vector<QWidget*> ShownWindows(const QString& title) {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->isWindow() && w->isVisible() && w->windowTitle() == title) out.push_back(w);
  }
  return out;
}

// Runs `act` on the modal window with this title once it is up. It is looked for again until
// it shows, for a while: a busy machine can take longer than one tick to build it, and a modal
// window nobody closes would hang the test.
void WhenShown(const QString& title, std::function<void(QWidget*)> act, bool* seen,
               int tries = 500) {
  QTimer::singleShot(20, [=] {
    const auto shown = ShownWindows(title);
    *seen = shown.size() == 1;
    if (!shown.empty()) {
      act(shown.front());
    } else if (tries > 1) {
      WhenShown(title, act, seen, tries - 1);
    }
  });
}

TEST(MainWindowShellDialogs, PlaybackOptionsOpenModelessAndOnlyOnce) {
  auto w = MainWindow();
  w->ShowPlaybackOptions();
  w->ShowPlaybackOptions();
  EXPECT_EQ(ShownWindows("Playback Settings").size(), 1u);
  EXPECT_TRUE(w->Visible()) << "the main window stays usable";
}

// Windows the editor opens from its menus and keeps open stand over the editor, clear of the
// palette and the transport buttons (at the screen's corner a click on Play landed on a caption).
TEST(MainWindowShellDialogs, WindowsOpenOverTheEditorClearOfTheTransportButtons) {
  auto w = MainWindow();
  w->CurrentFile()->AVFile = "film.avi";  // the preview shows only for a video
  velkin::forms::DoEvents();
  const QRect editor = w->widget()->frameGeometry();
  const auto global = [](const QWidget* c) {
    return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
  };
  const QRect transport = global(w->cmdPlay->widget()).united(global(w->cmdMonitor->widget()));
  struct Case {
    const char* name;
    QString title;
    std::function<void()> open;
  } cases[] = {
      {"Playback Options", "Playback Settings", [&] { w->ShowPlaybackOptions(); }},
      {"Video Preview", "Video Playback Preview", [&] { w->ShowVideoPreview(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int showing = 1; showing <= 2; ++showing) {
      SCOPED_TRACE(showing);
      c.open();
      velkin::forms::DoEvents();
      // A move the window system makes as it shows the window again is followed by the
      // window's own placement a moment later: on a busy machine, look where it comes to rest.
      velkin::test::PumpUntil([&] {
        const auto now = ShownWindows(c.title);
        return now.size() == 1 && !now.front()->frameGeometry().intersects(transport);
      }, 5);
      const auto shown = ShownWindows(c.title);
      ASSERT_EQ(shown.size(), 1u);
      const QRect frame = shown.front()->frameGeometry();
      EXPECT_FALSE(frame.intersects(transport)) << "over the transport buttons";
      EXPECT_NEAR(frame.center().x(), editor.center().x(), 2);
      EXPECT_NEAR(frame.center().y(), editor.center().y(), 16);
      shown.front()->hide();
      velkin::forms::DoEvents();
    }
  }
}

TEST(MainWindowShellDialogs, TheDataSpyShowsTheDocumentModally) {
  auto w = MainWindow();
  bool seen = false;
  WhenShown(
      "Data Spy", [](QWidget* spy) { spy->close(); }, &seen);
  w->ShowDataSpy();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(ShownWindows("Data Spy").empty());
}

TEST(MainWindowShellDialogs, TheRampRateDialogChangesTheProgramsRate) {
  auto w = MainWindow();
  EXPECT_EQ(w->D2XXRampRate, 88200);
  bool seen = false;
  WhenShown(
      "D2XX Ramp Rate",
      [](QWidget* dialog) {
        dialog->findChild<QLineEdit*>()->setText("44100");
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
          if (b->text() == "Done") b->click();
        }
      },
      &seen);
  w->ShowD2XXRamp();
  EXPECT_TRUE(seen);
  EXPECT_EQ(w->D2XXRampRate, 44100);
}

}  // namespace
