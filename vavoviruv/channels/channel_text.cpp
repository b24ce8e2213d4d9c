/*
 * Formats addresses and normalises text for the channel dialogs, without keeping any state.
 */
#include "vavoviruv/channels/channel_text.h"

#include <cstdio>

#include "vavoviruv/common/mod_types.h"

namespace vavoviruv::channels {

std::string HexDevice(int32_t device) {
  char buf[16];
  // A negative number prints as its unsigned bits, so -1 gives FFFFFFFF, which still fits the
  // buffer.
  std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(device));
  return buf;
}

std::string AddressKey(int32_t network, int32_t device, int32_t channel) {
  return std::to_string(network) + "/" + HexDevice(device) + "/" + std::to_string(channel);
}

std::string Trimmed(std::string_view text) {
  const size_t b = text.find_first_not_of(' ');
  // Empty or all-blank text ends here, before npos could reach the length sum below.
  if (b == std::string_view::npos) return {};
  const size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string TypeName(int32_t code) { return modTypes::DeviceTypeName(code).value_or(""); }

}  // namespace vavoviruv::channels
