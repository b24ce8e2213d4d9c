/*
 * Turns the levels of an event into COM-engine values and RGB colours into intensities.
 * BuildSerialCommand runs AppendSerialCommand on an empty packet, then narrows the result to
 * bytes.
 */
#include "vavoviruv/playback/serial_commands.h"

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace modPlayback {

void AppendSerialCommand(const VelkinData3::EventRecord& e, bool leadByte, SerialPacket& p) {
  const int32_t s = e.StartIntensity;
  if (e.EndIntensity != s) {
    if (leadByte) p << kSerialLeadByte;
    p << 4 << s << e.EndIntensity << e.ShortInterval << e.LongInterval;
  } else if (s > 1) {
    if (leadByte) p << kSerialLeadByte;
    p << 3 << s;
  }
}

std::vector<uint8_t> BuildSerialCommand(const VelkinData3::EventRecord& event, bool leadByte) {
  SerialPacket tail;
  AppendSerialCommand(event, leadByte, tail);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < tail.size(); ++i) {
    const int32_t v = tail.at(i);
    // The values are still whole numbers here, so 256 throws instead of being cut to 0.
    if (v < 0 || v > 255) {
      throw velkin::VelkinError(velkin::err::kInvalidCall, "modPlayback.BuildSerialCommand",
                                "Invalid procedure call or argument");
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

ColourIntensities RgbToIntensities(int32_t colour) {
  auto level = [](int32_t component) {
    // The slope is 239 / 255, so brighter means lower: 128 gives 240 - 119.97, which rounds to
    // 120.
    return velkin::vb::CLng(240.0 - component * 0.937254901960784);
  };
  return {level(colour & 0xFF), level((colour >> 8) & 0xFF), level((colour >> 16) & 0xFF)};
}

}  // namespace modPlayback
