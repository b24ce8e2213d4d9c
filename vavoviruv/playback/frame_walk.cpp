/*
 * Moves a run through its sorted events one frame at a time, offering each to the DMX image and to
 * the chosen engine's buffers. FirstEventAtOrAfter finds a starting index by binary search;
 * EncodeFrameEvents advances the walk's own pointer, so a later call with a larger NextFrame
 * continues where the last one stopped.
 */
#include "vavoviruv/playback/frame_walk.h"

#include <algorithm>

#include "vavoviruv/playback/serial_event_encoder.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace modPlayback {

size_t FirstEventAtOrAfter(std::span<const VelkinData3::EventRecord> events, int32_t sample) {
  const auto it = std::partition_point(
      events.begin(), events.end(),
      [sample](const VelkinData3::EventRecord& e) { return e.SampleNumber < sample; });
  return static_cast<size_t>(it - events.begin());
}

void EncodeFrameEvents(std::span<const VelkinData3::EventRecord> events, WalkPosition& walk,
                       const DeviceTypeMap& deviceTypes, const EncodeOptions& options,
                       FrameBuffers& out) {
  while (walk.EventPointer < events.size()) {
    const VelkinData3::EventRecord& event = events[walk.EventPointer];
    // An event exactly on the boundary belongs to this frame: with NextFrame 1280, sample 1280 is
    // encoded and 1281 waits.
    if (event.SampleNumber > walk.NextFrame) break;
    // The pointer moves first: an event that cannot be encoded must never hold up the show.
    ++walk.EventPointer;
    if (event.Network == DmxFrame::kNetwork) out.Dmx.Apply(event);
    if (options.UseD2XXEngine) {
      if (event.Network >= 1 && event.Network <= 31) {
        const auto record = EncodeUnitRecord(event, deviceTypes.Get(event.Network, event.Device));
        if (record) out.Units.Queue(event.Network, *record);
      }
    } else {
      EncodeSerialEvent(event, deviceTypes, options.EmberletHaven, out.Net);
    }
  }
}

}  // namespace modPlayback
