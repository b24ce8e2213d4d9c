#include "platform/forms/message_pump.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace velkin::forms {

void DoEvents() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Sleep(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velkin::forms
