#pragma once

// What the audio view options window reaches of the main window: the grid redraw and its
// refresh timer, the status frame, and the flag that opens the window on its band lists.

#include <cstdint>
#include <string_view>

namespace velkin::forms {
class Form;
}

namespace vavoviruv {

class AudioViewHost {
 public:
  virtual ~AudioViewHost() = default;

  // frmMain.RefreshGrid(GenerateX, NoRefreshWAV) and switching on tmrRefreshGrid.
  virtual void RefreshGrid(int32_t generate_x, bool no_refresh_wav) = 0;
  virtual void ArmRefreshTimer() = 0;

  // The status frame frmStatus: its label, its bar (Min 0, Max 100, Value), shown or hidden.
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetStatusProgress(int32_t value) = 0;
  virtual void ShowStatusFrame(bool show) = 0;

  // bSelectNotes: open directly on the band lists.
  virtual bool SelectNotes() const = 0;
  virtual void SetSelectNotes(bool on) = 0;

  // The window the options window is placed against (may be null).
  virtual const velkin::forms::Form* MainWindow() const = 0;
};

}  // namespace vavoviruv
