#pragma once

// The grid's snap points (event lines): placing a time on them, adding and testing one, and
// carrying the channels' events along when a snap point moves or goes. Every event starts on a
// snap point and lasts until its channel's next event.

#include <cstdint>

#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/common/host_window.h"
#include "vavoviruv/editing/editor_seams.h"

namespace vavoviruv {

class EventLines {
 public:
  struct Seams {
    CurrentDocument& document;
    GridPainter& grid;
    InputSource& input;
    HostWindow& host;
    DialogService& dialogs;
  };
  explicit EventLines(Seams seams) : x_(seams) {}

  // The snap point at or left of the time (the first one for a time before all), or with
  // `snap_right` the one after that (at most the last); -1 only for an empty timeline asked
  // for its right side.
  int32_t SnapX(int32_t sample, bool snap_right);
  // Adds a snap point (an existing one stays), raises File.Length for a point after the last
  // one and the length, and redraws.
  void InsertEventLine(int32_t sample, bool do_refresh_grid);
  bool EventLineExists(int32_t sample);
  // Moves every channel's event at `old_sample` to `new_sample`, all ten fields kept. A channel
  // that already has an event at `new_sample` keeps both where they are.
  void MoveEvents(int32_t old_sample, int32_t new_sample);
  // After the snap point at `sample` was removed: the events on it go, and an off event that
  // ended a light there moves to the next snap point unless the channel has an event there.
  void DeleteEvents(int32_t sample);
  static bool EventListHasBounds() { return false; }

 private:
  Seams x_;
};

}  // namespace vavoviruv
