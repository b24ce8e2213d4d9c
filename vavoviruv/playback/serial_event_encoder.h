#pragma once

// The COM engine's encoding of one walked event into its network's frame string.

#include "data_model/event_record.h"
#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/net_strings.h"

namespace modPlayback {

// Values 208 to 223 (&HD0 to &HDF) upset Emberlets; the Safe Haven option sends them as 224.
inline int32_t SafeHaven(int32_t value) { return value >= 208 && value <= 223 ? 224 : value; }

// Appends the event's packets, if any, to the frame string of its network (1 to 32). The event is
// read only: Safe Haven and the other adjustments work on a copy, so a looped or repeated run
// sends the same bytes as the first. Short fades are sent as fades, as the USB engine does.
void EncodeSerialEvent(const VelkinData3::EventRecord& event, const DeviceTypeMap& deviceTypes,
                       bool emberletHaven, NetStrings& netStrings);

}  // namespace modPlayback
