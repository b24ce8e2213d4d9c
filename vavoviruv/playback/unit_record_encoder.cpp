/*
 * Converts one event into a USB-engine record. It works on a copy with the command normalised,
 * turns a set on a colour unit into black, then fills flags, values and duration according to the
 * command.
 */
#include "vavoviruv/playback/unit_record_encoder.h"

#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/fade_rate.h"

namespace modPlayback {

namespace {
namespace cmd = VelkinData3::EventCommand;

int32_t RandomFlag(int32_t setting) { return (setting & cmd::kOptionRandom) ? UNIT_FLAG_RANDOM : 0; }

// Effects and colours: no fade under the effect when both ends are equal.
int32_t EffectDuration(const VelkinData3::EventRecord& e) {
  // Equal ends skip the rate conversion; the black colour made from a set takes this path, as both
  // its ends are 0.
  return e.StartIntensity == e.EndIntensity ? 0
                                            : FadeRateToSamples(e.LongInterval, e.ShortInterval);
}
}  // namespace

std::optional<UnitCommandRecord> EncodeUnitRecord(const VelkinData3::EventRecord& event,
                                                  int32_t deviceType) {
  // Checked before the cast below, which would wrap 40000 to -25536 and address another unit.
  if (event.Device < INT16_MIN || event.Device > INT16_MAX) return std::nullopt;
  VelkinData3::EventRecord e = event;  // the conversion below must not reach the compiled data
  e.Command = NormalCommand(e.Command);
  // Tests the normalised command, so a 100xx code that stands for a set is caught too. Setting is
  // left alone, so its effect and random bits still shape the colour record.
  if (e.Command == cmd::kSetIntensity && DeviceType::IsColour(deviceType)) {
    e.Command = cmd::kRgb;
    e.StartIntensity = 0;
    e.EndIntensity = 0;
  }

  UnitCommandRecord r;
  r.Unit = static_cast<int16_t>(e.Device);
  r.Circuit = SignExtend16(e.Channel);
  constexpr int32_t kIntensity = UNIT_FLAG_MASK | UNIT_FLAG_INTENSITY;
  switch (e.Command) {
    case cmd::kSetIntensity:
      r.Flags = kIntensity | UNIT_FLAG_LEVEL;
      r.Value1 = r.Value2 = e.StartIntensity;
      break;
    case cmd::kFade:
      r.Flags = kIntensity | UNIT_FLAG_LEVEL;
      r.Value1 = e.StartIntensity;
      r.Value2 = e.EndIntensity;
      // Unlike the effects, a fade with equal ends still gets its duration from the rates.
      r.Duration = FadeRateToSamples(e.LongInterval, e.ShortInterval);
      break;
    case cmd::kTwinkle:
    case cmd::kShimmer:
      r.Flags = kIntensity | (e.Command == cmd::kShimmer ? UNIT_FLAG_SHIMMER : UNIT_FLAG_TWINKLE) |
                RandomFlag(e.Setting);
      r.Value1 = e.StartIntensity;
      r.Value2 = e.EndIntensity;
      r.Duration = EffectDuration(e);
      break;
    case cmd::kRgb: {
      // The selector is compared as a whole, so a value that is neither shimmer nor twinkle falls
      // back to a plain level.
      const int32_t selector = e.Setting & cmd::kOptionEffectMask;
      const int32_t action = selector == cmd::kOptionShimmer   ? UNIT_FLAG_SHIMMER
                             : selector == cmd::kOptionTwinkle ? UNIT_FLAG_TWINKLE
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
