/*
 * Drives one write-only serial port from a port number and a rate that are used only at opening.
 * SetPortOpen first closes whatever is open, so calling it with true reopens the device with the
 * current values. A new rate therefore waits for the next opening, while a new port number closes
 * an open port at once.
 */
#include "transport/mm_comm.h"

#include <charconv>

#include "platform/base/velkin_error.h"
#include "platform/serial/com_device.h"

namespace velkin::transport {

void MMComm::SetOutput(std::string_view bytes) {
  SetOutput(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void MMComm::SetOutput(std::span<const uint8_t> bytes) {
  if (!port_open_ || bytes.empty() || comm_id_ == -1) return;
  (void)port_.Write(bytes);  // a failed write goes unnoticed, as callers expect
}

void MMComm::SetPortOpen(bool open) {
  port_open_ = false;
  Close();
  if (!open || comm_port_ <= 0) return;
  if (port_.Open(serial::ComDevicePath(comm_port_), data_rate_)) {
    comm_id_ = port_.fd();
    port_open_ = true;
  } else {
    comm_id_ = -1;
  }
}

void MMComm::Close() { port_.Close(); }

void MMComm::SetCommPort(int32_t port) {
  if (port_open_) SetPortOpen(false);
  comm_port_ = port;
}

std::string MMComm::Settings() const { return std::to_string(data_rate_) + ",N,8,1"; }

void MMComm::SetSettings(std::string_view settings) {
  std::string_view rate = settings.substr(0, settings.find(','));
  while (!rate.empty() && rate.front() == ' ') rate.remove_prefix(1);
  while (!rate.empty() && rate.back() == ' ') rate.remove_suffix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), value);
  // The whole part must parse: "9600x" stops at the x and is refused, as is a number too big for
  // int32.
  if (rate.empty() || ec != std::errc() || end != rate.data() + rate.size() || value <= 0) {
    throw VelkinError(380, "MMComm.Settings", "Invalid property value");
  }
  data_rate_ = value;
}

}  // namespace velkin::transport
