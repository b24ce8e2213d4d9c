#include "vavoviruv/playback/lights_state.h"

#include <array>
#include <map>
#include <tuple>

#include "data_model/event_command.h"
#include "platform/base/vb_math.h"
#include "vavoviruv/playback/fade_rate.h"
#include "vavoviruv/playback/serial_event_encoder.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace modPlayback {

namespace {

namespace cmd = VelkinData3::EventCommand;
using VelkinData3::EventRecord;

constexpr int32_t kOff = 240;
constexpr int32_t kLastUsbNetwork = 31;

// Rows of one kind replace each other's circuits: the commands the engine sends as themselves,
// and (COM engine) the colour components, hold and refresh points, sent as packets of their own.
enum class Kind { kNone, kCommand, kComponent };

bool IsHighForm(int32_t command) {
  return command >= cmd::kHighSetIntensity && command <= cmd::kHighShimmer;
}

// A command without its short-fade offset and its circuits 9 to 16 form: 33, 34, 36, 37 or 38,
// negative for a component; 0 for anything that carries no state.
int32_t Action(int32_t command) {
  int32_t c = cmd::WithoutShortFade(command);
  if (IsHighForm(c)) c += cmd::kHighCircuitsOffset;
  const int32_t a = c < 0 ? -c : c;
  const bool known = a == cmd::kSetIntensity || a == cmd::kFade || a == cmd::kTwinkle ||
                     a == cmd::kShimmer || (a == cmd::kRgb && c > 0);
  return known ? c : 0;
}

struct Touch {
  Kind kind = Kind::kNone;
  uint16_t circuits = 0;  // bit k: circuit k + 1
};

// Which circuits a row sets, as the given engine sends it.
Touch Touched(const EventRecord& e, bool usb) {
  const int32_t action = Action(e.Command);
  if (action == 0) return {};
  if (usb) {
    // Components and the circuits 9 to 16 form are empty records to the servers.
    if (e.Network < 1 || e.Network > kLastUsbNetwork || action < 0 || IsHighForm(e.Command)) {
      return {};
    }
    return {Kind::kCommand, static_cast<uint16_t>(e.Channel & 0xFFFF)};
  }
  if (e.Network < 1 || e.Network > DmxFrame::kNetwork) return {};
  const auto circuits =
      static_cast<uint16_t>(IsHighForm(e.Command) ? (e.Channel & 0xFF) << 8 : e.Channel & 0xFFFF);
  return {action < 0 ? Kind::kComponent : Kind::kCommand, circuits};
}

using UnitKey = std::tuple<int32_t, int32_t, Kind>;  // network, device, kind

// Each colour byte of a 0x00BBGGRR colour part of the way from one colour to the other.
int32_t MixColour(int32_t from, int32_t to, double part) {
  int32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t a = (from >> shift) & 0xFF;
    const int32_t b = (to >> shift) & 0xFF;
    const int32_t v = velkin::vb::CLng(a + (b - a) * part);
    out |= (v & 0xFF) << shift;
  }
  return out;
}

// The row as it stands `position` samples in: a fade under way goes on from its level there for
// the time it has left, one that is over becomes its end.
void ResumeAt(EventRecord& row, int32_t position) {
  const int32_t action = Action(row.Command);
  const int32_t plain = action < 0 ? -action : action;
  const int64_t elapsed = int64_t{position} - row.SampleNumber;
  row.SampleNumber = position;
  if (!IsHighForm(row.Command)) row.Command = action;
  const bool fading = plain == cmd::kFade ||
                      (plain != cmd::kSetIntensity && row.StartIntensity != row.EndIntensity);
  if (!fading) return;
  const int32_t length = FadeRateToSamples(row.LongInterval, row.ShortInterval);
  if (elapsed >= length) {
    if (plain == cmd::kFade) {
      const int32_t set = IsHighForm(row.Command) ? cmd::kHighSetIntensity : cmd::kSetIntensity;
      row.Command = action < 0 ? -set : set;
    }
    row.StartIntensity = row.EndIntensity;
    row.ShortInterval = row.LongInterval = 0;
    return;
  }
  const double part = static_cast<double>(elapsed) / length;
  row.StartIntensity =
      plain == cmd::kRgb
          ? MixColour(row.StartIntensity, row.EndIntensity, part)
          : velkin::vb::CLng(row.StartIntensity + (row.EndIntensity - row.StartIntensity) * part);
  const RateBytes rate = CompiledRateBytes(static_cast<int32_t>(length - elapsed));
  row.ShortInterval = rate.High;
  row.LongInterval = rate.Low;
}

}  // namespace

