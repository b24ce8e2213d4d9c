/*
 * Copies single events and draw objects out of their indexed stores into plain records, either
 * returned or put in one shared record per kind, and finds a channel's device type by its address.
 */
#include "vavoviruv/common/document_records.h"

#include "data_model/device_type.h"

namespace modTypes {
using vavoviruv::DrawObjectRecord;
using VelkinData3::EventRecord;

EventRecord ReadEventRecord(const VelkinData3::Events& events, int32_t index) {
  return events.Record(index);
}

DrawObjectRecord ReadDrawObjectRecord(const VelkinData3::DrawObjects& objects, int32_t index) {
  // GetBounds() is the last valid index, so only a larger one is refused; the caller then gets a
  // default record.
  if (index < 0 || index > objects.GetBounds()) return {};
  DrawObjectRecord r;
  r.X1 = objects.X1(index);
  r.X2 = objects.X2(index);
  r.Y1 = objects.Y1(index);
  r.Y2 = objects.Y2(index);
  r.ArcStart = objects.ArcStart(index);
  r.ArcEnd = objects.ArcEnd(index);
  r.Aspect = objects.Aspect(index);
  r.Radius = objects.Radius(index);
  r.Style = objects.Style(index);
  return r;
}

// One record serves all callers, so a reference kept from here changes with the next
// LoadEventRecord.
EventRecord& CurrentEvent() {
  static EventRecord record;
  return record;
}

DrawObjectRecord& CurrentDrawObject() {
  static DrawObjectRecord record;
  return record;
}

void LoadEventRecord(const VelkinData3::Events& events, int32_t index) {
  CurrentEvent() = ReadEventRecord(events, index);
}

void LoadDrawObjectRecord(const VelkinData3::DrawObjects& objects, int32_t index) {
  CurrentDrawObject() = ReadDrawObjectRecord(objects, index);
}

int32_t DeviceTypeOf(const VelkinData3::Channels& channels, int32_t network, int32_t device,
                     int32_t channel) {
  const int32_t last = channels.GetBounds();
  // The first match wins when channels share an address.
  for (int32_t i = 0; i <= last; ++i) {
    if (channels.Network(i) == network && channels.Device(i) == device &&
        channels.Channel(i) == channel) {
      return channels.DeviceType(i);
    }
  }
  return VelkinData3::DeviceType::kGenericLor1;
}

}  // namespace modTypes
