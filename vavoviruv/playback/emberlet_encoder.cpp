#include "vavoviruv/playback/emberlet_encoder.h"

#include <array>

#include "data_model/event_command.h"
#include "vavoviruv/playback/serial_commands.h"
#include "vavoviruv/playback/serial_families.h"

namespace modPlayback {

namespace {

namespace cmd = VelkinData3::EventCommand;

constexpr int32_t kOff = 240;

// The colour packet's command byte for each mask form.
int32_t ColourCommand(int32_t kind) { return kind == 0x10 ? 0x77 : kind == 0x20 ? 0x76 : 0x75; }

// 0 is the packet delimiter, so a colour byte of 0 is sent as 1.
int32_t ColourByte(int32_t value) { return value == 0 ? 1 : value; }

void AppendColourPacket(int32_t unit, int32_t r, int32_t g, int32_t b, const MaskForm& form,
                        std::vector<uint8_t>& out) {
  SerialPacket p = SerialPacket::Start(unit, ColourCommand(form.Kind));
  p << ColourByte(r) << ColourByte(g) << ColourByte(b);
  form.AppendTo(p);
  p << 0;
  if (p.IsSendable()) p.AppendTo(out);
}

std::array<int32_t, 3> Levels(const ColourIntensities& c) { return {c.Red, c.Green, c.Blue}; }

}  // namespace

void EncodeEmberletRecord(const VelkinData3::EventRecord& e, MaskBytes mask,
                          std::vector<uint8_t>& out) {
  const MaskForm form = ChooseMaskForm(mask);
  if (form.IsEmpty()) return;

  if (e.Command != cmd::kRgb) {
    AppendColourPacket(e.Device, 1, 1, 1, form, out);
    return;
  }

  const int32_t selector = e.Setting & cmd::kOptionEffectMask;
  const int32_t s = e.StartIntensity;
  if (s == e.EndIntensity) {
    if (selector != cmd::kOptionShimmer && selector != cmd::kOptionTwinkle) {
      AppendColourPacket(e.Device, s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF, form, out);
      return;
    }
    // Each colour's packet stands alone: one that cannot be sent loses only that colour.
    const int32_t action = selector == cmd::kOptionShimmer ? 7 : 6;
    const auto levels = Levels(RgbToIntensities(s));
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t unit = e.Device + i;
      if (levels[i] == kOff) {
        AppendLevelPacket(unit, 3, kOff, kOff, e, e.Setting, form, out);
      } else {
        AppendLevelPacket(unit, action, levels[i], levels[i], e, e.Setting, form, out);
      }
    }
    return;
  }

  // A colour fade: three fade packets that go out together or not at all.
  const auto from = Levels(RgbToIntensities(s));
  const auto to = Levels(RgbToIntensities(e.EndIntensity));
  const size_t before = out.size();
  for (int32_t i = 0; i < 3; ++i) {
    SerialPacket p = SerialPacket::Start(e.Device + i, form.Kind | 4);
    p << from[i] << to[i] << e.ShortInterval << e.LongInterval;
    form.AppendTo(p);
    if (selector == cmd::kOptionShimmer) p << 1;
    if (selector == cmd::kOptionTwinkle) p << 2;
    p << 0;
    if (!p.IsSendable()) {
      out.resize(before);
      return;
    }
    p.AppendTo(out);
  }
}

}  // namespace modPlayback
