#pragma once

// The COM-port assignment of the networks, as the COM-port helpers keep it: which serial-port
// control each network uses, that control's port number and each port's data rate.

#include <cstdint>

namespace vavoviruv {

class NetworkPortTable {
 public:
  static constexpr int32_t kNetworkCount = 32;

  virtual ~NetworkPortTable() = default;
  // Index of the network's control in oSerialCOM; below 1 when the network has none.
  virtual int32_t NetworkPortIndex(int32_t network) const = 0;
  // CommPort of the control at that index.
  virtual int32_t CommPort(int32_t port_index) const = 0;
  // The data rate last assigned to a COM port number.
  virtual int32_t CommPortSpeed(int32_t port) const = 0;
  // Binds the network to a control with that port number and records the rate.
  virtual void AssignNetworkPort(int32_t network, int32_t port, int32_t rate) = 0;
};

}  // namespace vavoviruv
