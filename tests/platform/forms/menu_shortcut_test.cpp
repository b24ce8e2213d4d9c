#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/key_relay.h"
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
  MenuItem file_{"&File"};
  MenuItem& save_ = file_.Add("&Save");
};

// A window that keeps no keys: they go on to `to`, as the scheduler's full-screen output passes
// them to its main window.
class RelayingForm : public Form {
 public:
  explicit RelayingForm(QWidget* to) { new KeyRelay(widget(), [to] { return to; }); }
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
  for (const bool relayed : {false, true})
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(relayed ? "typed in a window that passes its keys on" : "typed in the window");
    KeyState::Instance().Reset();
    ShortcutForm form;
    form.Show();
    RelayingForm other(form.widget());
    if (relayed) other.Show();
    QWidget* w = relayed ? other.widget() : form.widget();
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
    other.Hide();
    form.Hide();
  }
  KeyState::Instance().Reset();
}

// Keys typed in a window that passes them on act in the other window as if typed there: an
// access key opens its menu, a shortcut runs unless disabled or claimed by the focus widget, and
// the rest reach that widget. With the other window hidden, nothing acts there.
TEST(MenuShortcut, KeysPassedOnActInTheOtherWindowAsTypedThere) {
  KeyState::Instance().Reset();
  ShortcutForm form;
  auto* edit = new QLineEdit(form.widget());
  form.Show();
  edit->setFocus();
  RelayingForm other(form.widget());
  other.Show();
  // Select All, which a line edit with the focus claims for itself.
  int selects = 0;
  MenuItem& all = form.file_.Add("Select &All");
  all.set_Shortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  all.Click.Connect([&] { ++selects; });
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    bool save_enabled;
    bool shown;
    bool menu_open;
    int saves;
    const char* text;
  } cases[] = {
      {"Alt+F opens the File menu", Qt::Key_F, Qt::AltModifier, true, true, true, 0, ""},
      {"Ctrl+S saves", Qt::Key_S, Qt::ControlModifier, true, true, false, 1, ""},
      {"Ctrl+S with Save disabled", Qt::Key_S, Qt::ControlModifier, false, true, false, 0, ""},
      {"a letter reaches the focus widget", Qt::Key_Q, Qt::NoModifier, true, true, false, 0, "q"},
      {"Ctrl+A taken by the focus widget", Qt::Key_A, Qt::ControlModifier, true, true, false, 0,
       ""},
      {"the target hidden", Qt::Key_S, Qt::ControlModifier, true, false, false, 0, ""},
  };
  uint64_t at = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.saves = 0;
    edit->clear();
    form.save_.set_Enabled(c.save_enabled);
    if (c.shown) {
      form.Show();
    } else {
      form.Hide();
    }
    other.widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.widget()));
    Deliver(other.widget(), QEvent::KeyPress, c.key, c.mods, at, false);
    Deliver(other.widget(), QEvent::KeyRelease, c.key, c.mods, at + 30, false);
    at += 100;
    EXPECT_EQ(form.file_.menu()->isVisible(), c.menu_open);
    EXPECT_EQ(form.saves, c.saves);
    EXPECT_EQ(edit->text().toStdString(), c.text);
    EXPECT_EQ(selects, 0) << "a shortcut took the focus widget's key";
    form.file_.menu()->hide();
  }
  KeyState::Instance().Reset();
}

}  // namespace
}  // namespace velkin::forms
