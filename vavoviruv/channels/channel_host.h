#pragma once

// What the channel dialogs reach of the main window. The main window answers with its grid,
// timers, status frame and channel commands; tests script them. All calls run on the window's
// thread.

#include <cstdint>
#include <string_view>

namespace VelkinData3 {
class File;
}

namespace vavoviruv::channels {

class ChannelConfigHost {
 public:
  virtual ~ChannelConfigHost() = default;
  virtual VelkinData3::File& CurrentFile() = 0;
  // An undo snapshot of the whole document.
  virtual void SaveUndo(bool clear_redo) = 0;
  // Removes the channel with its events and drawings (asks first with `confirm`).
  virtual void DeleteChannel(int32_t index, bool confirm) = 0;
  // Every channel's off events at -1 and at the last snap point.
  virtual void CheckFixChannels() = 0;
  virtual void RefreshGrid(int32_t generate_x, bool no_refresh_wav) = 0;
  virtual void ArmRefreshGrid() = 0;  // tmrRefreshGrid
  virtual void ArmRedraw() = 0;       // tmrRedraw
  // The grid picture EDITOR_DISPLAY takes input or not.
  virtual void SetGridEnabled(bool on) = 0;
  // The status frame: its captions, its bar (0 to 100) and whether it shows.
  virtual void SetStatusText(std::string_view status, std::string_view sub_status) = 0;
  virtual void SetSubStatus(std::string_view sub_status) = 0;
  virtual void SetStatusProgress(int32_t value) = 0;
  virtual void ShowStatus(bool visible) = 0;
  virtual void DoEvents() = 0;
  // Pumps messages until no key or mouse button is down (Shift too when asked).
  virtual void WaitKeysReleased(bool include_shift) = 0;
  // The data spy over the event rows first to last, modal.
  virtual void ShowDataSpy(int32_t first_row, int32_t last_row) = 0;
  // frmMain.BCESpecific: the row the bulk editor opens scrolled to (0: none).
  virtual int32_t& BCESpecific() = 0;
};

}  // namespace vavoviruv::channels
