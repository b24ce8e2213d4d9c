#pragma once

// Helpers that read the current document: one event or light object as a record, and the
// device type at an address.

#include <cstdint>

#include "data_model/channels.h"
#include "data_model/draw_objects.h"
#include "data_model/event_record.h"
#include "data_model/events.h"
#include "vavoviruv/common/draw_object_record.h"

namespace modTypes {

// Event `index` as a record; an index outside the table gives zeros.
VelkinData3::EventRecord ReadEventRecord(const VelkinData3::Events& events, int32_t index);
// Light object `index` as a record; an index outside the table gives zeros.
vavoviruv::DrawObjectRecord ReadDrawObjectRecord(const VelkinData3::DrawObjects& objects,
                                                 int32_t index);

// The records the editing code reads after a load.
VelkinData3::EventRecord& CurrentEvent();
vavoviruv::DrawObjectRecord& CurrentDrawObject();
void LoadEventRecord(const VelkinData3::Events& events, int32_t index);
void LoadDrawObjectRecord(const VelkinData3::DrawObjects& objects, int32_t index);

// The DeviceType of the first channel (row 0 upwards) at the address; 1 (generic) when none.
int32_t DeviceTypeOf(const VelkinData3::Channels& channels, int32_t network, int32_t device,
                     int32_t channel);

}  // namespace modTypes
