/*
 * Prints the description and serial number of each adapter the FTDI backend lists; a failed or
 * empty listing ends with exit code 1.
 */
#include <QCoreApplication>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_backend.h"

namespace {

// USB strings come from the device: keep terminal control characters out of the listing.
std::string Printable(const std::string& s) {
  std::string out;
  // Without the cast, bytes from 0x80 up are negative where char is signed, and UTF-8 text would
  // turn into question marks.
  for (const char c : s) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::error_code ec;
  // With ec passed, a failed folder change does not throw and the listing still runs.
  std::filesystem::current_path(velkin::app::ProgramFolder(), ec);

  auto backend = velkin::ftdi::MakeAdapterBackend();
  std::vector<velkin::ftdi::AdapterInfo> adapters;
  const auto status = backend->List(&adapters);
  if (status != velkin::ftdi::Status::kOk || adapters.empty()) {
    std::cout << "No Kestro USB-485 Adapters are connected.  Cannot start COM server." << std::endl;
    return 1;
  }
  std::cout << "Attached FTDI Adapters" << std::endl;
  for (const auto& a : adapters) {
    std::cout << Printable(a.description) << " (" << Printable(a.serial) << ")" << std::endl;
  }
  return 0;
}
