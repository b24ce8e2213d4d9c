#include "vavoviruv/playback/unit_record_encoder.h"

#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/fade_rate.h"

namespace modPlayback {

namespace {
int32_t RandomFlag(int32_t setting) { return (setting & 1) ? UNIT_FLAG_RANDOM : 0; }

// Effects and colours: no fade under the effect when both ends are equal.
int32_t EffectDuration(const VelkinData3::EventRecord& e) {
  return e.StartIntensity == e.EndIntensity ? 0
                                            : FadeRateToSamples(e.LongInterval, e.ShortInterval);
}
}  // namespace

std::optional<UnitCommandRecord> EncodeUnitRecord(const VelkinData3::EventRecord& event,
                                                  int32_t deviceType) {
  if (event.Device < INT16_MIN || event.Device > INT16_MAX) return std::nullopt;
  VelkinData3::EventRecord e = event;  // the conversion below must not reach the compiled data
  e.Command = NormalCommand(e.Command);
  if (e.Command == 33 &&
      (deviceType == DeviceType::kEmberlet || deviceType == DeviceType::kRgbChannel)) {
    e.Command = 38;
    e.StartIntensity = 0;
    e.EndIntensity = 0;
  }

  UnitCommandRecord r;
  r.Unit = static_cast<int16_t>(e.Device);
  r.Circuit = SignExtend16(e.Channel);
  constexpr int32_t kIntensity = UNIT_FLAG_MASK | UNIT_FLAG_INTENSITY;
  switch (e.Command) {
    case 33:
      r.Flags = kIntensity | UNIT_FLAG_LEVEL;
      r.Value1 = r.Value2 = e.StartIntensity;
      break;
    case 34:
      r.Flags = kIntensity | UNIT_FLAG_LEVEL;
      r.Value1 = e.StartIntensity;
      r.Value2 = e.EndIntensity;
      r.Duration = FadeRateToSamples(e.LongInterval, e.ShortInterval);
      break;
    case 36:
    case 37:
      r.Flags = kIntensity | (e.Command == 37 ? UNIT_FLAG_SHIMMER : UNIT_FLAG_TWINKLE) |
                RandomFlag(e.Setting);
      r.Value1 = e.StartIntensity;
      r.Value2 = e.EndIntensity;
      r.Duration = EffectDuration(e);
      break;
    case 38: {
      const int32_t selector = e.Setting & 6;
      const int32_t action = selector == 2   ? UNIT_FLAG_SHIMMER
                             : selector == 4 ? UNIT_FLAG_TWINKLE
                                             : UNIT_FLAG_LEVEL;
      r.Flags = UNIT_FLAG_MASK | UNIT_FLAG_RGB | action | RandomFlag(e.Setting);
      r.Value1 = e.StartIntensity;
      r.Value2 = e.EndIntensity;
      r.Duration = EffectDuration(e);
      break;
    }
    default:
      break;  // no USB-engine form: an empty record the server ignores
  }
  return r;
}

}  // namespace modPlayback
