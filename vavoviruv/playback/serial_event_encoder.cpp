/*
 * Picks the packet encoder for one event and appends the result to the frame string of its
 * network. A working copy is adjusted first, then the sign of its command and the type mapped to
 * its address choose the encoder.
 */
#include "vavoviruv/playback/serial_event_encoder.h"

#include "vavoviruv/playback/emberlet_encoder.h"
#include "vavoviruv/playback/serial_families.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace modPlayback {

void EncodeSerialEvent(const VelkinData3::EventRecord& event, const DeviceTypeMap& deviceTypes,
                       bool emberletHaven, NetStrings& netStrings) {
  if (event.Network < 1 || event.Network > 32) return;  // nothing would be appended
  VelkinData3::EventRecord e = event;
  // Done first because the sign test below and the encoders compare against the plain command
  // codes.
  e.Command = NormalCommand(e.Command);
  if (emberletHaven) {
    e.StartIntensity = SafeHaven(e.StartIntensity);
    e.EndIntensity = SafeHaven(e.EndIntensity);
    // The two rates travel as packet bytes too, so they need the same change as the levels.
    e.LongInterval = SafeHaven(e.LongInterval);
    e.ShortInterval = SafeHaven(e.ShortInterval);
  }
  // Channel 0x0103 gives Low 3 and High 1.
  const MaskBytes mask = SplitMask(e.Channel);
  std::vector<uint8_t>& out = netStrings.Entry(e.Network);

  // -40 (the refresh point of a colour at black) sends nothing.
  if (e.Command < 0) {
    // Handled before the type lookup, so the device type has no say in component packets.
    EncodeComponentRecord(e, mask, out);
    return;
  }
  switch (deviceTypes.Get(e.Network, e.Device)) {
    case DeviceType::kGenericLor1:
    case DeviceType::kLorCtb16:
    case DeviceType::kLorCtb08:
    case DeviceType::kLorCmb16:
      EncodeTypes1And8To10Record(e, mask, out);
      break;
    case DeviceType::kKestroPl8Pre113:
    case DeviceType::kKestroPl16Pre113:
    case DeviceType::kKestroQb16Pre113:
      EncodeTypes2To4Record(e, mask, out);
      break;
    case DeviceType::kKestroPl8:
    case DeviceType::kKestroPl16:
    case DeviceType::kKestroQb16:
      EncodeTypes5To7Record(e, mask, out);
      break;
    case DeviceType::kEmberlet:
      EncodeEmberletRecord(e, mask, out);
      break;
    default:
      break;  // RGB and HSV channels, unknown types and unmapped addresses: no packet
  }
}

}  // namespace modPlayback
