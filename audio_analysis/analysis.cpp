#include "audio_analysis/analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <memory>
#include <system_error>
#include <vector>

#include "audio_analysis/band_table.h"
#include "audio_analysis/ffc_header.h"
#include "audio_analysis/frame_transform.h"
#include "audio_analysis/mod_read_wav.h"
#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace VelkinAudio3 {
namespace {

namespace fs = std::filesystem;
namespace vb = velkin::vb;

constexpr double kPi = 3.14159265358979;
constexpr int32_t kFrameStep = ffc::kFrameStep;
constexpr int kFirstBeatBin = 20;
constexpr int kLastBeatBin = 850;
constexpr int kBeatBinCount = kLastBeatBin - kFirstBeatBin + 1;
constexpr int kBeatThreshold = 240;
// Four interleaved values (two stereo pairs) make one mono value in -1..1.
constexpr float kMixDivisor = 131072.0f;
constexpr int kMixedValues = 1025;  // elements 0..1024; element 0 is not transformed

uint8_t ClampByte(double value) {
  if (!(value < 255.0)) return 255;  // also catches NaN from a damaged input
  return value <= 0.0 ? 0 : static_cast<uint8_t>(std::nearbyint(value));
}

// The loudness weighting: 1 for loud frames (d = 255) to 2 for silent ones (d = 0).
double QuietBoost(int d) { return (255.0 - d) / 255.0 + 1.0; }

double LogMagnitude(double v) { return std::fabs(std::log(std::sin(v * kPi * 0.5) * kPi + 1.0)); }

// BandLevel = ((255 - d) / 255 + 1)^2.71 * m * 3280000 * sin(bin / 1024 * pi / 2), with the
// loudness and bin factors looked up: they are the same for every frame.
class BandLevels {
 public:
  explicit BandLevels(const std::array<Band, kBandCount>& bands) {
    for (int d = 0; d < 256; ++d) boost_[d] = std::pow(QuietBoost(d), 2.71);
    for (int i = 0; i < kBandCount; ++i) tilt_[i] = std::sin(bands[i].bin / 1024.0 * kPi * 0.5);
  }
  double Level(double v, int band, int d) const {
    return boost_[d] * LogMagnitude(v) * 3280000.0 * tilt_[band];
  }

 private:
  std::array<double, 256> boost_;
  std::array<double, kBandCount> tilt_;
};

double BeatBinLevel(double v, int bin, int d) {
  return std::pow(QuietBoost(d), 7.5) * std::pow(bin, 1.5) * LogMagnitude(v) * 4096.0;
}

// For each loudness d, the transform power above which a beat bin counts (its level rounds above
// 240). The formula is monotonic in the magnitude up to 1, so one comparison replaces a sine and a
// logarithm for 831 bins per frame; values within a hair of the limit take the exact formula.
class BeatThresholds {
 public:
  // 1 when the bin surely counts, 0 when it surely does not, -1 when too close to call.
  int Classify(int d, int bin, float power) {
    const auto& row = Row(d);
    const double limit = row[bin - kFirstBeatBin];
    if (power > limit * (1.0 + 1e-6)) return 1;
    if (power < limit * (1.0 - 1e-6)) return 0;
    return -1;
  }

 private:
  const std::array<double, kBeatBinCount>& Row(int d) {
    auto& row = rows_[d];
    if (!row) {
      row = std::make_unique<std::array<double, kBeatBinCount>>();
      for (int bin = kFirstBeatBin; bin <= kLastBeatBin; ++bin) {
        const double m =
            (kBeatThreshold + 0.5) / (std::pow(QuietBoost(d), 7.5) * std::pow(bin, 1.5) * 4096.0);
        const double s = std::expm1(m) / kPi;
        double limit = HUGE_VAL;
        if (s < 1.0) {
          const double v = std::asin(s) * 2.0 / kPi;
          limit = v / kBeatPowerScale;
        }
        (*row)[bin - kFirstBeatBin] = limit;
      }
    }
    return *row;
  }

