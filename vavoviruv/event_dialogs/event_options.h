#pragma once

// The rules of the event options dialog: readouts, the device type that shapes it and its shape.

#include <cstdint>
#include <string>

#include "data_model/channels.h"
#include "data_model/event_record.h"

namespace vavoviruv::events {

inline constexpr char kUnsupportedOptionsMessage[] =
    "Unsupported options will be ignored by the device.  To enable these options please select "
    "and use a vendor specific device type under channel properties.";

// The intensity (1 full on to 240 off) as a percentage, one decimal (halves to even), without
// trailing zeros: "100%", "50.2%", "0%".
std::string PercentReadout(int32_t intensity);
// The DMX value of an intensity: Int((240 - intensity) * 1.07), 255 for full on.
int32_t DmxReadout(int32_t intensity);

// -1 for tool defaults (address 0/0/0), else the type of the channel at the record's address.
int32_t EventOptionsDeviceType(const VelkinData3::Channels& channels,
                               const VelkinData3::EventRecord& record);

enum class EventOptionsShape {
  kSingle,     // one intensity (set intensity)
  kTwo,        // start and end
  kTwoRandom,  // start and end with the random-rate box
  kUnshaped,   // as designed: both sliders, no random box
};
EventOptionsShape ShapeFor(int32_t device_type, int32_t command);

// The text over the dialog, empty for none: effects the generic device types cannot show.
std::string EventOptionsMessage(int32_t device_type, int32_t command);

// Setting(0) with its random bit (1) set or cleared; the other bits kept.
inline int32_t WithRandomBit(int32_t setting, bool random) {
  return random ? (setting | 1) : (setting & ~1);
}

}  // namespace vavoviruv::events
