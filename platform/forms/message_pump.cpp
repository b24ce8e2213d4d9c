#include "platform/forms/message_pump.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

namespace velkin::forms {

void DoEvents() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForEvents(int32_t ms) {
  if (!QCoreApplication::instance()) return Sleep(ms);
  QCoreApplication::sendPostedEvents();
  // The timer only bounds the wait: any event, its own expiry included, ends it.
  QTimer bound;
  bound.setSingleShot(true);
  bound.setTimerType(Qt::PreciseTimer);
  bound.start(ms > 0 ? ms : 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Sleep(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velkin::forms
