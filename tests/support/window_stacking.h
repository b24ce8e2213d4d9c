#pragma once

// Which of a program's windows may hide which, by the stacking rules window managers follow,
// and a watcher that looks at each modal window of the program as it opens and answers it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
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

// Whether `upper` may lie over `lower` although `lower` was shown after it. Window managers
// (ICCCM, EWMH) keep a stay-on-top window over every window that is not, and a window over the
// windows it is transient for, however the others are raised; all other windows lie in the
// order they were mapped or raised, the newest on top, and a click raises the one clicked.
inline bool MayCover(const QWidget* upper, const QWidget* lower) {
  const auto on_top = [](const QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  };
  if (on_top(upper) && !on_top(lower)) return true;
  const QWindow* target = lower->windowHandle();
  const QWindow* w = upper->windowHandle();
  for (const QWindow* p = w ? w->transientParent() : nullptr; p; p = p->transientParent()) {
    if (p == target) return true;
  }
  return false;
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
