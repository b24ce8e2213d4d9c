#pragma once

// Helpers of the drawn-control tests: pumping for a while, reading pixels as 0x00BBGGRR.

#include <QElapsedTimer>
#include <cstdint>

#include "platform/forms/message_pump.h"
#include "platform/gdi/colour.h"
#include "platform/gdi/surface.h"

namespace drawn_test {

inline void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    velkin::forms::DoEvents();
    velkin::forms::Sleep(1);
  }
}

// Pumps until `done` holds; false when it has not within `limit_ms` (generous: a busy machine
// delays timers).
template <typename Done>
bool PumpUntil(Done done, int limit_ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit_ms) return false;
    velkin::forms::DoEvents();
    velkin::forms::Sleep(1);
  }
  return true;
}

inline int32_t At(const velkin::gdi::Surface& s, int x, int y) {
  return velkin::gdi::FromPixel(s.image().pixel(x, y));
}

inline constexpr int32_t kButtonFace = 0xC8D0D4;

}  // namespace drawn_test
