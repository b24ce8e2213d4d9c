#include "vavoviruv/grid_view/channel_state.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "data_model/event_command.h"
#include "platform/base/vb_math.h"

namespace modGraphics {
namespace {

using velkin::vb::CLng;

constexpr int32_t kOff = 240;
constexpr int64_t kSamplesPerSecond = 88200;

namespace cmd = VelkinData3::EventCommand;

// The step of the effect pattern: it restarts every second, counted from the event's start.
int32_t StepIndex(int32_t sample, int32_t event_sample) {
  const int64_t since = static_cast<int64_t>(sample) - event_sample;
  const int64_t in_second = since % kSamplesPerSecond;
  // Only a sample before its event (never asked for) can give a negative remainder.
  return static_cast<int32_t>((in_second < 0 ? in_second + kSamplesPerSecond : in_second) /
                              modMain::EffectsMap::kSamplesPerStep);
}

// The masks hold 16 circuits; a circuit outside 1..16 has no bit and is never on.
bool IsOn(int32_t mask, int32_t circuit) {
  if (circuit < 1 || circuit > 16) return false;
  return ((mask >> (circuit - 1)) & 1) != 0;
}

// How far the sample lies from L towards R, 0 to 1. A sample past R (only past the sequence's
// end) holds the end, and an empty or reversed interval holds the start.
double Fraction(int32_t sample, int32_t left, int32_t right) {
  const double span = static_cast<double>(right) - left;
  if (span <= 0) return 0.0;
  return std::clamp((static_cast<double>(sample) - left) / span, 0.0, 1.0);
}

// Start plus the floor of the fade's share.
int32_t FadeLevel(int32_t start, int32_t end, double fraction) {
  return CLng(start + std::floor((static_cast<double>(end) - start) * fraction));
}

int32_t ComponentStep(int32_t start, int32_t end, int shift, double fraction) {
  const int32_t s = (start >> shift) & 0xFF;
  const int32_t e = (end >> shift) & 0xFF;
  return CLng((e - s) * fraction);
}

bool RowInTable(int32_t channel_index, const VelkinData3::Channels& channels) {
  return channel_index >= 1 && channel_index <= channels.GetBounds();
}

}  // namespace

double ProgramRandom() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<double>(engine()) / 4294967296.0;  // 32-bit outputs: always below 1
}

int32_t IntensityAtSample(int32_t channel_index, int32_t sample, const ChannelStateSource& source,
                          const UniformRandom& random) {
  const modIndex::Document& doc = source.document;
  if (!RowInTable(channel_index, doc.channels)) return kOff;
  const int32_t circuit = doc.channels.Channel(channel_index);

  // A local record: the preview runs inside playback and must not disturb the editor's
  // current event.
  VelkinData3::EventRecord event;
  const modIndex::EventsAround around =
      modIndex::FindEventsAround(channel_index, sample, doc, &event);
  // Without an event at or before the sample the lookup hands back the next one (or zeros).
  if (event.SampleNumber > sample) return kOff;

  const int32_t left = event.SampleNumber;
  const int32_t right = around.RightIndex == -1 ? source.length : around.RightSample;
  const double fraction = Fraction(sample, left, right);
  const int32_t step = StepIndex(sample, left);
  const bool random_option = (event.Setting & cmd::kOptionRandom) != 0;

  switch (event.Command) {
    case cmd::kSetIntensity:
      return event.StartIntensity;
    case cmd::kFade:
      return FadeLevel(event.StartIntensity, event.EndIntensity, fraction);
    case cmd::kTwinkle: {
      const int32_t level = FadeLevel(event.StartIntensity, event.EndIntensity, fraction);
      const int32_t mask =
          random_option ? source.effects.RandomTwinkle(step) : source.effects.Twinkle(step);
      if (!IsOn(mask, circuit)) return kOff;
      if (!random_option) return level;
      // A random twinkle also flickers in brightness.
      return CLng(kOff - (static_cast<double>(kOff) - level) * random());
    }
    case cmd::kShimmer: {
      const int32_t level = FadeLevel(event.StartIntensity, event.EndIntensity, fraction);
      const int32_t mask =
          random_option ? source.effects.RandomShimmer(step) : source.effects.Shimmer(step);
      return IsOn(mask, circuit) ? level : kOff;
    }
    default:
      return kOff;
  }
}

int32_t RgbColourAtSample(int32_t channel_index, int32_t sample, const ChannelStateSource& source) {
  const modIndex::Document& doc = source.document;
  // Row 0 and rows outside the table read as address 0/0/0, whose events are no channel's.
  if (!RowInTable(channel_index, doc.channels)) return 0;
  const int32_t network = doc.channels.Network(channel_index);
  const int32_t device = doc.channels.Device(channel_index);
  const int32_t circuit = doc.channels.Channel(channel_index);

  const VelkinData3::Events& events = doc.events;
  const int32_t in_force = events.FindLeft(network, device, circuit, sample);
  const int32_t next = events.FindRight(network, device, circuit, sample);
  if (in_force == -1 || next == -1) return 0;
  if (events.Command(in_force) != cmd::kRgb) return 0;

  const int32_t start = events.StartIntensity(in_force);
  const int32_t end = events.EndIntensity(in_force);
  const int32_t left = events.SampleNumber(in_force);
  const int32_t setting = events.Setting(in_force, 0);
  const int32_t step = StepIndex(sample, left);

  bool has_effect = true;
  int32_t mask = 0;
  switch (setting & 7) {
    case 2:
      mask = source.effects.Shimmer(step);
      break;
    case 3:
      mask = source.effects.RandomShimmer(step);
      break;
    case 4:
      mask = source.effects.Twinkle(step);
      break;
    case 5:
      mask = source.effects.RandomTwinkle(step);
      break;
    default:
      has_effect = false;
  }
  const bool on = has_effect && IsOn(mask, circuit);

  if (start == end) return !has_effect || on ? start : 0;
  if ((setting & cmd::kOptionForeground) != 0) {
    if (!has_effect) return 0;
    return on ? start : end;
  }
  const double fraction = Fraction(sample, left, events.SampleNumber(next));
  // Each component stays between its start and end, so no step carries into the next byte.
  const int32_t colour = start + ComponentStep(start, end, 0, fraction) +
                         ComponentStep(start, end, 8, fraction) * 256 +
                         ComponentStep(start, end, 16, fraction) * 65536;
  return !has_effect || on ? colour : 0;
}

}  // namespace modGraphics
