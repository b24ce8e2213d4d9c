#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/base/le_bytes.h"

namespace VelkinData3 {

// One lighting event as compiled playback data, tool, default, history and clipboard carry it:
// ten little-endian signed 32-bit fields, 40 bytes, in this order.
struct EventRecord {
  static constexpr size_t kSize = 40;

  int32_t SampleNumber = 0;
  int32_t Network = 0;
  int32_t Device = 0;
  int32_t Channel = 0;  // a 16-bit circuit mask in compiled data
  int32_t Command = 0;
  int32_t StartIntensity = 0;
  int32_t EndIntensity = 0;
  int32_t ShortInterval = 0;
  int32_t LongInterval = 0;
  int32_t Setting = 0;  // Setting(0)

  bool operator==(const EventRecord&) const = default;

  void WriteTo(uint8_t* out) const {
    const int32_t f[10] = {SampleNumber,   Network,      Device,        Channel,      Command,
                           StartIntensity, EndIntensity, ShortInterval, LongInterval, Setting};
    for (int i = 0; i < 10; ++i) velkin::le::PutI32(out + 4 * i, f[i]);
  }
  std::array<uint8_t, kSize> ToBytes() const {
    std::array<uint8_t, kSize> b{};
    WriteTo(b.data());
    return b;
  }
  static EventRecord ReadFrom(const uint8_t* in) {
    using velkin::le::GetI32;
    return {GetI32(in),      GetI32(in + 4),  GetI32(in + 8),  GetI32(in + 12), GetI32(in + 16),
            GetI32(in + 20), GetI32(in + 24), GetI32(in + 28), GetI32(in + 32), GetI32(in + 36)};
  }
};

}  // namespace VelkinData3
