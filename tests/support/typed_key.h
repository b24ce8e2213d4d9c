#pragma once

// A key typed on the keyboard of a window: the press, with its release queued behind it as the
// window system delivers it. A dialog that waits for the keys to be let go before it closes
// (WaitKeysReleased) sees the release while it waits, as it does in the program.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace velkin::test {

inline void TypeKey(QWidget* to, Qt::Key key) {
  to->setFocus();
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
  QTest::keyPress(to, key);
  QCoreApplication::processEvents();
}

}  // namespace velkin::test
