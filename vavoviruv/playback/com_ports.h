#pragma once

// The COM engine's binding of networks to serial-port controls and of COM port numbers to data
// rates (modCOMPorts), and the test whether a COM port exists (modSerEnum). The tables live for
// the whole program; the controls belong to the main window and may be reloaded under them.

#include <array>
#include <cstdint>

#include "transport/mm_comm_array.h"
#include "vavoviruv/common/network_port_table.h"

namespace modSerEnum {

// Non-zero when COM port n exists on the machine (its device answers, or another program holds
// it); 0 otherwise.
int32_t ComPortExists(int16_t n);
bool IsComPortPresent(int16_t n);

}  // namespace modSerEnum

namespace modCOMPorts {

class ComPorts : public vavoviruv::NetworkPortTable {
 public:
  static constexpr int32_t kLastNetwork = 32;
  static constexpr int32_t kLastComPort = 64;

  explicit ComPorts(velkin::transport::MMCommArray* controls = nullptr) : controls_(controls) {}

  // The main window's oSerialCOM; the tables outlive a reload of the window.
  void SetControls(velkin::transport::MMCommArray* controls) { controls_ = controls; }
  velkin::transport::MMCommArray* Controls() const { return controls_; }

  // 0 for a network outside 0 to 32.
  int32_t NetworkPortIndex(int32_t network) const override;
  // The COM network dialog writes -1 when it removes a binding.
  void SetNetworkPortIndex(int32_t network, int32_t index);
  // CommPort of control `port_index`; 0 when that control is not loaded.
  int32_t CommPort(int32_t port_index) const override;
  // ComPortSpeed(port); 0 for a port outside 0 to 64.
  int32_t CommPortSpeed(int32_t port) const override;
  void SetComPortSpeed(int32_t port, int32_t rate);

  // Binds the network to a control (loading one when needed), closes that control's port, sets
  // its CommPort and records the rate for the port number. A network outside 0 to 32 or a port
  // outside 0 to 64 throws VelkinError 9 before anything changes.
  void AssignNetworkPort(int32_t network, int32_t port, int32_t rate) override;

  // True when element `index` of oSerialCOM is loaded.
  bool PortControlExists(int32_t index) const;

 private:
  velkin::transport::MMCommArray& Array() const;

  velkin::transport::MMCommArray* controls_;
  std::array<int32_t, kLastNetwork + 1> network_port_index_{};
  std::array<int32_t, kLastComPort + 1> com_port_speed_{};
};

}  // namespace modCOMPorts
