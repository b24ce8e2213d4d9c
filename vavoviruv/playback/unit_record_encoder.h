#pragma once

// The USB engine's record for one compiled event of networks 1 to 31.

#include <cstdint>
#include <optional>

#include "data_model/event_command.h"
#include "data_model/event_record.h"
#include "transport/unit_command_record.h"

namespace modPlayback {

// Short-fade and other 100xx codes are taken like the command they stand for.
inline int32_t NormalCommand(int32_t command) {
  return VelkinData3::EventCommand::WithoutShortFade(command);
}

// The record for an event; deviceType is the DeviceTypeMap entry of its address. A set on an
// Emberlet or RGB unit goes as a colour of black. The event itself is never changed, so every
// run of the same show sends the same records. No record (nullopt) for a Device that does not fit
// the record's 16-bit unit field.
std::optional<UnitCommandRecord> EncodeUnitRecord(const VelkinData3::EventRecord& event,
                                                  int32_t deviceType);

}  // namespace modPlayback
