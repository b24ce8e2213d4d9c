/*
 * Keeps two fixed tables, one from network to serial-port control index and one from COM port
 * number to data rate, and tests whether a COM port's device exists. AssignNetworkPort fills both
 * tables and prepares the control; the playback engine later reads them to open the port. Lookups
 * answer 0 for a number out of range, while the writing methods throw. The controls are reached
 * through a pointer that may be null, so Array throws where one is required.
 */
#include "vavoviruv/playback/com_ports.h"

#include <string>

#include "platform/base/velkin_error.h"
#include "platform/serial/com_device.h"
#include "platform/serial/serial_port.h"

namespace modSerEnum {

int32_t ComPortExists(int16_t n) {
  if (n < 1) return 0;
  return velkin::serial::DeviceExists(velkin::serial::ComDevicePath(n)) ? 1 : 0;
}

bool IsComPortPresent(int16_t n) { return ComPortExists(n) != 0; }

}  // namespace modSerEnum

namespace modCOMPorts {

using velkin::VelkinError;

namespace {
void Refuse(const char* what, int32_t value) {
  throw VelkinError(velkin::err::kSubscriptOutOfRange, "modCOMPorts.AssignNetworkPort",
                    std::string("No such ") + what + ": " + std::to_string(value));
}
}  // namespace

velkin::transport::MMCommArray& ComPorts::Array() const {
  if (!controls_) throw VelkinError(91, "modCOMPorts", "No serial-port controls");
  return *controls_;
}

int32_t ComPorts::NetworkPortIndex(int32_t network) const {
  if (network < 0 || network > kLastNetwork) return 0;
  return network_port_index_[static_cast<size_t>(network)];
}

void ComPorts::SetNetworkPortIndex(int32_t network, int32_t index) {
  if (network < 0 || network > kLastNetwork) Refuse("network", network);
  network_port_index_[static_cast<size_t>(network)] = index;
}

int32_t ComPorts::CommPort(int32_t port_index) const {
  // PortControlExists also covers a null controls_, so the dereference is reached only with a
  // loaded control.
  return PortControlExists(port_index) ? (*controls_)(port_index).CommPort() : 0;
}

int32_t ComPorts::CommPortSpeed(int32_t port) const {
  if (port < 0 || port > kLastComPort) return 0;
  return com_port_speed_[static_cast<size_t>(port)];
}

void ComPorts::SetComPortSpeed(int32_t port, int32_t rate) {
  if (port < 0 || port > kLastComPort) Refuse("COM port", port);
  com_port_speed_[static_cast<size_t>(port)] = rate;
}

void ComPorts::AssignNetworkPort(int32_t network, int32_t port, int32_t rate) {
  // Both checked first, so a refused call leaves the binding as it was.
  if (network < 0 || network > kLastNetwork) Refuse("network", network);
  if (port < 0 || port > kLastComPort) Refuse("COM port", port);
  auto& controls = Array();
  int32_t& index = network_port_index_[static_cast<size_t>(network)];
  // Both 0 (never bound) and -1 (binding removed) mean that the network has no control. It then
  // gets the index after the highest one, stored only once Load has succeeded.
  if (index <= 0) {
    const int32_t k = controls.UBound() + 1;
    controls.Load(k);
    index = k;
  } else if (!controls.Exists(index)) {
    controls.Load(index);  // the window was reloaded: the element comes back under its old index
  }
  velkin::transport::MMComm& control = controls(index);
  // The port is closed before its number changes and stays closed; opening it is left to the
  // engine.
  if (control.PortOpen()) control.SetPortOpen(false);
  control.SetCommPort(port);
  // The rate belongs to the port number, so two networks assigned to the same port share the rate
  // set last.
  com_port_speed_[static_cast<size_t>(port)] = rate;
}

bool ComPorts::PortControlExists(int32_t index) const {
  return controls_ != nullptr && controls_->Exists(index);
}

}  // namespace modCOMPorts
