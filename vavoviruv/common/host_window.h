#pragma once

// What the modules shared by the editor and the scheduler reach of their program's main window.
// Each program's main window implements it; the shared modules never see a widget.

#include <cstdint>
#include <string_view>

namespace vavoviruv {

class HostWindow {
 public:
  // Serial-port controls oSerialCOM(0..32); an index may have no control loaded.
  static constexpr int32_t kLastSerialPort = 32;

  virtual ~HostWindow() = default;

  // The error-tolerant reset: a fresh document and the start-up wizard in the editor; the end of
  // the program in the scheduler.
  virtual void ResetApp() = 0;

  // The status label lblSubStatus.
  virtual void SetSubStatus(std::string_view text) = 0;

  virtual bool SerialPortExists(int32_t index) const = 0;
  virtual bool SerialPortOpen(int32_t index) const = 0;
  virtual void SetSerialPortOpen(int32_t index, bool open) = 0;

  // AutoRefresh of the current document.
  virtual void SetDocumentAutoRefresh(bool on) = 0;

  // The undo stack of the program (the scheduler has none: 0 and nothing).
  virtual int32_t UndoCount() const = 0;
  virtual void Undo() = 0;
};

}  // namespace vavoviruv
