#pragma once

#include <cstdint>
#include <string>

namespace velkin::transport {

// The socket class's own error numbers.
inline constexpr int32_t kSockWrongProtocolOrState = 40006;
inline constexpr int32_t kSockBadArgument = 40014;
inline constexpr int32_t kSockUnsupportedType = 40018;
inline constexpr int32_t kSockInvalidState = 40020;

// Text of a socket error number; empty for a number the table does not hold.
std::string ErrorDescription(int32_t number);

}  // namespace velkin::transport