  std::array<std::unique_ptr<std::array<double, kBeatBinCount>>, 256> rows_;
};

// Edge weights of a frame holding n mixed values: a raised cosine over kEdgeTaper values at each
// end (fewer when the frame is short at the end of the song, so the song's last value is no jump).
class EdgeTaper {
 public:
  EdgeTaper() { full_ = Ramp(kEdgeTaper); }
  void Apply(float* x, int n) {
    const int t = std::min(kEdgeTaper, n / 2);
    const std::vector<float>& ramp = t == kEdgeTaper ? full_ : (short_ = Ramp(t));
    for (int k = 0; k < t; ++k) {
      x[k] *= ramp[k];
      x[n - 1 - k] *= ramp[k];
    }
  }

 private:
  static std::vector<float> Ramp(int t) {
    std::vector<float> r(static_cast<size_t>(t));
    for (int k = 0; k < t; ++k)
      r[k] = static_cast<float>(0.5 - 0.5 * std::cos(kPi * (k + 0.5) / t));
    return r;
  }
  std::vector<float> full_, short_;
};

int16_t PercentOf(int64_t i, int64_t ub) {
  if (ub <= 0) return 0;
  return vb::CInt(static_cast<double>(i) / static_cast<double>(ub) * 100.0);
}

// The regional short date and long time of now, as the host's locale writes them.
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[128];
  const size_t n = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, n);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

void Analysis::RaiseProgress(const std::string& status, int16_t percent) {
  status_ = status;
  Progress.Raise(status_, percent);
}

void Analysis::PeakEnvelope(std::span<const int16_t> s, std::vector<int16_t>& out,
                            int32_t window, int32_t divisor) {
  const int64_t step = window == 88 ? 88 : 441;
  const int64_t ub = static_cast<int64_t>(s.size()) - 1;
  out.assign(static_cast<size_t>(ub / step + 1), 0);
  for (int64_t i = 0; i <= ub; i += step) {
    if (i % (step * 1000) == 0) RaiseProgress(status_, PercentOf(i, ub));
    const int64_t last = std::min<int64_t>(i + window, ub);
    int32_t c = 0;  // 32 bits: |-32768| does not fit in 16
    for (int64_t j = i; j <= last; ++j) c = std::max<int32_t>(c, std::abs(int32_t{s[j]}));
    out[static_cast<size_t>(i / step)] = static_cast<int16_t>((c - 1) / divisor);
  }
}

