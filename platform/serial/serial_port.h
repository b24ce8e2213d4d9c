#pragma once

// One serial port opened for writing: exclusive (TIOCEXCL), never the controlling terminal,
// raw 8 data bits, no parity, one stop bit, no flow control, DTR and RTS cleared, at any rate
// (termios2). Writes never block for long: a port that takes nothing for a second loses the
// rest of that write, so a stuck device cannot hang a show.

#include <cstdint>
#include <filesystem>
#include <span>

namespace velkin::serial {

// True when the device answers as a terminal on a non-blocking open, or is held by another
// program (busy): either way the port is there.
bool DeviceExists(const std::filesystem::path& device);

class SerialPort {
 public:
  static constexpr int kWriteTimeoutMs = 1000;

  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures the device; on any failure nothing stays open and the result is false.
  bool Open(const std::filesystem::path& device, int32_t rate);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Discards unread input, then writes every byte; false when the bytes did not all go.
  bool Write(std::span<const uint8_t> bytes);

  // The rate the device reports (for tests and diagnostics); -1 when closed.
  int32_t DeviceRate() const;

 private:
  int fd_ = -1;
};

}  // namespace velkin::serial
