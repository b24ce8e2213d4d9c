#pragma once

// DoEvents and Sleep. DoEvents runs every pending event (input, paints, due timers) on the UI
// thread, re-entrantly: handlers may run nested inside the caller. Sleep blocks the UI thread.

#include <cstdint>

namespace velkin::forms {

void DoEvents();
void Sleep(int32_t ms);
// DoEvents that waits for something to do: returns once events were handled or `ms` passed,
// whichever comes first. A loop that has nothing due waits here instead of spinning.
void WaitForEvents(int32_t ms);

}  // namespace velkin::forms
