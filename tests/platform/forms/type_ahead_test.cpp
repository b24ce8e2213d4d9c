// Keys typed ahead of a box or file dialog: the program's real Qt dialogs, keys stamped as the
// window system stamps them, on a clock the test moves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "platform/forms/dialog_service.h"
#include "platform/forms/key_state.h"
#include "platform/forms/type_ahead_guard.h"
#include "platform/forms/window_helpers.h"
#include "platform/timing/manual_clock.h"

namespace velkin::forms {
namespace {

constexpr int64_t kStart = 50'000;  // ms, on the clock and in the window system alike

class TypeAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KeyState::Instance().SetClock(clock);
    // The key state learns how the window system's stamps run from a key it saw arrive at once:
    // the Return that opened the box.
    QWidget main;
    Key(&main, QEvent::KeyPress, Qt::Key_Return, Now());
    Key(&main, QEvent::KeyRelease, Qt::Key_Return, Now());
    KeyState::Instance().Reset();
    // A key that wrongly goes unanswered must not leave a box waiting for ever.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { CloseWindowsOver(nullptr); });
    watchdog.start(20'000);
  }
  void TearDown() override {
    KeyState::Instance().SetClock(nullptr);
    KeyState::Instance().Reset();
  }

  uint64_t Now() const { return static_cast<uint64_t>(clock->NowMs()); }
  void At(int64_t ms) { clock->AdvanceNs((kStart + ms - clock->NowMs()) * 1'000'000); }

  static void Key(QWidget* to, QEvent::Type type, int key, uint64_t stamp) {
    const QString text = key == Qt::Key_Space ? " " : key == Qt::Key_Return ? "\r" : QString();
    if (type == QEvent::KeyPress) {
      QKeyEvent over(QEvent::ShortcutOverride, key, {}, text);
      over.setTimestamp(stamp);
      QCoreApplication::sendEvent(to, &over);
    }
    QKeyEvent e(type, key, {}, text);
    e.setTimestamp(stamp);
    QCoreApplication::sendEvent(to, &e);
  }
  // A tap on the focused control of the modal window, pressed at `stamp` and let go now.
  void Tap(int key, uint64_t stamp) {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (!modal) return;
    QWidget* to = modal->focusWidget() ? modal->focusWidget() : modal.data();
    Key(to, QEvent::KeyPress, key, stamp);
    if (modal && to) Key(to, QEvent::KeyRelease, key, std::max(stamp, Now()));
  }
  // Runs `act` once the modal window is on screen, with the clock still at the start.
  static void WhenOnScreen(std::function<void()> act) {
    auto* timer = new QTimer();
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
      timer->stop();
      timer->deleteLater();
      act();
    });
    timer->start();
  }

  std::shared_ptr<timing::ManualClock> clock =
      std::make_shared<timing::ManualClock>(kStart * 1'000'000);
  QTimer watchdog;
};

