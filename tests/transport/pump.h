#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>

namespace velkin::test {

// Pumps the event loop until done() or a generous bound passes (a bound, not a speed check).
inline bool PumpUntil(const std::function<bool()>& done, int bound_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace velkin::test
