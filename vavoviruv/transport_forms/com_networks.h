#pragma once

// The COM network set-up without its window: the lines of the bound networks, the networks that
// can still be added, and removing a binding on the live tables.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vavoviruv/playback/com_ports.h"

namespace vavoviruv {

inline constexpr std::array<int32_t, 5> kComRates = {19200, 38400, 56000, 57600, 115200};
inline constexpr int32_t kAddedNetworkRate = 56000;
inline constexpr int32_t kLastComPort = 64;

struct NetworkLine {
  std::string text;  // "Network n; COM Port: p; Data Rate: r"
  int32_t network = 0;
  bool operator==(const NetworkLine&) const = default;
};

// The bound networks 0..32 in order.
std::vector<NetworkLine> NetworkLines(const NetworkPortTable& table);
// The port number and rate of a bound network.
int32_t NetworkPort(const NetworkPortTable& table, int32_t network);
int32_t NetworkRate(const NetworkPortTable& table, int32_t network);
// Networks 1..32 without a port.
std::vector<int32_t> NetworksWithoutPort(const NetworkPortTable& table);
// Unloads the network's port control and marks it without a port; the port's rate stays.
void DeleteNetwork(modCOMPorts::ComPorts& ports, int32_t network);

}  // namespace vavoviruv
