/*
 * Reads and changes which COM port each network uses, going through the table in steps: a network
 * gives a port index, the index gives a port number, and the number gives the rate. An index of 0
 * or below counts as no port in every function here, so listing, searching and removing agree.
 */
#include "vavoviruv/transport_forms/com_networks.h"

namespace vavoviruv {

std::vector<NetworkLine> NetworkLines(const NetworkPortTable& table) {
  std::vector<NetworkLine> out;
  for (int32_t n = 0; n <= NetworkPortTable::kNetworkCount; ++n) {
    if (table.NetworkPortIndex(n) <= 0) continue;
    out.push_back({"Network " + std::to_string(n) +
                       "; COM Port: " + std::to_string(NetworkPort(table, n)) +
                       "; Data Rate: " + std::to_string(NetworkRate(table, n)),
                   n});
  }
  return out;
}

int32_t NetworkPort(const NetworkPortTable& table, int32_t network) {
  const int32_t index = table.NetworkPortIndex(network);
  return index > 0 ? table.CommPort(index) : 0;
}

int32_t NetworkRate(const NetworkPortTable& table, int32_t network) {
  return table.CommPortSpeed(NetworkPort(table, network));
}

std::vector<int32_t> NetworksWithoutPort(const NetworkPortTable& table) {
  std::vector<int32_t> out;
  // Starts at 1 although the listing starts at 0: a bound network 0 is shown but not offered for
  // adding.
  for (int32_t n = 1; n <= NetworkPortTable::kNetworkCount; ++n) {
    if (table.NetworkPortIndex(n) < 1) out.push_back(n);
  }
  return out;
}

void DeleteNetwork(modCOMPorts::ComPorts& ports, int32_t network) {
  const int32_t index = ports.NetworkPortIndex(network);
  if (index > 0 && ports.PortControlExists(index)) ports.Controls()->Unload(index);
  ports.SetNetworkPortIndex(network, -1);
}

}  // namespace vavoviruv
