#pragma once

// COM-engine packets for Emberlet channels: one circuit on unit D (red), D + 1 (green) and D + 2
// (blue). A steady plain colour is one colour packet to D; colour effects and fades are three
// ordinary packets, one per colour unit; any other command switches the channel off.

#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/playback/serial_packet.h"

namespace modPlayback {

// The event as the serial encoding prepared it; appends nothing, one or three packets to out.
void EncodeEmberletRecord(const VelkinData3::EventRecord& event, MaskBytes mask,
                          std::vector<uint8_t>& out);

}  // namespace modPlayback
