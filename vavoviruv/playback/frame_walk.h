#pragma once

// The event walk of a playback run: on every pass on which no lights frame is due, the compiled
// events from the walk position up to and including the frame boundary are encoded into the
// buffers the run sends at the next boundary. The run owns all the state; the compiled events
// are only read.

#include <cstddef>
#include <cstdint>
#include <span>

#include "data_model/event_record.h"
#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/dmx_frame.h"
#include "vavoviruv/playback/net_strings.h"
#include "vavoviruv/playback/unit_table.h"

namespace modPlayback {

struct EncodeOptions {
  bool UseD2XXEngine = true;   // USB engine: records to the output servers; else COM strings
  bool EmberletHaven = false;  // COM engine only
};

// What one run fills: the DMX image (both engines), the record queues (USB engine) and the frame
// strings (COM engine).
struct FrameBuffers {
  DmxFrame Dmx;
  UnitTable Units;
  NetStrings Net;
};

struct WalkPosition {
  size_t EventPointer = 0;  // next compiled event to encode
  int32_t NextFrame = 0;    // boundary of the frame being filled
};

// Index of the first event at or after a sample (events ascend by SampleNumber); the size when
// there is none.
size_t FirstEventAtOrAfter(std::span<const VelkinData3::EventRecord> events, int32_t sample);

// Encodes events[EventPointer ..] while SampleNumber <= NextFrame and leaves EventPointer at the
// first event beyond the boundary. Network 32 sets DMX slots first; then the USB engine queues a
// record for networks 1 to 31, or the COM engine appends packets for networks 1 to 32.
void EncodeFrameEvents(std::span<const VelkinData3::EventRecord> events, WalkPosition& walk,
                       const DeviceTypeMap& deviceTypes, const EncodeOptions& options,
                       FrameBuffers& out);

}  // namespace modPlayback
