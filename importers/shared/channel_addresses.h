#pragma once

#include <cstdint>

namespace VelkinData3 {
class Channels;
}

namespace velkin::importers {

inline constexpr int32_t kImportNetwork = 1;  // every imported channel goes on network 1
inline constexpr int32_t kFreeDevices = 240;
inline constexpr int32_t kFreeChannelsPerDevice = 16;

// The first address on network 1 that no channel holds, device by device (device 1 channels 1 to
// 16, then device 2...), into `device` and `channel`. When all 3840 are held both stay as they
// were and the result is false. `scan_from`, when given, is an address number (0 for device 1
// channel 1) below which every address is known to be held; it is moved past the result.
bool NextFreeAddress(const VelkinData3::Channels& channels, int32_t& device, int32_t& channel,
                     int32_t* scan_from = nullptr);

}  // namespace velkin::importers
