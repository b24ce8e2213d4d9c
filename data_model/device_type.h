#pragma once

// The device-type codes kept per channel in `Channels.DeviceType`: the controller model or
// protocol behind the channel. Every layer names these codes through this header.

#include <cstdint>

namespace VelkinData3::DeviceType {

inline constexpr int32_t kAllOptions = -1;
inline constexpr int32_t kNone = 0;  // no channel, or an address outside a lookup table
inline constexpr int32_t kGenericLor1 = 1;
inline constexpr int32_t kKestroPl8Pre113 = 2;
inline constexpr int32_t kKestroPl16Pre113 = 3;
inline constexpr int32_t kKestroQb16Pre113 = 4;
inline constexpr int32_t kKestroPl8 = 5;
inline constexpr int32_t kKestroPl16 = 6;
inline constexpr int32_t kKestroQb16 = 7;
inline constexpr int32_t kLorCtb16 = 8;
inline constexpr int32_t kLorCtb08 = 9;
inline constexpr int32_t kLorCmb16 = 10;
inline constexpr int32_t kEmberlet = 11;
inline constexpr int32_t kRgbChannel = 12;
inline constexpr int32_t kHsv = 13;

// Emberlet and RGB channels take colour events and the colour tools.
constexpr bool IsColour(int32_t type) { return type == kEmberlet || type == kRgbChannel; }

// Channels per device: 8 on the 8-channel models, 16 on every other.
constexpr int32_t ChannelsPerDevice(int32_t type) {
  return type == kKestroPl8Pre113 || type == kKestroPl8 || type == kLorCtb08 ? 8 : 16;
}

}  // namespace VelkinData3::DeviceType