// A key pressed before the box was on screen, or too soon after for anyone to have read it,
// is no answer; the box waits for a key pressed after that. Each case's first key, when it is
// dropped, is followed by N (or Return for a box of OK alone) pressed long after.
TEST_F(TypeAheadTest, AMessageBoxTakesOnlyKeysPressedOnceItWasRead) {
  constexpr int64_t kRead = TypeAheadGuard::kMessageReadMs;
  constexpr int64_t kWeigh = TypeAheadGuard::kQuestionReadMs;
  struct Case {
    const char* name;
    int32_t buttons;
    int key;
    int64_t pressed;  // ms from the box coming on screen
    MsgBoxResult answer;
  } cases[] = {
      {"Space typed after the Return that raised it", vbYesNo, Qt::Key_Space, -20, vbNo},
      {"Return typed ahead", vbYesNo, Qt::Key_Return, -5, vbNo},
      {"Space as it came up", vbYesNo, Qt::Key_Space, kRead - 1, vbNo},
      {"Space in the rhythm of the keys before it", vbYesNo, Qt::Key_Space, kWeigh - 50, vbNo},
      {"Space once weighed", vbYesNo, Qt::Key_Space, kWeigh, vbYes},
      {"Return once weighed", vbYesNo, Qt::Key_Return, kWeigh + 400, vbYes},
      {"Space typed during a save, at its summary", vbOKOnly, Qt::Key_Space, -200, vbOK},
      {"Space at the summary once read", vbOKOnly + vbInformation, Qt::Key_Space, kRead, vbOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(0);
    bool first_answered = false;
    WhenOnScreen([&] {
      At(std::max<int64_t>(c.pressed, 0));
      Tap(c.key, static_cast<uint64_t>(kStart + c.pressed));
      first_answered = QApplication::activeModalWidget() == nullptr;
      if (first_answered) return;
      At(2'000);
      Tap((c.buttons & 0x0F) == vbYesNo ? Qt::Key_N : Qt::Key_Return, Now());
    });
    QtDialogService qt;
    EXPECT_EQ(qt.MsgBox("File already exists.  Overwrite?", c.buttons, "File Already Exists"),
              c.answer);
    const bool question = (c.buttons & 0x0F) == vbYesNo;
    EXPECT_EQ(first_answered, c.pressed >= (question ? kWeigh : kRead));
  }
}

// "File already exists.  Overwrite?": a key typed 0.3 to 0.45 s after it came up, as a user who
// saves and goes on to play types Space after the Return, never answers Yes; No is its default.
// An answer at a reading pace takes the first press.
TEST_F(TypeAheadTest, AKeyInTheRhythmOfTypingNeverAnswersYesToOverwrite) {
  constexpr int64_t kWeigh = TypeAheadGuard::kQuestionReadMs;
  struct Case {
    const char* name;
    int key;
    int64_t pressed;  // ms from the box coming on screen
    MsgBoxResult answer;
    bool first_taken;
  } cases[] = {
      {"Space 0.3 s after", Qt::Key_Space, 300, vbNo, false},
      {"Space 0.35 s after", Qt::Key_Space, 350, vbNo, false},
      {"Space 0.45 s after", Qt::Key_Space, 450, vbNo, false},
      {"Return 0.3 s after", Qt::Key_Return, 300, vbNo, false},
      {"Y 0.4 s after", Qt::Key_Y, 400, vbNo, false},
      {"Space at a reading pace: the default, No", Qt::Key_Space, kWeigh + 200, vbNo, true},
      {"Return at a reading pace: the default, No", Qt::Key_Return, kWeigh + 200, vbNo, true},
      {"Y at a reading pace", Qt::Key_Y, kWeigh + 200, vbYes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(0);
    bool first_answered = false;
    WhenOnScreen([&] {
      At(c.pressed);
      Tap(c.key, static_cast<uint64_t>(kStart + c.pressed));
      // A letter clicks its button with a short show of the press.
      for (int i = 0; c.key == Qt::Key_Y && i < 200 && QApplication::activeModalWidget(); ++i) {
        QTest::qWait(10);
      }
      first_answered = QApplication::activeModalWidget() == nullptr;
      if (first_answered) return;
      At(2'000);
      Tap(Qt::Key_N, Now());
    });
    QtDialogService qt;
    EXPECT_EQ(qt.MsgBox("File already exists.  Overwrite?", vbYesNo + vbDefaultButton2,
                        "File Already Exists"),
              c.answer);
    EXPECT_EQ(first_answered, c.first_taken);
  }
}

// Only Yes or No answers a Yes/No question: Esc and the window manager's close, once it was
// read, leave it standing (the program can still end it). A box with Cancel takes them as
// Cancel, one of OK alone as OK.
TEST_F(TypeAheadTest, OnlyAButtonAnswersAYesNoQuestion) {
  struct Case {
    const char* name;
    int32_t buttons;
    bool by_close;           // the window manager's close, else Esc
    MsgBoxResult dismissed;  // what Esc or the close answers; 0 when they leave it standing
  } cases[] = {
      {"Esc on Yes/No", vbYesNo, false, MsgBoxResult{}},
      {"close on Yes/No", vbYesNo + vbQuestion, true, MsgBoxResult{}},
      {"Esc on Yes/No/Cancel", vbYesNoCancel, false, vbCancel},
      {"close on Yes/No/Cancel", vbYesNoCancel, true, vbCancel},
      {"Esc on OK", vbOKOnly, false, vbOK},
      {"close on OK/Cancel", vbOKCancel, true, vbCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(0);
    bool standing = false;
    WhenOnScreen([&] {
      QWidget* box = QApplication::activeModalWidget();
      At(2'000);
      if (c.by_close) {
        QCloseEvent close;  // as the window manager's close arrives
        QCoreApplication::sendEvent(box->windowHandle(), &close);
      } else {
        Tap(Qt::Key_Escape, Now());
      }
      standing = QApplication::activeModalWidget() == box;
      if (!standing) return;
      At(4'000);
      Tap(Qt::Key_N, Now());
    });
    QtDialogService qt;
    const MsgBoxResult answer = qt.MsgBox(
        "The current file has changed since the last save, "
        "would you like to save it before continuing?",
        c.buttons, "Prompt Save");
    EXPECT_EQ(standing, c.dismissed == MsgBoxResult{});
    EXPECT_EQ(answer, standing ? vbNo : c.dismissed);
  }
  // Ended by the program (a stop signal closing its windows), it answers as it always did.
  WhenOnScreen([] { CloseWindowsOver(nullptr); });
  QtDialogService qt;
  EXPECT_EQ(qt.MsgBox("Are you sure?", vbYesNo, "Confirm"), CloseBoxAnswer(vbYesNo));
}

// The box answered nothing by a key held since before it came up, whose repeats arrive after.
TEST_F(TypeAheadTest, RepeatsOfAKeyHeldSinceBeforeTheBoxAreNoAnswer) {
  WhenOnScreen([&] {
    QWidget* to = QApplication::activeModalWidget()->focusWidget();
    Key(to, QEvent::KeyPress, Qt::Key_Return, kStart - 10);
    // The window system's repeats, 25 a second, each a release and a press of one stamp.
    for (int64_t at = 650; at < 1500; at += 40) {
      At(at);
      Key(to, QEvent::KeyRelease, Qt::Key_Return, Now());
      Key(to, QEvent::KeyPress, Qt::Key_Return, Now());
      if (!QApplication::activeModalWidget()) return;
    }
    At(1500);
    Key(to, QEvent::KeyRelease, Qt::Key_Return, Now());
    At(2000);
    Tap(Qt::Key_N, Now());
  });
  QtDialogService qt;
  EXPECT_EQ(qt.MsgBox("File already exists.  Overwrite?", vbYesNo, "File Already Exists"), vbNo);
}

// A file dialog is typed into as soon as anyone could have seen it, but not before: a Return
// typed in one burst with the Ctrl+O that opens it comes a few ms after the window system shows
// it, before a person could react, and must not choose the name it offers.
TEST_F(TypeAheadTest, AFileDialogTakesKeysPressedOnceItIsOnScreen) {
  constexpr int64_t kSeen = TypeAheadGuard::kDialogSeenMs;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string preset = (dir.path() + "/show.qvs").toStdString();
  struct Case {
    const char* name;
    int64_t pressed;  // the Return, ms from the dialog coming on screen
    bool chosen;
  } cases[] = {
      {"Return typed ahead", -30, false},
      {"Return in one burst with the key that opened it", 8, false},
      {"Return as it came up", kSeen - 1, false},
      {"Return once seen", kSeen, true},
      {"Return a while after", kSeen + 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(0);
    WhenOnScreen([&] {
      At(std::max<int64_t>(c.pressed, 0));
      Tap(Qt::Key_Return, static_cast<uint64_t>(kStart + c.pressed));
      if (!QApplication::activeModalWidget()) return;
      At(2'000);
      Tap(Qt::Key_Escape, Now());
    });
    FileDialogRequest request;
    request.title = "Save Sequence As";
    request.filter = "Velkin Show Sequences (*.qvs) |*.qvs";
    request.file_name = preset;
    request.confirm_overwrite = false;
    QtDialogService qt;
    const auto path = qt.ShowSave(request);
    EXPECT_EQ(path.has_value(), c.chosen);
    if (path) {
      EXPECT_EQ(*path, preset);
    }
  }
}

// A key handled before the box is on screen at all is no answer, whatever its stamp.
TEST_F(TypeAheadTest, AKeyHandledBeforeTheBoxIsOnScreenIsNoAnswer) {
  struct OnShow : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* w = qobject_cast<QWidget*>(watched);
      if (event->type() == QEvent::Show && w && w->isWindow() && !sent) {
        sent = true;
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, {}, "\r");
        QCoreApplication::sendEvent(w, &e);  // stamp 0: made here, at once
      }
      return false;
    }
    bool sent = false;
  } on_show;
  qApp->installEventFilter(&on_show);
  WhenOnScreen([&] {
    At(2'000);
    Tap(Qt::Key_N, Now());
  });
  QtDialogService qt;
  EXPECT_EQ(qt.MsgBox("File already exists.  Overwrite?", vbYesNo, "File Already Exists"), vbNo);
  qApp->removeEventFilter(&on_show);
  EXPECT_TRUE(on_show.sent);
}

}  // namespace
}  // namespace velkin::forms