void Analysis::SpectralAnalysis(const fs::path& wav_file, const fs::path& tet_file) {
  if (SameFile(wav_file, tet_file)) {
    throw velkin::VelkinError(velkin::err::kInvalidCall, "Analysis.SpectralAnalysis",
                              "The cache file would replace the song itself: " + tet_file.string());
  }
  RaiseProgress("Audio Analysis Init", 0);
  const auto& bands = BandTable();

  RaiseProgress("Reading Media File", 0);
  const modReadWAV::WavSamples wav =
      modReadWAV::ReadWav(wav_file, [this](int16_t percent) { RaiseProgress(status_, percent); });
  const std::span<const int16_t> s = wav.values;
  const int64_t ub = static_cast<int64_t>(s.size()) - 1;
  const FfcHeader header = FfcHeader::ForSamples(static_cast<int64_t>(s.size()), {});
  const int64_t frames = int64_t{header.frame_count} + 1;
  std::vector<uint8_t> rows(static_cast<size_t>(frames * ffc::kRowBytes), 0);

  RaiseProgress("Waveform Analysis", 0);
  std::vector<int16_t> waveform;
  PeakEnvelope(s, waveform, 88, 1);

  RaiseProgress("Dynamics Analysis", 0);
  std::vector<int16_t> dynamics;
  PeakEnvelope(s, dynamics, 2048, 128);

  RaiseProgress("Spectral Dynamics Analysis", 0);
  // A rise is held to 64 per frame (unless already loud), a fall to 3.
  for (size_t i = 1; i < dynamics.size(); ++i) {
    const int prev = dynamics[i - 1];
    if (dynamics[i] > prev + 63 && prev + 63 < 255) dynamics[i] = static_cast<int16_t>(prev + 64);
    if (dynamics[i] < prev - 2) dynamics[i] = static_cast<int16_t>(prev - 3);
  }

  RaiseProgress("Spectral Analysis & Beat Detection", 0);
  FrameTransform fft;
  float* in = fft.input();
  BeatThresholds beat_thresholds;
  EdgeTaper taper;
  const BandLevels band_levels(bands);
  int32_t prev = 0;
  int64_t last_beat = 0;

  for (int64_t off = 0; off <= ub; off += kFrameStep) {
    const int64_t f = off / kFrameStep;
    if (off % (int64_t{kFrameStep} * 1000) == 0) {
      RaiseProgress("Spectral Analysis", PercentOf(off, ub));
    }
    // Mixed element k (0..1024) feeds transform input k - 1; element 0 is left out and the
    // transform's second half is zero padding, cleared every frame so no frame leaks into the
    // next. Near the end of the song the unfilled elements are zero too, and the taper ends
    // where the song does. Every other frame starts at an odd value (441 is odd): mixing from
    // there would join the right value of one pair with the left of the next, a low-pass that
    // differs from the even frames' and makes the count and the top bands flicker between
    // frames, so those frames mix from the start of the pair.
    const int64_t pair = off - (off & 1);
    int k = 1;
    for (int64_t j = pair + 4; k < kMixedValues && j <= ub - 3; j += 4, ++k) {
      const int32_t sum = int32_t{s[j]} + s[j + 1] + s[j + 2] + s[j + 3];
      in[k - 1] = static_cast<float>(sum) / kMixDivisor;
    }
    taper.Apply(in, k - 1);
    std::fill(in + (k - 1), in + FrameTransform::kSize, 0.0f);
    fft.Run();

    const int d = std::clamp<int>(dynamics[static_cast<size_t>(f)], 0, 255);
    uint8_t* row = rows.data() + f * ffc::kRowBytes;
    for (int i = 0; i < kBandCount; ++i) {
      const int bin = bands[i].bin;
      const double v = fft.MagnitudeAt(bin) * kBandMagnitudeScale;
      row[i] = ClampByte(band_levels.Level(v, i, d));
    }

    int32_t count = 0;
    for (int bin = kFirstBeatBin; bin <= kLastBeatBin; ++bin) {
      const float power = fft.PowerAt(bin);
      int counts = beat_thresholds.Classify(d, bin, power);
      if (counts < 0) {
        const double v = power * kBeatPowerScale;
        counts = ClampByte(BeatBinLevel(v, bin, d)) > kBeatThreshold ? 1 : 0;
      }
      count += counts;
    }
    const int32_t c = count - 32;
    if (((c > 4 * prev && c > 24) || c - prev > 75) && off > last_beat + 4410) {
      row[kBandCount] = ClampByte(std::sqrt(c / 1024.0) * 256.0 + 64.0);
      last_beat = off;
    }
    prev = c;
  }

  RaiseProgress("Writing Audio Cache Files", 0);
  FfcHeader head = header;
  head.banner = MakeBanner(NowText());
  std::vector<uint8_t> file(static_cast<size_t>(head.waveform_pos - 1) + 2 * waveform.size(), 0);
  const std::vector<uint8_t> head_bytes = head.Encode();
  std::copy(head_bytes.begin(), head_bytes.end(), file.begin());
  for (int i = 0; i < kBandCount; ++i) {
    uint8_t* entry = file.data() + (ffc::kBandTablePos - 1) + ffc::kBandEntryBytes * i;
    velkin::le::PutI16(entry, bands[i].bin);
    for (int k = 0; k < ffc::kLabelBytes; ++k) {
      entry[4 + k] = k < static_cast<int>(bands[i].label.size())
                         ? static_cast<uint8_t>(bands[i].label[k])
                         : ' ';
    }
  }
  std::copy(rows.begin(), rows.end(), file.begin() + (ffc::kSpectrogramPos - 1));
  uint8_t* wave = file.data() + (head.waveform_pos - 1);
  for (size_t e = 0; e < waveform.size(); ++e) velkin::le::PutI16(wave + 2 * e, waveform[e]);
  velkin::app::WriteFileAtomic(tet_file, file);

  RaiseProgress("Audio Analysis Completed", 100);
}

}  // namespace VelkinAudio3
