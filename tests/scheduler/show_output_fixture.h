#pragma once

// The scheduler's video output driven as the show runner drives it, for the window tests.

#include <filesystem>

#include "platform/app/app_paths.h"
#include "scheduler/show_ports.h"

namespace velkin::test {

// A show with video opens its output (full screen allowed on the operator's monitor) before its
// first sequence.
inline void OpenOutputAsAShowDoes(scheduler::VideoWindow& port) {
  port.SetAllowFullscreenOnMonitor1(true);
  port.Show();
  port.SetPictureVisible(false);
  port.BringToFront();
  port.Show();
}

// Each sequence's media start: the film "film.avi" of the program folder.
inline void StartSequenceOn(scheduler::VideoWindow& port) {
  port.RenderFile(app::ProgramFolder() / "film.avi");
  port.Show();
  port.SetPictureVisible(true);
}

}  // namespace velkin::test
