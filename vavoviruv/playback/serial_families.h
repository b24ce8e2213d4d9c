#pragma once

// COM-engine packets for the component commands and for device types 1 to 10. Each function
// takes the event as the serial encoding prepared it (short-fade codes taken as their command,
// Safe Haven applied) and appends at most one packet to out; a packet that cannot be sent whole
// is left out.

#include <cstdint>
#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/playback/serial_packet.h"

namespace modPlayback {

// -33, -34, -36 and -37: the colour components of RGB channels and the hold and refresh points;
// the same packets as device types 5 to 7 build for 33 to 37.
void EncodeComponentRecord(const VelkinData3::EventRecord& event, MaskBytes mask,
                           std::vector<uint8_t>& out);

// Device types 1 and 8 to 10: twinkle and shimmer carry a set-or-fade tail.
void EncodeTypes1And8To10Record(const VelkinData3::EventRecord& event, MaskBytes mask,
                                std::vector<uint8_t>& out);

// Device types 2 to 4 (before firmware 1.13): twinkle and shimmer carry no level.
void EncodeTypes2To4Record(const VelkinData3::EventRecord& event, MaskBytes mask,
                           std::vector<uint8_t>& out);

// Device types 5 to 7.
void EncodeTypes5To7Record(const VelkinData3::EventRecord& event, MaskBytes mask,
                           std::vector<uint8_t>& out);

// Shared with the Emberlet's per-colour packets: a set (action 3), fade (4), twinkle (6) or
// shimmer (7) of unit at levels start/end in the given mask form. A twinkle or shimmer whose ends
// differ goes as a fade with a trailer; a steady one carries the level byte unless it is a full
// level without the random option.
void AppendLevelPacket(int32_t unit, int32_t action, int32_t start, int32_t end,
                       const VelkinData3::EventRecord& rates, int32_t setting, const MaskForm& form,
                       std::vector<uint8_t>& out);

}  // namespace modPlayback
