#pragma once

// The suite reports socket failures with the Windows Sockets numbers its error texts are keyed
// by; these map the Linux errno and resolver codes onto them.

#include <cstdint>

namespace velkin::net {

inline constexpr int32_t kWsaWouldBlock = 10035;
inline constexpr int32_t kWsaInProgress = 10036;
inline constexpr int32_t kWsaMessageTooLong = 10040;
inline constexpr int32_t kWsaAddressInUse = 10048;
inline constexpr int32_t kWsaAddressNotAvailable = 10049;
inline constexpr int32_t kWsaConnectionRefused = 10061;
inline constexpr int32_t kWsaHostNotFound = 11001;

// errno -> Windows Sockets number; unknown values give 10107 (system call failure).
int32_t WsaFromErrno(int error_number);

// getaddrinfo/getnameinfo result (EAI_*) -> 11001..11004.
int32_t WsaFromResolver(int eai_code);

}  // namespace velkin::net
