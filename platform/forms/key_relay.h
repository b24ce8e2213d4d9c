#pragma once

// Passes the keys typed in one window of the program on to another, as if typed there: a
// window that keeps the focus for its own sake (a full-screen output over the main window)
// leaves the keyboard to the window the user works in.

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace velkin::forms {

class KeyRelay : public QObject {
 public:
  // Takes the keys `from` and the child widgets it has now receive; `to` names the window they
  // go to, or null while they should stay where they are.
  KeyRelay(QWidget* from, std::function<QWidget*()> to);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> from_;
  std::function<QWidget*()> to_;
};

// Delivers a key press or release to `window` as its own: Alt with a letter opens the menu of
// that access key on its menu bar, a shortcut of its menus runs (once: a repeat of a held key
// is no shortcut), and anything else goes to its focus widget. Its focus widget may claim a
// key before the shortcuts, as it may when the window has the focus.
void DeliverKey(QWidget* window, const QKeyEvent& key);

}  // namespace velkin::forms
