#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace modKillMain {

inline constexpr uint16_t kKillPort = 5557;
inline constexpr uint16_t kFirstNetworkPort = 5506;  // 5505 + network 1
inline constexpr uint16_t kLastNetworkPort = 5537;   // 5505 + network 32
inline constexpr uint16_t kDmxPort = 15005;

// The 28-byte stop record every server obeys: a unit command record with only the stop flags.
std::vector<uint8_t> StopRecord();

// Sends "KILL", waits a second, sends the stop record to every server port, then writes the
// closing message to `out` unless the command line is "-silent" (any case).
void Main(const std::string& command_line, std::ostream& out);

}  // namespace modKillMain
