// Viewer.GetAmplitudeAt: the level source of the waveform-to-events copy tool.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/media/mod_decibels.h"
#include "vavoviruv/media/viewer.h"

namespace vavoviruv {
namespace {

using velkin::VelkinError;
// Results run from 1 at full level to 240 at silence, so a higher number means quieter.
constexpr int32_t kOff = 240;
constexpr int64_t kByteScale = 137;  // a band byte on the 16-bit scale

int64_t Clamp16(int64_t level) { return std::clamp<int64_t>(level, 0, 32767); }

// Integer division truncating towards zero.
int64_t IDiv(int64_t a, int64_t b) { return a / b; }

}  // namespace

// The window becomes a range of waveform entries or band frames, which is reduced to one peak or
// average. That level then passes the gate, gain and gamma in this order and is turned into an
// intensity. A render_style other than 0 or 1 samples nothing and sends level 0 through the same
// shaping.
int32_t Viewer::GetAmplitudeAt(int32_t sample_start, int32_t sample_length, int32_t render_style,
                               int32_t note_number) const {
  const char* source = "Viewer.GetAmplitudeAt";
  if (waveform_.empty()) throw VelkinError(velkin::err::kSubscriptOutOfRange, source, "Subscript out of range");
  if (note_number < -1 || note_number > 84) {
    throw VelkinError(velkin::err::kSubscriptOutOfRange, source, "Subscript out of range");
  }
  const int64_t r = samples_per_entry_;
  const int64_t e0 = std::max<int64_t>(0, IDiv(sample_start, r));
  // Both ends count: at 88 samples per entry, start 880 and length 880 cover entries 10 to 20,
  // eleven in all. The sum is 64-bit so that a late start plus a long window cannot overflow.
  const int64_t e1 = std::min<int64_t>(IDiv(int64_t{sample_start} + sample_length, r), WaveformUbound());
  const bool peak = render_style == 0;
  int64_t level = 0;

  if (render_style == 0 || render_style == 1) {
    int64_t first = e0, last = e1;
    auto value = [&](int64_t i) -> int64_t { return waveform_[static_cast<size_t>(i)]; };
    std::function<int64_t(int64_t)> read = value;
    if (note_number >= 0) {
      const int64_t rows = LastRow();
      if (rows < 0) throw VelkinError(velkin::err::kSubscriptOutOfRange, source, "Subscript out of range");
      // Band frames are taken from the middle of the window to its end. For start 0, length 88200,
      // 88 samples per entry and a ratio of 441/88, the centre is entry 501 and the end entry
      // 1002, which gives frames 93 to 193.
      const double centre = std::nearbyint(sample_start + sample_length * 0.5);
      int64_t fc = static_cast<int64_t>(
          std::nearbyint((IDiv(static_cast<int64_t>(centre), r) - 36) / frame_ratio_));
      int64_t fe = static_cast<int64_t>(std::nearbyint((e1 - 36) / frame_ratio_));
      fc = std::min(std::max<int64_t>(fc, 0), rows);
      // Only fc is raised to 0. A window ending well before the first frame keeps a negative fe,
      // so the range is empty and the result is off.
      fe = std::min(fe, rows);
      first = fc;
      last = fe;
      read = [&](int64_t f) -> int64_t { return rows_[static_cast<size_t>(f * 86 + note_number)]; };
    }
    // An empty window has nothing to sample: off.
    if (last < first) return kOff;
    if (peak) {
      for (int64_t i = first; i <= last; ++i) level = std::max(level, read(i));
    } else {
      int64_t sum = 0;
      for (int64_t i = first; i <= last; ++i) sum += read(i);
      // The average keeps to a 32-bit sum and throws beyond it. At full level that takes 65539
      // entries.
      if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min()) {
        throw VelkinError(velkin::err::kOverflow, source, "Overflow");
      }
      level = sum / (last - first + 1);
    }
    if (note_number >= 0) level *= kByteScale;
  }

  const auto& params = modParameters::Params();
  // A gate of -96 or less is off. Below the gate the distance to it grows sixfold: with g at 1000,
  // a level of 900 drops to 400, and 833 or less becomes 0.
  if (params.WavCopyGate > -96) {
    const int64_t g = modDecibels::DecibelsToLevel(params.WavCopyGate);
    if (level < g) level = std::max<int64_t>(0, g - (g - level) * 6);
  }
  // A full band byte reads above the 16-bit scale; it is limited only after the shaping, so a
  // cut in gain starts from the level the band really has.
  if (params.WavCopyGain != 0) {
    const auto in =
        static_cast<int32_t>(std::min<int64_t>(level, std::numeric_limits<int32_t>::max()));
    level = Clamp16(modDecibels::DecibelsToLevel(modDecibels::LevelToDecibels(in) + params.WavCopyGain));
  }
  if (params.WavCopyGamma != 1.0) {
    // Gamma works on a 0 to 1 scale. With gamma 2, level 16384 becomes 8192.
    const double normal = static_cast<double>(std::max<int64_t>(level, 0)) / 32767.0;
    level = Clamp16(static_cast<int64_t>(std::nearbyint(std::pow(normal, params.WavCopyGamma) * 32767.0)));
  }
  level = Clamp16(level);
  // 32767 / 137 truncates to 239, so full level gives 1. Levels below 137 give 240.
  return static_cast<int32_t>(kOff - level / kByteScale);
}

}  // namespace vavoviruv
