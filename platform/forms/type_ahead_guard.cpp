#include "platform/forms/type_ahead_guard.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWindow>

#include "platform/forms/key_state.h"

namespace velkin::forms {

namespace {
// A key handled this long after its dialog came up is the user's, whatever its stamp says: a
// stamp on another count than the one learned must not leave a box deaf to the keyboard.
constexpr int64_t kTrustArrivalMs = 2000;

int KeyId(const QKeyEvent& e) {
  return e.key() != 0 ? e.key() : -static_cast<int>(e.nativeScanCode());
}
}  // namespace

TypeAheadGuard::TypeAheadGuard() {
  // Installed after the key state's filter, so it runs first: a dropped key is never recorded.
  KeyState::Instance();
  QCoreApplication::instance()->installEventFilter(this);
}

TypeAheadGuard::~TypeAheadGuard() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

TypeAheadGuard::Window* TypeAheadGuard::Guarded(QObject* watched) {
  QWidget* top = nullptr;
  if (auto* widget = qobject_cast<QWidget*>(watched)) top = widget->window();
  for (Window& w : windows_) {
    if (!w.widget) continue;
    if (w.widget == top || (!top && w.widget->windowHandle() == watched)) return &w;
  }
  return nullptr;
}

bool TypeAheadGuard::IsRepeat(const QKeyEvent& e) const {
  // The window system repeats a held key as a release and a press of one stamp.
  if (e.isAutoRepeat()) return true;
  const auto k = keys_.find(KeyId(e));
  return k != keys_.end() && e.timestamp() != 0 && e.timestamp() == k->second.released_at;
}

bool TypeAheadGuard::Takes(const Window& w, const QKeyEvent& e) {
  if (w.exposed_at < 0) return false;  // not on screen yet
  if (IsRepeat(e)) {
    // Repeats go where the first press went: a key held since before the dialog is no answer.
    const auto k = keys_.find(KeyId(e));
    return k != keys_.end() && k->second.owner == Key::kTaken;
  }
  KeyState& keys = KeyState::Instance();
  if (keys.PressedAtMs(e.timestamp()) >= w.exposed_at + w.read_ms) return true;
  return keys.NowMs() - w.exposed_at > kTrustArrivalMs;
}

bool TypeAheadGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show: {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (!dialog || !dialog->isWindow()) break;
      Window* w = Guarded(dialog);
      if (!w) w = &windows_.emplace_back();
      w->widget = dialog;
      w->read_ms = kDialogSeenMs;
      if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        const bool question = box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
        w->read_ms = question ? kQuestionReadMs : kMessageReadMs;
      }
      w->exposed_at = -1;
      break;
    }
    case QEvent::Expose: {
      auto* window = qobject_cast<QWindow*>(watched);
      Window* w = window ? Guarded(window) : nullptr;
      if (w && w->exposed_at < 0 && window->isExposed())
        w->exposed_at = KeyState::Instance().NowMs();
      break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const Window* w = Guarded(watched);
      if (!w) break;
      const auto& e = *static_cast<QKeyEvent*>(event);
      if (event->type() == QEvent::KeyRelease) {
        // A release of a key pressed elsewhere goes on: it answers nothing, and the key state
        // waits for it.
        Key& k = keys_[KeyId(e)];
        k.released_at = e.timestamp();
        if (k.owner != Key::kDropped) break;
        return true;
      }
      const bool takes = Takes(*w, e);
      if (event->type() == QEvent::KeyPress) {
        // A repeat keeps the owner of the press it repeats.
        if (!IsRepeat(e)) keys_[KeyId(e)].owner = takes ? Key::kTaken : Key::kDropped;
      } else if (!takes) {
        event->accept();  // no shortcut either: the press then comes here and is dropped
      }
      if (!takes) return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velkin::forms
