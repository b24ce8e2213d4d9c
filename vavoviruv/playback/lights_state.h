#pragma once

// The lights around the show itself. A run starts by sending the state every circuit has at its
// start position, so a light left on by whatever ran before does not stay on until the circuit's
// first event; a run stopped before its end leaves every circuit it drives off, so the heartbeats
// that follow do not keep a light burning all night.

#include <cstdint>
#include <span>
#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/dmx_frame.h"
#include "vavoviruv/playback/frame_walk.h"

namespace modPlayback {

// The rows that put every circuit of networks 1 to 31 (USB engine) or 1 to 32 (COM engine) where
// the show has it at `position`: of each kind of row the engine sends, the last one before the
// position, cut down to the circuits it is still the last for, in show order. A fade (or a
// fading effect or colour) still under way at the position resumes from its level there for the
// time it has left; one already over becomes its end state. From the start of a show these are
// its opening events, which lie before sample 0.
std::vector<VelkinData3::EventRecord> StateRowsAt(std::span<const VelkinData3::EventRecord> events,
                                                  int32_t position, bool usbEngine);

// The DMX image at `position`: every network-32 row before it, applied in order.
void DmxStateAt(std::span<const VelkinData3::EventRecord> events, int32_t position,
                DmxFrame& frame);

// An off for every circuit the show drives on networks 1 to 31 (USB engine) or 1 to 32 (COM
// engine), one row per unit and kind of row. The encoders send an off on a colour unit as black.
std::vector<VelkinData3::EventRecord> OffRows(std::span<const VelkinData3::EventRecord> events,
                                              bool usbEngine);

// Encodes rows as the event walk does, DMX aside: records queued for networks 1 to 31 (USB
// engine) or packets appended to the frame strings (COM engine).
void EncodeStateRows(std::span<const VelkinData3::EventRecord> rows,
                     const DeviceTypeMap& deviceTypes, const EncodeOptions& options,
                     FrameBuffers& out);

}  // namespace modPlayback
