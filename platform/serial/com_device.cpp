#include "platform/serial/com_device.h"

#include <string>

namespace velkin::serial {

std::filesystem::path ComDevicePath(int32_t port) {
  return ComDevicePath(port, registry::RegistryFile(registry::RegistryFile::DefaultPath()));
}

std::filesystem::path ComDevicePath(int32_t port, const registry::RegistryFile& registry) {
  if (port < 1) return {};
  const auto value = registry.Query(kComPortsKey, "COM" + std::to_string(port));
  if (value && (value->type == registry::kRegSz || value->type == registry::kRegExpandSz)) {
    std::string text(value->bytes.begin(), value->bytes.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // Only a device path is taken: a relative name would depend on the current folder.
    if (!text.empty() && text.front() == '/') return text;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace velkin::serial
