#pragma once

// MMComm: the programs' own serial-port control, one per COM-engine network. Write-only toward
// the port: it opens a COM port at a data rate (always 8N1, no flow control) and writes byte
// strings. It reports no errors except a Settings text it cannot read; a port that will not
// open simply stays closed, and writes to a closed port are dropped.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/serial/serial_port.h"

namespace velkin::transport {

class MMComm {
 public:
  static constexpr int32_t kDefaultRate = 56000;

  MMComm() = default;
  ~MMComm() { SetPortOpen(false); }
  MMComm(const MMComm&) = delete;
  MMComm& operator=(const MMComm&) = delete;

  // Each character is one byte. Nothing happens while the port is closed.
  void SetOutput(std::string_view bytes);
  void SetOutput(std::span<const uint8_t> bytes);

  bool PortOpen() const { return port_open_; }
  // True (re)opens the port with the current CommPort and rate; False closes it.
  void SetPortOpen(bool open);

  // The device handle: 0 at creation, -1 after a failed open; kept after the port closes.
  int32_t CommID() const { return comm_id_; }

  int32_t CommPort() const { return comm_port_; }
  // Closes an open port, then takes the number; it applies at the next opening.
  void SetCommPort(int32_t port);

  // The rate in decimal and ",N,8,1". Written, only the first comma-separated part counts: a
  // whole number of bits per second. Anything else throws VelkinError 380 and keeps the rate.
  std::string Settings() const;
  void SetSettings(std::string_view settings);
  int32_t DataRate() const { return data_rate_; }

 private:
  void Close();

  serial::SerialPort port_;
  int32_t comm_id_ = 0;
  int32_t data_rate_ = kDefaultRate;
  int32_t comm_port_ = 0;
  bool port_open_ = false;
};

}  // namespace velkin::transport
