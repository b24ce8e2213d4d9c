/*
 * Builds packets for set, fade, twinkle and shimmer events, with layouts that differ by device
 * family. The Encode functions turn a command into an action and a mask form, stop when that form
 * is empty, and pass the rest to AppendLevelPacket or, for old-family effects,
 * AppendOldEffectPacket. Both builders finish through Emit, so an unsendable packet leaves the
 * output untouched.
 */
#include "vavoviruv/playback/serial_families.h"

#include "data_model/event_command.h"
#include "vavoviruv/playback/serial_commands.h"

namespace modPlayback {

namespace {

namespace cmd = VelkinData3::EventCommand;

// The actions fill the low half of the command byte and are ORed with a mask kind of 0x10, 0x20 or
// 0x30.
constexpr int32_t kActionSet = 3;
constexpr int32_t kActionFade = 4;
constexpr int32_t kActionTwinkle = 6;
constexpr int32_t kActionShimmer = 7;

// Only the random bit of the options reaches the level byte; the effect bits would corrupt it.
int32_t RandomBit(int32_t setting) { return setting & cmd::kOptionRandom; }

void Emit(const SerialPacket& p, std::vector<uint8_t>& out) {
  if (p.IsSendable()) p.AppendTo(out);
}

// Commands 23 to 27 carry Channel itself as the one mask byte for circuits 9 to 16.
MaskForm HighByteForm(int32_t channel) { return {0x20, {0, channel}}; }

// 33 to 37 (and 23 to 27) as their action: 3, 4, 6 or 7; 0 for any other command.
int32_t ActionOf(int32_t command) {
  switch (command) {
    case cmd::kSetIntensity:
    case cmd::kHighSetIntensity:
      return kActionSet;
    case cmd::kFade:
    case cmd::kHighFade:
      return kActionFade;
    case cmd::kTwinkle:
    case cmd::kHighTwinkle:
      return kActionTwinkle;
    case cmd::kShimmer:
    case cmd::kHighShimmer:
      return kActionShimmer;
    default:
      return 0;
  }
}

bool UsesWholeChannelByte(int32_t command) {
  return command >= cmd::kHighSetIntensity && command <= cmd::kHighShimmer;
}

// The form of an event's packet, empty when its command has no action or its mask no circuit.
MaskForm FormOf(const VelkinData3::EventRecord& e, int32_t command, MaskBytes mask) {
  if (ActionOf(command) == 0) return {};
  // HighByteForm neither cuts Channel to a byte nor counts as empty, so a Channel of 0 or above
  // 255 is caught only by the packet check in Emit.
  return UsesWholeChannelByte(command) ? HighByteForm(e.Channel) : ChooseMaskForm(mask);
}

// Families 1 to 4 and 8 to 10: their twinkle and shimmer packets; tail chooses the second
// family's set-or-fade tail.
void AppendOldEffectPacket(const VelkinData3::EventRecord& e, int32_t action, const MaskForm& form,
                           bool tail, std::vector<uint8_t>& out) {
  // A twinkle on unit 1, mask 5, steady at 120 becomes 0, 1, 0x36, 5, then with the tail 0x58, 3,
  // 120, and last the closing 0.
  SerialPacket p = SerialPacket::Start(e.Device, form.Kind | action);
  form.AppendTo(p);
  // The lead byte marks the tail in the one-mask-byte forms only.
  if (tail) AppendSerialCommand(e, form.Kind != 0x10, p);
  p << 0;
  Emit(p, out);
}

void EncodeOldFamily(const VelkinData3::EventRecord& e, MaskBytes mask, bool tail,
                     std::vector<uint8_t>& out) {
  const int32_t action = ActionOf(e.Command);
  const MaskForm form = FormOf(e, e.Command, mask);
  if (form.IsEmpty()) return;
  if (action == kActionSet || action == kActionFade) {
    // Sets and fades use the same layout as types 5 to 7; only the effects need the old one.
    AppendLevelPacket(e.Device, action, e.StartIntensity, e.EndIntensity, e, e.Setting, form, out);
  } else {
    AppendOldEffectPacket(e, action, form, tail, out);
  }
}

}  // namespace

void AppendLevelPacket(int32_t unit, int32_t action, int32_t start, int32_t end,
                       const VelkinData3::EventRecord& rates, int32_t setting, const MaskForm& form,
                       std::vector<uint8_t>& out) {
  const bool effect = action == kActionTwinkle || action == kActionShimmer;
  if (action == kActionSet) {
    SerialPacket p = SerialPacket::Start(unit, form.Kind | kActionSet);
    p << start;
    form.AppendTo(p);
    p << 0;
    Emit(p, out);
  } else if (action == kActionFade || (effect && start != end)) {
    SerialPacket p = SerialPacket::Start(unit, form.Kind | kActionFade);
    // A 0 among the levels or rates would be an inner 0, so Emit drops the packet.
    p << start << end << rates.ShortInterval << rates.LongInterval;
    form.AppendTo(p);
    // The command byte says fade for both effects, so this trailer is what tells them apart: 2 for
    // twinkle, 1 for shimmer, none for a plain fade.
    if (action == kActionTwinkle) p << 2;
    if (action == kActionShimmer) p << 1;
    p << 0;
    Emit(p, out);
  } else if (effect) {
    SerialPacket p = SerialPacket::Start(unit, form.Kind | action);
    form.AppendTo(p);
    // The level loses its lowest bit before the random bit goes in: 121 becomes 120. Level 1
    // without the random bit would come out as 0, and an inner 0 makes the packet unsendable, so
    // the byte is left out.
    if (start != 1 || RandomBit(setting) != 0) p << ((start & 0xFE) | RandomBit(setting));
    p << 0;
    Emit(p, out);
  }
}

void EncodeComponentRecord(const VelkinData3::EventRecord& e, MaskBytes mask,
                           std::vector<uint8_t>& out) {
  if (e.Command != cmd::kHold && e.Command != cmd::kComponentFade &&
      e.Command != cmd::kComponentTwinkle && e.Command != cmd::kComponentShimmer)
    return;
  const MaskForm form = ChooseMaskForm(mask);
  if (form.IsEmpty()) return;
  // Negating gives the plain command with the same action, so -34 is handled as the fade 34.
  AppendLevelPacket(e.Device, ActionOf(-e.Command), e.StartIntensity, e.EndIntensity, e, e.Setting,
                    form, out);
}

void EncodeTypes5To7Record(const VelkinData3::EventRecord& e, MaskBytes mask,
                           std::vector<uint8_t>& out) {
  const MaskForm form = FormOf(e, e.Command, mask);
  if (form.IsEmpty()) return;
  AppendLevelPacket(e.Device, ActionOf(e.Command), e.StartIntensity, e.EndIntensity, e, e.Setting,
                    form, out);
}

void EncodeTypes1And8To10Record(const VelkinData3::EventRecord& e, MaskBytes mask,
                                std::vector<uint8_t>& out) {
  EncodeOldFamily(e, mask, true, out);
}

void EncodeTypes2To4Record(const VelkinData3::EventRecord& e, MaskBytes mask,
                           std::vector<uint8_t>& out) {
  EncodeOldFamily(e, mask, false, out);
}

}  // namespace modPlayback
