#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/key_state.h"
#include "platform/forms/menu_item.h"

namespace velkin::forms {
namespace {

// A key event as the window system hands it to Qt: a press is first tried on the shortcuts
// (after the focus object had its say), then goes to the window unless a shortcut took it.
void Deliver(QWidget* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods, uint64_t at,
             bool flagged) {
  const QString text = key == Qt::Key_Control ? QString() : QString(QChar(key).toLower());
  if (type == QEvent::KeyPress &&
      qt_sendShortcutOverrideEvent(window->windowHandle(), at, key, mods, text, flagged))
    return;
  QKeyEvent e(type, key, mods, text, flagged);
  e.setTimestamp(at);
  QSpontaneKeyEvent::setSpontaneous(&e);
  QApplication::sendEvent(window->windowHandle(), &e);
}

class ShortcutForm : public Form {
 public:
  ShortcutForm() {
    save_.set_Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save_.Click.Connect([this] { ++saves; });
    AttachMenu(*this, file_);
  }
  int saves = 0;

 private:
  MenuItem file_{"&File"};
  MenuItem& save_ = file_.Add("&Save");
};

// Ctrl+S held past the repeat delay saves once, however Qt flags the window system's repeats (a
// release and a press sharing one timestamp) and however short the delay; a new press saves
// again, quick or late, and so does a press the program made itself (no timestamp).
TEST(MenuShortcut, AShortcutHeldActsOnceHoweverItsRepeatsAreFlagged) {
  struct Step {
    enum { kPress, kRelease, kPair } what;
    uint64_t at;
    bool flagged = false;
  };
  using S = Step;
  const auto hold = [](uint64_t from, std::vector<bool> flags, uint64_t delay = 660) {
    std::vector<Step> steps{{S::kPress, from}};
    uint64_t t = from + delay;
    for (bool f : flags) {
      steps.push_back({S::kPair, t, f});
      t += 40;
    }
    steps.push_back({S::kRelease, t});
    return steps;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int saves;
  } cases[] = {
      {"unflagged repeats", hold(1000, {false, false, false, false, false}), 1},
      {"flagged repeats", hold(1000, {true, true, true, true}), 1},
      {"mixed, unflagged first", hold(1000, {false, true, false, true, true, false}), 1},
      {"mixed, flagged first", hold(1000, {true, false, false, true, false}), 1},
      {"unflagged repeats, a 50 ms delay", hold(1000, {false, false, false, true, false}, 50), 1},
      {"unflagged repeats, a 100 ms delay", hold(1000, {false, true, false}, 100), 1},
      {"two taps",
       {{S::kPress, 1000}, {S::kRelease, 1050}, {S::kPress, 1100}, {S::kRelease, 1150}},
       2},
      {"two taps in one millisecond",
       {{S::kPress, 1000}, {S::kRelease, 1000}, {S::kPress, 1000}, {S::kRelease, 1000}},
       2},
      {"program-made presses",
       {{S::kPress, 0}, {S::kRelease, 0}, {S::kPress, 0}, {S::kRelease, 0}},
       2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState::Instance().Reset();
    ShortcutForm form;
    form.Show();
    QWidget* w = form.widget();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Held, then pressed again after a pause: the second hold is a press of its own.
    std::vector<Step> steps = c.steps;
    const uint64_t again = steps.back().at + 500;
    for (const Step& st : c.steps) {
      Step next = st;
      if (next.at != 0) next.at += again;
      steps.push_back(next);
    }
    Deliver(w, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 900, false);
    for (const Step& st : steps) {
      switch (st.what) {
        case S::kPress:
          Deliver(w, QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, st.at, false);
          break;
        case S::kRelease:
          Deliver(w, QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier, st.at, false);
          break;
        case S::kPair:
          Deliver(w, QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier, st.at, st.flagged);
          Deliver(w, QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, st.at, st.flagged);
          break;
      }
    }
    Deliver(w, QEvent::KeyRelease, Qt::Key_Control, {}, steps.back().at + 10, false);
    EXPECT_EQ(form.saves, 2 * c.saves);
    form.Hide();
  }
  KeyState::Instance().Reset();
}

}  // namespace
}  // namespace velkin::forms
