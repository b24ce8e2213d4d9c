/*
 * Turns an event's intensity, address and command into what the options dialog shows: readout
 * texts, a layout and a warning. The device type is worked out first, since the layout and the
 * message are both chosen from it together with the command.
 */
#include "vavoviruv/event_dialogs/event_options.h"

#include <cmath>
#include <cstdio>

#include "vavoviruv/common/document_records.h"
#include "vavoviruv/common/mod_math.h"

namespace vavoviruv::events {

std::string PercentReadout(int32_t intensity) {
  const double tenths = std::nearbyint(modMath::IntensityToPercent(intensity) * 10.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
  std::string s = text;
  // Zeros are stripped only from a text with a point: "50.0" becomes "50", but a plain "100" would
  // shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s + "%";
}

int32_t DmxReadout(int32_t intensity) {
  return static_cast<int32_t>(std::floor((240 - intensity) * 1.07));
}

int32_t EventOptionsDeviceType(const VelkinData3::Channels& channels,
                               const VelkinData3::EventRecord& r) {
  if (r.Network == 0 && r.Device == 0 && r.Channel == 0) return -1;
  return modTypes::DeviceTypeOf(channels, r.Network, r.Device, r.Channel);
}

EventOptionsShape ShapeFor(int32_t device_type, int32_t command) {
  // -1 (no channel address) still gets a layout from its command; only a type outside 1 to 10
  // stays unshaped.
  if (device_type != -1 && (device_type < 1 || device_type > 10)) {
    return EventOptionsShape::kUnshaped;
  }
  if (command == 33) return EventOptionsShape::kSingle;
  if (command == 34) return EventOptionsShape::kTwo;
  return EventOptionsShape::kTwoRandom;
}

std::string EventOptionsMessage(int32_t device_type, int32_t command) {
  if (command == 33 || command == 34) return {};
  const bool generic =
      (device_type >= 1 && device_type <= 4) || (device_type >= 8 && device_type <= 10);
  return generic ? kUnsupportedOptionsMessage : std::string();
}

}  // namespace vavoviruv::events
