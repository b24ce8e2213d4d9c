/*
 * Turns dotted IPv4 text into a signed number and back, shifting unsigned values so that high
 * octets do not drag a sign along.
 */
#include "servers/lor_server/ip_text.h"

#include "platform/net/ipv4.h"

namespace velkin::lor_server {

int32_t IpToLong(const std::string& dotted) {
  const auto addr = net::ParseDotted(dotted);  // first octet in the lowest byte
  if (!addr) return 0;
  const uint32_t a = *addr;
  return static_cast<int32_t>((a & 0xFF) << 24 | ((a >> 8) & 0xFF) << 16 | ((a >> 16) & 0xFF) << 8 |
                              (a >> 24));
}

std::string LongToIp(int32_t address) {
  const auto a = static_cast<uint32_t>(address);
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

}  // namespace velkin::lor_server
