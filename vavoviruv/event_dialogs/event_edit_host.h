#pragma once

// What the event editing reaches outside its folder. The main window answers these with the
// real grid, timers, menus and editing tools; tests script them. All calls run on the window's
// thread.

#include <cstdint>

namespace VelkinData3 {
class File;
}

namespace vavoviruv::events {

// The split-cells request: written by the split dialog, read by the editing tools' SplitCells.
struct SplitRequest {
  int32_t StartSample = 0;
  int32_t EndSample = 0;
  int32_t SplitType = 0;  // 1 to 8
  int32_t Amount = 0;     // parts, or milliseconds for types 2 and 4
  int32_t LogBase = 0;    // 2 to 25, types 5 to 8

  bool operator==(const SplitRequest&) const = default;
};

// The main window: the open sequence, redraws, timers and the Edit menu.
class EventEditHost {
 public:
  virtual ~EventEditHost() = default;
  virtual VelkinData3::File& CurrentFile() = 0;
  // GenerateX -1 keeps the view start.
  virtual void RefreshGrid(int32_t generate_x, bool no_refresh_wav) = 0;
  virtual void ArmRefreshGrid() = 0;  // tmrRefreshGrid, 200 ms one-shot
  virtual void ArmRedraw() = 0;       // tmrRedraw
  virtual void SetUndoMenus(bool undo_enabled, bool redo_enabled) = 0;
  // Pumps messages until no key or mouse button is down (Shift too when asked).
  virtual void WaitKeysReleased(bool include_shift) = 0;
  virtual void DoEvents() = 0;
  // The hourglass (pointer 11) over the grid while true.
  virtual void SetBusyPointer(bool busy) = 0;
};

// The editing tools on the snap-point grid and the document's channel repair.
class GridEditTools {
 public:
  virtual ~GridEditTools() = default;
  // The snap point at or left of the sample (the first when none); with `snap_right` the one
  // after it (the last when none follows).
  virtual int32_t SnapX(int32_t sample, bool snap_right) = 0;
  virtual bool EventLineExists(int32_t sample) = 0;
  virtual void InsertEventLine(int32_t sample, bool redraw) = 0;
  // Clears the grid selection (only RGB and Emberlet rows when `rgb_only`).
  virtual void DeleteHighlighted(bool insert_off_event, bool rgb_only) = 0;
  // Adds the snap points the request asks for.
  virtual void SplitCells(const SplitRequest& request) = 0;
  // Every channel's off-events at -1 and the last snap point; snap points at 0 and Length.
  virtual void CheckFixChannels() = 0;
};

}  // namespace vavoviruv::events
