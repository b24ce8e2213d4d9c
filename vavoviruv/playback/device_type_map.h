#pragma once

// The device type of each (network, device) of the channel table, as the encoders look it up.
// An address the map does not cover reads as 0, "no type": no conversion and no packet family.

#include <array>
#include <cstddef>
#include <cstdint>

#include "data_model/device_type.h"

namespace modPlayback {

// The data model's device-type codes, under the name the encoders have always used.
namespace DeviceType = VelkinData3::DeviceType;

// A fixed table over every address a packet or the DMX universe can name (networks 0 to 32,
// units 0 to 255), so a damaged channel table cannot make it huge.
class DeviceTypeMap {
 public:
  static constexpr int32_t kNetworks = 33;
  static constexpr int32_t kDevices = 256;

  // Records the type at an address; a later Set for the same address wins, as the later channel
  // of the table does. Addresses outside the table are not recorded.
  void Set(int32_t network, int32_t device, int32_t deviceType) {
    if (Covers(network, device)) types_[Index(network, device)] = deviceType;
  }

  // The type at an address, or DeviceType::kNone outside the table.
  int32_t Get(int32_t network, int32_t device) const {
    return Covers(network, device) ? types_[Index(network, device)] : DeviceType::kNone;
  }

  void Clear() { types_.fill(DeviceType::kNone); }

 private:
  static bool Covers(int32_t network, int32_t device) {
    return network >= 0 && network < kNetworks && device >= 0 && device < kDevices;
  }
  static size_t Index(int32_t network, int32_t device) {
    return static_cast<size_t>(network) * kDevices + static_cast<size_t>(device);
  }

  std::array<int32_t, static_cast<size_t>(kNetworks) * kDevices> types_{};
};

}  // namespace modPlayback
