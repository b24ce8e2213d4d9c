#pragma once

// Which of a program's windows may hide which and which go with another when it is iconified, by
// the rules window managers follow, and a watcher that looks at each modal window of the program
// as it opens and answers it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace velkin::test {

// Whether `w` is transient for `owner`, directly or through windows in between. A window Qt
// names no transient parent for is not (a dialog's hint then points at Qt's hidden leader
// window, which the window manager does not manage).
inline bool TransientFor(const QWidget* w, const QWidget* owner) {
  const QWindow* target = owner->windowHandle();
  const QWindow* h = w->windowHandle();
  for (const QWindow* p = h ? h->transientParent() : nullptr; p; p = p->transientParent()) {
    if (p == target) return true;
  }
  return false;
}

// Whether `upper` may lie over `lower` although `lower` was shown after it. Window managers
// (ICCCM, EWMH) keep a stay-on-top window over every window that is not, a full-screen window
// that has the focus over the others of its screen, and a window over the windows it is
// transient for, however the others are raised; all other windows lie in the order they were
// mapped or raised, the newest on top, and a click raises the one clicked.
inline bool MayCover(const QWidget* upper, const QWidget* lower) {
  const auto on_top = [](const QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  };
  if (on_top(upper) && !on_top(lower)) return true;
  const QWindow* h = upper->windowHandle();
  if (h && h == QGuiApplication::focusWindow() && (h->windowStates() & Qt::WindowFullScreen) &&
      !TransientFor(lower, upper)) {
    return true;
  }
  return TransientFor(upper, lower);
}

// Whether `w` is unmapped when `owner` is iconified (minimised): window managers iconify a
// window with every window it is transient for, and map it again only once that is restored.
inline bool IconifiedWith(const QWidget* w, const QWidget* owner) {
  return w != owner && TransientFor(w, owner);
}

// Closes a modal window as a user who declines does: a message box's No, Cancel or OK, a
// dialog's Cancel, any other window hidden.
inline void Decline(QWidget* w) {
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    for (auto b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
      if (QAbstractButton* button = box->button(b)) {
        button->click();
        return;
      }
    }
  }
  if (auto* dialog = qobject_cast<QDialog*>(w)) {
    dialog->reject();
    return;
  }
  w->hide();
}

// Each time another window becomes the program's active modal window, `look` is called with it,
// then the next of `answers` (or Decline, when they are used up) acts on it from the event loop.
class ModalWatcher {
 public:
  using Answer = std::function<void(QWidget*)>;
  ModalWatcher(std::function<void(QWidget*)> look, std::vector<Answer> answers = {})
      : look_(std::move(look)), answers_(std::move(answers)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // How many modal windows were looked at.
  size_t Seen() const { return seen_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_) return;
    last_ = modal;
    ++seen_;
    look_(modal);
    Answer answer = next_ < answers_.size() ? answers_[next_++] : Answer(Decline);
    QPointer<QWidget> target(modal);
    // Not from inside this call: an answer may open the next modal window.
    QTimer::singleShot(0, &timer_, [answer, target] {
      if (target) answer(target);
    });
  }

  std::function<void(QWidget*)> look_;
  std::vector<Answer> answers_;
  size_t next_ = 0;
  size_t seen_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace velkin::test
