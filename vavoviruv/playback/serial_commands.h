#pragma once

// Helpers the COM engine's packets share: the set-or-fade tail of an effect packet, and the three
// intensities of an RGB colour.

#include <cstdint>
#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/playback/serial_packet.h"

namespace modPlayback {

inline constexpr int32_t kSerialLeadByte = 0x58;

// Fade (E differs from S): [&H58] 04 S E ShortInterval LongInterval; set at 2 or more:
// [&H58] 03 S; set at 1 or less: nothing. Throws VelkinError (invalid call) when a byte would not
// fit in 0 to 255.
std::vector<uint8_t> BuildSerialCommand(const VelkinData3::EventRecord& event, bool leadByte);

// The same tail, appended to a packet under construction (whose own checks then apply).
void AppendSerialCommand(const VelkinData3::EventRecord& event, bool leadByte, SerialPacket& p);

struct ColourIntensities {
  int32_t Red = 240;
  int32_t Green = 240;
  int32_t Blue = 240;
  bool operator==(const ColourIntensities&) const = default;
};

// Each colour byte of R + G x 256 + B x 65536 as an intensity: 0 gives 240 (off), 255 gives 1.
ColourIntensities RgbToIntensities(int32_t colour);

}  // namespace modPlayback