std::vector<EventRecord> StateRowsAt(std::span<const EventRecord> events, int32_t position,
                                     bool usbEngine) {
  const size_t end = FirstEventAtOrAfter(events, position);
  // Per unit and kind, the row each circuit was last set by.
  std::map<UnitKey, std::array<size_t, 16>> last;
  constexpr size_t kNoRow = SIZE_MAX;
  for (size_t i = 0; i < end; ++i) {
    const Touch t = Touched(events[i], usbEngine);
    if (t.kind == Kind::kNone || t.circuits == 0) continue;
    auto [it, fresh] = last.try_emplace(UnitKey{events[i].Network, events[i].Device, t.kind});
    if (fresh) it->second.fill(kNoRow);
    for (int bit = 0; bit < 16; ++bit) {
      if (t.circuits & (1u << bit)) it->second[static_cast<size_t>(bit)] = i;
    }
  }
  std::map<size_t, uint16_t> still;  // row -> the circuits it is still the last for
  for (const auto& [key, rows] : last) {
    for (int bit = 0; bit < 16; ++bit) {
      const size_t row = rows[static_cast<size_t>(bit)];
      if (row != kNoRow) still[row] = static_cast<uint16_t>(still[row] | (1u << bit));
    }
  }
  std::vector<EventRecord> out;
  out.reserve(still.size());
  for (const auto& [index, circuits] : still) {
    EventRecord row = events[index];
    row.Channel = IsHighForm(row.Command) ? circuits >> 8 : circuits;
    ResumeAt(row, position);
    out.push_back(row);
  }
  return out;
}

void DmxStateAt(std::span<const EventRecord> events, int32_t position, DmxFrame& frame) {
  frame.Clear();
  const size_t end = FirstEventAtOrAfter(events, position);
  for (size_t i = 0; i < end; ++i) {
    if (events[i].Network == DmxFrame::kNetwork) frame.Apply(events[i]);
  }
}

std::vector<EventRecord> OffRows(std::span<const EventRecord> events, bool usbEngine) {
  std::map<UnitKey, uint16_t> driven;
  for (const EventRecord& e : events) {
    const Touch t = Touched(e, usbEngine);
    if (t.kind == Kind::kNone || t.circuits == 0) continue;
    uint16_t& circuits = driven[UnitKey{e.Network, e.Device, t.kind}];
    circuits = static_cast<uint16_t>(circuits | t.circuits);
  }
  std::vector<EventRecord> out;
  out.reserve(driven.size());
  for (const auto& [key, circuits] : driven) {
    const auto& [network, device, kind] = key;
    EventRecord off;
    off.Network = network;
    off.Device = device;
    off.Channel = circuits;
    off.Command = kind == Kind::kComponent ? cmd::kHold : cmd::kSetIntensity;
    off.StartIntensity = off.EndIntensity = kOff;
    out.push_back(off);
  }
  return out;
}

void EncodeStateRows(std::span<const EventRecord> rows, const DeviceTypeMap& deviceTypes,
                     const EncodeOptions& options, FrameBuffers& out) {
  for (const EventRecord& row : rows) {
    if (options.UseD2XXEngine) {
      if (row.Network < 1 || row.Network > kLastUsbNetwork) continue;
      const auto record = EncodeUnitRecord(row, deviceTypes.Get(row.Network, row.Device));
      if (record) out.Units.Queue(row.Network, *record);
    } else {
      EncodeSerialEvent(row, deviceTypes, options.EmberletHaven, out.Net);
    }
  }
}

}  // namespace modPlayback
