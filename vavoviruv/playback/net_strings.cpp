/*
 * Keeps one byte buffer per network and rejects a bad network number before it can index the
 * array.
 */
#include "vavoviruv/playback/net_strings.h"

#include <string>

#include "platform/base/velkin_error.h"

namespace modPlayback {

namespace {
void CheckNetwork(int32_t network) {
  // The index is signed, so both ends are tested: -1 cast to size_t would be huge, and 33 is one
  // past the last string.
  if (network < 0 || network >= NetStrings::kNetworks) {
    throw velkin::VelkinError(velkin::err::kSubscriptOutOfRange, "NetStrings",
                              "No frame string for network " + std::to_string(network));
  }
}
}  // namespace

std::vector<uint8_t>& NetStrings::Entry(int32_t network) {
  CheckNetwork(network);
  return strings_[static_cast<size_t>(network)];
}

// The span is a view, not a copy: bytes appended through Entry may reallocate the string and leave
// it dangling.
std::span<const uint8_t> NetStrings::Bytes(int32_t network) const {
  CheckNetwork(network);
  return strings_[static_cast<size_t>(network)];
}

void NetStrings::Clear(int32_t network) {
  CheckNetwork(network);
  strings_[static_cast<size_t>(network)].clear();
}

void NetStrings::ClearAll() {
  // Walks the array itself, so no network number needs checking.
  for (auto& s : strings_) s.clear();
}

}  // namespace modPlayback
