/*
 * Picks the adapter back end from the environment, checks the form of serial numbers, and words a
 * failed open by weighing the listing against the status the open returned.
 */
#include "platform/ftdi/adapter_backend.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ftdi/libftdi_backend.h"
#include "platform/ftdi/virtual_backend.h"

namespace velkin::ftdi {

bool IsValidSerial(std::string_view serial) {
  if (serial.empty() || serial.size() > 16) return false;
  for (const char c : serial) {
    // Bytes above 0x7F are refused whether char is signed or not: they are either negative, so
    // below 0x21, or greater than 0x7E.
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

const AdapterInfo* FirstUnreadable(const std::vector<AdapterInfo>& listing) {
  for (const AdapterInfo& a : listing) {
    // Points into the caller's vector, so it is valid only while that stays unchanged.
    if (!a.readable) return &a;
  }
  return nullptr;
}

std::string WhyNotOpened(const std::string& serial, const std::vector<AdapterInfo>& listing,
                         Status open_status) {
  const std::string adapter = "adapter " + serial;
  const bool listed = std::any_of(listing.begin(), listing.end(), [&](const AdapterInfo& a) {
    return a.readable && a.serial == serial;
  });
  // A readable entry for this serial skips this branch: an adapter seen in the list but gone by
  // the time of the open is reported below as not plugged in.
  if (!listed && open_status == Status::kDeviceNotFound) {
    // A device that cannot be read may be this one: which it is cannot be known.
    if (const AdapterInfo* unreadable = FirstUnreadable(listing)) {
      const std::string where =
          unreadable->location.empty() ? "" : " (" + unreadable->location + ")";
      return adapter + " was not seen: an FTDI device" + where +
             " was found but cannot be opened: permissions?";
    }
    return adapter + " is not plugged in";
  }
  switch (open_status) {
    case Status::kDeviceNotOpened:
      return adapter + " is in use by another program";
    case Status::kDeviceNotFound:
    case Status::kInvalidHandle:
      return adapter + " is not plugged in";
    case Status::kOtherError:
      return adapter + " was found but cannot be opened: permissions?";
    default:
      return adapter + " could not be opened (code " +
             std::to_string(static_cast<int32_t>(open_status)) + ")";
  }
}

std::unique_ptr<AdapterBackend> MakeAdapterBackend() {
  const char* folder = std::getenv("VELKIN_VIRTUAL_ADAPTERS");
  if (folder && *folder) return std::make_unique<VirtualBackend>(folder);
  const char* ids = std::getenv("VELKIN_FTDI_IDS");
  // A std::string must not be built from a null pointer, so an unset variable becomes an empty
  // list.
  return std::make_unique<LibftdiBackend>(ids ? ids : "");
}

}  // namespace velkin::ftdi
