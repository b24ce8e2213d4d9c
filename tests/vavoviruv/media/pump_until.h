#pragma once

// Runs the message loop until a condition holds, for window tests that wait on Qt.

#include <chrono>

#include "platform/forms/message_pump.h"

namespace vv_media_test {

// Pumps until `done` or the time limit; false when the limit came first.
template <typename F>
bool PumpUntil(F done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    velkin::forms::DoEvents();
    velkin::forms::Sleep(5);
  }
  return true;
}

}  // namespace vv_media_test
