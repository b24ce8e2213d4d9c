#pragma once

// Importing the channel set-up of another sequence into the open one: names, colours, device
// types, the 256 settings and the drawings, paired by name, by address or both. The open
// sequence keeps its events; a channel that changes its address takes its events and drawings.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data_model/file.h"

namespace vavoviruv::document {

inline constexpr int32_t kImportMarkSetting = 250;
inline constexpr int32_t kParkingOffset = 32;
inline constexpr int32_t kLastNetwork = 32;
inline constexpr int32_t kLastDevice = 240;

enum class ImportMatch : int32_t { kByName = 1, kByAddress = 2, kByNameThenAddress = 3 };

// A channel address.
struct Address {
  int32_t network = 0;
  int32_t device = 0;
  int32_t channel = 0;
  bool operator==(const Address&) const = default;
};

// 8 circuits for device types 2, 5 and 9, 16 for the others.
int32_t ChannelsPerDevice(int32_t device_type);

// The device type used on that network and device of `file`; -1 when the device has no channel.
int32_t DeviceTypeAt(const VelkinData3::File& file, int32_t network, int32_t device);

// The next address after `from` (searching from device from.device + 1, channel 1) that is free
// in `file` and lies on a device that is empty or holds channels of `device_type`. Nothing past
// network 32.
bool NextFreeAddress(const VelkinData3::File& file, Address& from, int32_t device_type);

// Copies name, colour, device type, the settings and the drawings of source row `source_row`
// onto destination row `dest_row`; the destination's drawings of that channel are replaced.
void CopyChannelData(const VelkinData3::File& source, int32_t source_row,
                     VelkinData3::File& dest, int32_t dest_row);

// What the import reports as it goes: a status text and a percentage.
struct ImportProgress {
  std::function<void(const std::string&)> status;
  std::function<void(int32_t)> percent;
};

struct ImportResult {
  int32_t taken = 0;  // source channels taken
  // Channels that found no address: source channels not added, parked channels left parked.
  std::vector<std::string> not_placed;
};

// Imports `source`'s channels into `dest`. Runs with AutoRefresh off and rebuilds the bookmark
// once at the end; the channel check is left to the caller.
ImportResult ImportChannelSetup(VelkinData3::File& dest, VelkinData3::File& source,
                                ImportMatch match, const ImportProgress& progress = {});

}  // namespace vavoviruv::document
