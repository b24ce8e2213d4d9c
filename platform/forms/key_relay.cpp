#include "platform/forms/key_relay.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace velkin::forms {
namespace {

std::unique_ptr<QKeyEvent> Copy(QEvent::Type type, const QKeyEvent& k, const QString& text) {
  auto e = std::make_unique<QKeyEvent>(type, k.key(), k.modifiers(), k.nativeScanCode(),
                                       k.nativeVirtualKey(), k.nativeModifiers(), text,
                                       k.isAutoRepeat(), k.count());
  // The key state pairs a held key's repeats by the window system's time.
  e->setTimestamp(k.timestamp());
  e->ignore();
  return e;
}

QMenuBar* MenuBar(QWidget* window) {
  return window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// The letter after the first single "&", upper case; 0 for none.
int AccessKey(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text[i + 1].toUpper().unicode();
    ++i;  // "&&" is a plain "&"
  }
  return 0;
}

// Alt with a letter: the bar opens the menu of that access key, its first item chosen, as the
// bar's own shortcut does.
bool OpenMenu(QWidget* window, const QKeyEvent& k) {
  const Qt::KeyboardModifiers mods = k.modifiers();
  if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  if (k.key() < Qt::Key_0 || k.key() > Qt::Key_Z) return false;
  QMenuBar* bar = MenuBar(window);
  if (!bar || !bar->isVisible() || !bar->isEnabled() || window->isMinimized()) return false;
  const QList<QAction*> menus = bar->actions();
  const bool known = std::any_of(menus.begin(), menus.end(), [&](QAction* a) {
    return a->isVisible() && a->isEnabled() && AccessKey(a->text()) == k.key();
  });
  if (!known) return false;
  // The bar reads the letter from the text, which the window system may leave empty with Alt.
  const QString text = k.text().size() == 1 ? k.text() : QString(QChar(k.key())).toLower();
  auto press = Copy(QEvent::KeyPress, k, text);
  QCoreApplication::sendEvent(bar, press.get());
  return press->isAccepted();
}

void Collect(const QList<QAction*>& actions, const QKeySequence& keys, std::vector<QAction*>& out) {
  for (QAction* a : actions) {
    if (!a->isVisible()) continue;
    if (a->isEnabled() && a->shortcuts().contains(keys) &&
        std::find(out.begin(), out.end(), a) == out.end()) {
      out.push_back(a);
    }
    if (a->menu()) Collect(a->menu()->actions(), keys, out);
  }
}

bool RunShortcut(QWidget* window, const QKeyEvent& k) {
  std::vector<QAction*> found;
  Collect(window->actions(), QKeySequence(k.keyCombination()), found);
  if (QMenuBar* bar = MenuBar(window)) Collect(bar->actions(), QKeySequence(k.keyCombination()), found);
  // An ambiguous shortcut runs nothing, as in the window itself.
  if (found.size() != 1) return false;
  found.front()->trigger();
  return true;
}

}  // namespace

void DeliverKey(QWidget* window, const QKeyEvent& key) {
  QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
  if (key.type() == QEvent::KeyPress) {
    // Taken here, a repeat or a key the focus widget wants for itself is no shortcut.
    auto over = Copy(QEvent::ShortcutOverride, key, key.text());
    QCoreApplication::sendEvent(focus, over.get());
    if (!over->isAccepted() && (OpenMenu(window, key) || RunShortcut(window, key))) return;
  }
  auto copy = Copy(key.type(), key, key.text());
  QCoreApplication::sendEvent(focus, copy.get());
}

KeyRelay::KeyRelay(QWidget* from, std::function<QWidget*()> to)
    : QObject(from), from_(from), to_(std::move(to)) {
  from->installEventFilter(this);
  for (QWidget* child : from->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool KeyRelay::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  QWidget* to = to_ ? to_() : nullptr;
  if (!to || !from_) return false;
  to = to->window();
  if (to == from_->window() || !to->isVisible() || !to->isEnabled()) return false;
  DeliverKey(to, *static_cast<QKeyEvent*>(event));
  return true;
}

}  // namespace velkin::forms
