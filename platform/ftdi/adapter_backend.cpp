#include "platform/ftdi/adapter_backend.h"

#include <cstdlib>

#include "platform/ftdi/libftdi_backend.h"
#include "platform/ftdi/virtual_backend.h"

namespace velkin::ftdi {

bool IsValidSerial(std::string_view serial) {
  if (serial.empty() || serial.size() > 16) return false;
  for (const char c : serial) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

std::unique_ptr<AdapterBackend> MakeAdapterBackend() {
  const char* folder = std::getenv("VELKIN_VIRTUAL_ADAPTERS");
  if (folder && *folder) return std::make_unique<VirtualBackend>(folder);
  const char* ids = std::getenv("VELKIN_FTDI_IDS");
  return std::make_unique<LibftdiBackend>(ids ? ids : "");
}

}  // namespace velkin::ftdi
