#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VelkinData3 {

namespace modNDC {
// "network,device,channel" in plain decimal: the sort key of a channel address.
std::string ChannelKey(int32_t network, int32_t device, int32_t channel);
}  // namespace modNDC

namespace modTypes {
// The channel key, "," and the sample: events sort by address, then time.
std::string EventKey(int32_t network, int32_t device, int32_t channel, int32_t sample_number);
}  // namespace modTypes

// True when a key fits a text column of the given width in bytes. A key cut to fit would sort
// and match as another key, so callers refuse such keys instead of storing them.
inline bool KeyFits(std::string_view key, int32_t column_width) {
  return static_cast<int64_t>(key.size()) * 2 <= column_width;
}

}  // namespace VelkinData3
