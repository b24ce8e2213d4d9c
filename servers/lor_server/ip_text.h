#pragma once

// IPv4 addresses as the unit command records carry them: a signed 32-bit value with the first
// octet in the high byte (so octets of 128 and more give negative values).

#include <cstdint>
#include <string>

namespace velkin::lor_server {

// 0 for text that is no dotted address.
int32_t IpToLong(const std::string& dotted);
std::string LongToIp(int32_t address);

}  // namespace velkin::lor_server
