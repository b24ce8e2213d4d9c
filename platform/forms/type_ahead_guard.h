#pragma once

// Keys typed ahead reach whatever window has the focus when the program gets round to them: a
// Space typed just after the Return that closed Save As, or while a long save ran, lands on the
// question or message shown meanwhile and answers it before anyone saw it. While a guard lives,
// each dialog window shown takes only keys pressed a reaction time after it came on screen; a
// message box, which one key answers, only keys pressed a reading time after that; a Yes/No
// question, whose answer may replace or discard work, only keys pressed after it was read and
// weighed. A key pressed earlier is dropped with its repeats and its release, so it neither
// answers nor half-presses a button.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

class QKeyEvent;

namespace velkin::forms {

class TypeAheadGuard : public QObject {
 public:
  // How long after a message box is on screen a key may answer it (ms): quicker than a person
  // reads and answers a box.
  static constexpr int64_t kMessageReadMs = 250;
  // How long after a Yes/No question is on screen a key may answer it (ms): keys typed on in
  // the rhythm of those before it ("Return, Space" to save and play) come within it.
  static constexpr int64_t kQuestionReadMs = 500;
  // How long after any other dialog is on screen a key may reach it (ms): nobody reacts to a
  // window sooner, while keys typed in one burst with the one that opened it come within it.
  static constexpr int64_t kDialogSeenMs = 100;

  TypeAheadGuard();
  ~TypeAheadGuard() override;
  TypeAheadGuard(const TypeAheadGuard&) = delete;
  TypeAheadGuard& operator=(const TypeAheadGuard&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Window {
    QPointer<QWidget> widget;
    int64_t read_ms = 0;       // how long after it is on screen keys count
    int64_t exposed_at = -1;   // clock ms, -1 until on screen
  };
  struct Key {
    enum Owner { kElsewhere, kDropped, kTaken } owner = kElsewhere;  // where its press went
    uint64_t released_at = 0;  // window-system stamp of its last release
  };
  Window* Guarded(QObject* watched);
  bool IsRepeat(const QKeyEvent& e) const;
  // The press belongs to the dialog: pressed once it was seen, or a repeat of such a press.
  bool Takes(const Window& w, const QKeyEvent& e);

  std::vector<Window> windows_;
  std::map<int, Key> keys_;
};

}  // namespace velkin::forms
