#pragma once

// IPv4 addresses as the socket interface stores them: the 32-bit value with the first octet in
// the lowest byte (in_addr.s_addr on this platform).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkin::net {

inline constexpr uint32_t kLoopback = 0x0100007Fu;   // 127.0.0.1
inline constexpr uint32_t kBroadcast = 0xFFFFFFFFu;  // 255.255.255.255

// Strict dotted quad "a.b.c.d" (each 0..255, decimal); nullopt for anything else.
std::optional<uint32_t> ParseDotted(std::string_view text);

// The classic inet_addr rule: any text that is no dotted address gives 255.255.255.255.
uint32_t InetAddr(std::string_view text);

// "a.b.c.d", first octet first.
std::string DottedText(uint32_t addr);

// The host name, cut at the first NUL; empty (and *wsa_error set) on failure.
std::string HostName(int32_t* wsa_error = nullptr);

// First IPv4 address of a name by a blocking lookup; nullopt and *wsa_error on failure.
std::optional<uint32_t> FirstIPv4OfName(const std::string& name, int32_t* wsa_error = nullptr);

// Host name of an address by reverse lookup; empty when there is none.
std::string ReverseLookup(uint32_t addr);

}  // namespace velkin::net
