#pragma once

// COM port numbers as the programs know them, mapped to serial devices. A user names the device
// of a port with one text value per port under kComPortsKey in the registry file, e.g.
//
//   [HKEY_CURRENT_USER\Software\Velkin\SerialPorts]
//   "COM3"="/dev/ttyUSB0"
//
// A port without a value is /dev/ttyS(n-1), as the first serial ports are numbered on Linux.

#include <cstdint>
#include <filesystem>

#include "platform/registry/registry_file.h"

namespace velkin::serial {

inline constexpr char kComPortsKey[] = "HKEY_CURRENT_USER\\Software\\Velkin\\SerialPorts";

// The device of COM port n (1 and above) from the user's registry file; empty for n below 1.
std::filesystem::path ComDevicePath(int32_t port);
std::filesystem::path ComDevicePath(int32_t port, const registry::RegistryFile& registry);

}  // namespace velkin::serial
