#pragma once

// The DMX universe's slot image. Events of network 32 write slots; at every lights frame boundary
// the whole 513 bytes (byte 0 is not a slot) go to the DMX server as one datagram.

#include <array>
#include <cstdint>
#include <span>

#include "data_model/event_record.h"

namespace modPlayback {

class DmxFrame {
 public:
  static constexpr size_t kSize = 513;
  static constexpr int32_t kNetwork = 32;

  // Every slot 0, as at the start of each run.
  void Clear() { bytes_.fill(0); }

  // Puts the event's start level into the slots of its device (1 to 31) and circuit mask. The
  // command is not looked at, so a fade is a step to its start level. Colour events carry no
  // level and leave the slots alone, as does a start value outside 1 to 240.
  void Apply(const VelkinData3::EventRecord& event);

  uint8_t Slot(int slot) const { return bytes_.at(static_cast<size_t>(slot)); }
  std::span<const uint8_t, kSize> Bytes() const { return bytes_; }

 private:
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace modPlayback
