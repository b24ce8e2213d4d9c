// Checks the analyser's level and beat calibration on a synthetic song whose onsets are known:
// 120 BPM, intro (pad), verse (drums, bass, pad), chorus (with melody), break (pad and a kick
// per bar), noise floor; rendered at 0, -10 and -20 dB. For each level it prints the beats per
// second, the share of beats that sit on an onset, the share of kicks and snares that got a
// beat, and the spread of beat bytes and band levels. Given WAV files instead, it prints the
// same spreads for them (no onsets known).
//
//   audio_calibration [song.wav ...]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio_analysis/analysis.h"

namespace {

namespace fs = std::filesystem;
// Sample rate of the synthesized song. Render steps time by 1 / kRate, so it has to agree with the
// 44100 that WriteWav puts in the header.
constexpr double kRate = 44100;

struct Song {
  // Mono samples at kRate. Voices add into them without a limit; Finish brings the sum into range.
  std::vector<double> x;
  // In the order rendered until Finish sorts it and drops duplicates.
  std::vector<double> onsets;  // seconds: every note and drum start
  std::vector<double> drums;   // seconds: kicks and snares
};

class Synth {
 public:
  // The length is fixed here; Render drops whatever a voice would play past it.
  explicit Synth(double seconds) { song_.x.assign(static_cast<size_t>(seconds * kRate), 0.0); }

  void Kick(double at, double gain) {
    Mark(at, true);
    double phase = 0;
    Render(at, 0.35, [&](double t, size_t i) {
      // The pitch falls from 160 Hz towards 50 Hz (about 55 Hz after 0.1 s), so the phase is
      // summed sample by sample; multiplying the current frequency by t would bend the sweep.
      phase += 2 * M_PI * (50 + 110 * std::exp(-t * 30)) / kRate;
      // A noise click over the first 60 samples (1.4 ms), fading linearly to nothing, gives the
      // kick a sharp start.
      const double click = i < 60 ? noise_(rng_) * 0.5 * (1 - i / 60.0) : 0;
      return gain * (std::exp(-t * 9) * std::sin(phase) + click);
    });
  }

  void Snare(double at, double gain) {
    Mark(at, true);
    double lp = 0;
    Render(at, 0.25, [&](double t, size_t) {
      // A one-pole low-pass takes the hiss off the noise. Its state carries over from call to
      // call, so Render must ask for the samples in order.
      lp = 0.6 * lp + 0.4 * noise_(rng_);
      const double body = 0.5 * std::sin(2 * M_PI * 190 * t) * std::exp(-t * 25);
      return gain * (body + 0.8 * lp * std::exp(-t * 16));
    });
  }

  void Hat(double at, double gain, double length) {
    Mark(at, false);
    double prev = 0;
    Render(at, length, [&](double t, size_t) {
      const double n = noise_(rng_);
      // The difference of neighbouring noise values is a simple high-pass. It can reach 2 in size,
      // hence the factor 0.5 below.
      const double high = n - prev;
      prev = n;
      // The decay is scaled by the length, so short and long hats both end at e^-2, about 14% of
      // their start.
      return gain * 0.5 * high * std::exp(-t * 2 / length);
    });
  }

  // A note with `harmonics` partials falling as 1/h^roll; a short attack counts as an onset.
  void Note(double at, double length, double hz, double gain, int harmonics, double roll,
            double attack, double vibrato = 0) {
    // The bass (0.01 s) and the melody (0.02 s) are marked as onsets; the pad, with its 0.15 s
    // attack, is not.
    if (attack < 0.05) Mark(at, false);
    // The extra 0.08 s leaves room for the release, which has fallen to e^-3.2, about 4%, when the
    // note is cut off.
    Render(at, length + 0.08, [&](double t, size_t) {
      // A linear rise over the attack, multiplied by a slow sag from 1 to 0.8.
      double env = std::min(1.0, t / attack) * (0.8 + 0.2 * std::exp(-t * 3));
      if (t > length) env *= std::exp(-(t - length) * 40);
      const double f = hz * (1 + vibrato * std::sin(2 * M_PI * 5.5 * t));
      double v = 0;
      // Partials stop below 20 kHz, short of the 22050 Hz limit above which they would fold back
      // as false tones.
      for (int h = 1; h <= harmonics && f * h < 20000; ++h) {
        // Adding h to the phase staggers the partials, so they do not all start from zero
        // together.
        v += std::sin(2 * M_PI * f * h * t + h) / std::pow(h, roll);
      }
      return gain * env * v;
    });
  }

  Song Finish(double noise_gain) {
    // The noise goes in before the peak is measured, so the floor is scaled and clipped together
    // with the music.
    for (auto& v : song_.x) v += noise_gain * noise_(rng_);
    // Peak at -1 dBFS through a soft clip, as a mastered song would.
    double peak = 0;
    for (double v : song_.x) peak = std::max(peak, std::fabs(v));
    // The peak maps to tanh(1.2) / tanh(1.2) = 1, then to 10^-0.05 = 0.891. Quieter samples are
    // lifted relative to it: half the peak gives 0.64 before the last factor, not 0.5.
    for (auto& v : song_.x) v = std::tanh(v / peak * 1.2) / std::tanh(1.2) * std::pow(10, -0.05);
    std::sort(song_.onsets.begin(), song_.onsets.end());
    // A drum, a hat and a bass note on one beat count as one onset. Exact comparison works because
    // the grid's steps of 0.25 s have no rounding in binary.
    song_.onsets.erase(std::unique(song_.onsets.begin(), song_.onsets.end()), song_.onsets.end());
    return song_;
  }

 private:
  template <typename F>
  void Render(double at, double length, F sample) {
    // The callback gets the time and index since the voice's own start, and its result is added to
    // what is already there. The last bar's pad outlasts the song by 0.03 s, which the size check
    // cuts off.
    const auto t0 = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < length * kRate && t0 + i < song_.x.size(); ++i) {
      song_.x[t0 + i] += sample(i / kRate, i);
    }
  }
  void Mark(double at, bool drum) {
    song_.onsets.push_back(at);
    if (drum) song_.drums.push_back(at);
  }

  Song song_;
  // A fixed seed repeats the noise from run to run. The voices share the generator, so adding or
  // reordering one changes the noise of those after it.
  std::mt19937 rng_{5};
  std::uniform_real_distribution<double> noise_{-1.0, 1.0};
};

// Note 69 is A at 440 Hz and 12 steps make an octave, so 57 gives 220 Hz.
double Midi(int m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); }

Song MakeSong(double seconds) {
  Synth s(seconds);
  const double beat = 0.5;
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};  // Am F C G
  const int roots[4] = {45, 41, 36, 43};
  // Two bars of eighth notes, the even bar taking the first eight; -1 is a rest.
  const int melody[16] = {76, 74, 72, 74, 76, 76, 76, -1, 74, 74, 74, -1, 76, 79, 79, -1};
  const int bars = static_cast<int>(seconds / (4 * beat));
  for (int bar = 0; bar < bars; ++bar) {
    const double t = bar * 4 * beat;
    // At 32 s there are 16 bars: 0-1 intro, 2-5 verse, 6-11 chorus, 12-15 break.
    enum { kIntro, kVerse, kChorus, kBreak } part =
        bar < 2 ? kIntro : bar < 6 ? kVerse : bar < 12 ? kChorus : kBreak;
    const double level = part == kChorus ? 1.0 : part == kVerse ? 0.6 : part == kBreak ? 0.4 : 0.3;
    for (int n : chords[bar % 4]) {
      s.Note(t, 4 * beat - 0.05, Midi(n), 0.05 * level, 8, 1.5, 0.15, 0.003);
    }
    if (part == kVerse || part == kChorus) {
      for (int b = 0; b < 4; ++b) {
        if (b % 2 == 0) {
          s.Kick(t + b * beat, 0.55 * level);
        } else {
          s.Snare(t + b * beat, 0.35 * level);
        }
      }
      for (int e = 0; e < 8; ++e) {
        s.Hat(t + e * beat / 2, 0.12 * level, e % 2 ? 0.04 : 0.08);
        // The fourth and eighth eighths of a bar jump up a fifth (7 semitones) from the root.
        const int root = roots[bar % 4] + ((e == 3 || e == 7) ? 7 : 0);
        s.Note(t + e * beat / 2, beat / 2 - 0.06, Midi(root), 0.16 * level, 6, 1.2, 0.01);
      }
    }
    if (part == kChorus) {
      for (int q = 0; q < 8; ++q) {
        const int m = melody[(bar % 2) * 8 + q];
        if (m > 0) s.Note(t + q * beat / 2, beat / 2 - 0.03, Midi(m), 0.09, 10, 1.0, 0.02, 0.004);
      }
    }
    if (part == kBreak) s.Kick(t, 0.3);
  }
  return s.Finish(0.004);
}

void PutLe(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
}

void WriteWav(const fs::path& path, const std::vector<double>& mono, double gain_db) {
  const auto pairs = static_cast<uint32_t>(mono.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write("RIFF", 4);
  // The RIFF size counts what follows it: 36 header bytes plus 4 bytes per stereo pair.
  PutLe(out, 36 + pairs * 4, 4);
  out.write("WAVEfmt ", 8);
  // The format chunk as 32-bit words, with 16-bit fields paired low half first: 1 | 2 << 16 is
  // PCM, two channels; 4 | 16 << 16 is 4 bytes per pair, 16 bits per value.
  for (uint32_t v : {16u, 1u | (2u << 16), 44100u, 44100u * 4, 4u | (16u << 16)}) PutLe(out, v, 4);
  out.write("data", 4);
  PutLe(out, pairs * 4, 4);
  const double gain = std::pow(10.0, gain_db / 20);
  for (double v : mono) {
    // Clamping before the scaling keeps the result within -32767 .. 32767, so the cast cannot
    // wrap. The same value is written to left and right.
    const auto s = static_cast<int16_t>(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767));
    PutLe(out, static_cast<uint16_t>(s), 2);
    PutLe(out, static_cast<uint16_t>(s), 2);
  }
}

struct Cache {
  int32_t frames = 0;
  // Each row holds 85 band levels, then the beat byte at index 85.
  std::vector<uint8_t> rows;  // frames * 86
  uint8_t at(int32_t f, int i) const { return rows[static_cast<size_t>(f) * 86 + i]; }
};

Cache ReadCache(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  Cache c;
  // The little-endian field at byte 20 holds the last frame's index, so the count is one more.
  c.frames = static_cast<int32_t>(b[20] | b[21] << 8 | b[22] << 16 | b[23] << 24) + 1;
  c.rows.assign(b.begin() + 1788, b.begin() + 1788 + static_cast<long>(c.frames) * 86);
  return c;
}

// Takes the list by value because it sorts it. The index is p * size rounded down: of 10 values, p
// = 0.9 picks the largest. An empty list gives -1.
int Percentile(std::vector<int> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

int Share(const std::vector<int>& v, int value) {
  if (v.empty()) return 0;
  return static_cast<int>(100 * std::count(v.begin(), v.end(), value) / v.size());
}

void Report(const std::string& name, const Cache& c, const Song* song) {
  std::vector<int> beats, bands;
  std::vector<int32_t> beat_frames;
  for (int32_t f = 0; f < c.frames; ++f) {
    // A zero beat byte means no beat, so the percentiles describe the strength of actual beats.
    if (c.at(f, 85)) {
      beats.push_back(c.at(f, 85));
      beat_frames.push_back(f);
    }
    for (int i = 0; i < 85; ++i) bands.push_back(c.at(f, i));
  }
  // Positions count interleaved values, 88200 a second, and a frame advances 441 of them: 5 ms.
  const double seconds = c.frames * 441 / 88200.0;
  std::printf("%-12s %6.2f beats/s  beat bytes p10/50/90 %3d/%3d/%3d, 255 in %3d%%  bands p10/50/90 "
              "%3d/%3d/%3d, 0 in %2d%%, 255 in %2d%%",
              name.c_str(), beat_frames.size() / seconds, Percentile(beats, 0.1),
              Percentile(beats, 0.5), Percentile(beats, 0.9), Share(beats, 255),
              Percentile(bands, 0.1), Percentile(bands, 0.5), Percentile(bands, 0.9),
              Share(bands, 0), Share(bands, 255));
  if (song != nullptr) {
    // A beat belongs to an onset when its frame is among the first few whose window reaches it.
    auto near = [](int32_t f, double at) {
      // For an onset at 1 s, value is 88200 and offsets 82778 to 88641 pass, which are frames 188
      // to 201.
      const double value = at * 88200, off = f * 441.0;
      return off <= value + 441 && off >= value - 4099 - 3 * 441;
    };
    size_t on = 0, drums_hit = 0;
    // Two separate shares: beats that have an onset nearby, and below, drums that have a beat
    // nearby. One beat may account for several drums.
    for (int32_t f : beat_frames) {
      on += std::any_of(song->onsets.begin(), song->onsets.end(),
                        [&](double at) { return near(f, at); });
    }
    for (double at : song->drums) {
      drums_hit += std::any_of(beat_frames.begin(), beat_frames.end(),
                               [&](int32_t f) { return near(f, at); });
    }
    std::printf("  on an onset %3zu%%  drums found %3zu%%",
                beat_frames.empty() ? 0 : 100 * on / beat_frames.size(),
                100 * drums_hit / std::max<size_t>(1, song->drums.size()));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  VelkinAudio3::Analysis analysis;
  const fs::path dir = fs::temp_directory_path() / "velkin_audio_calibration";
  fs::create_directories(dir);
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      // Results go to the temporary directory, not beside the song. Each is reported before the
      // next is written, so songs with equal names do not mix.
      const fs::path ffc = dir / (fs::path(argv[i]).stem().string() + ".ffc");
      analysis.SpectralAnalysis(argv[i], ffc);
      Report(fs::path(argv[i]).filename().string(), ReadCache(ffc), nullptr);
    }
  } else {
    // The song is rendered once and scaled when written, so differences between the three reports
    // come from the level and its 16-bit rounding.
    const Song song = MakeSong(32);
    for (double gain : {0.0, -10.0, -20.0}) {
      const fs::path wav = dir / "song.wav";
      WriteWav(wav, song.x, gain);
      analysis.SpectralAnalysis(wav, dir / "song.ffc");
      Report("song " + std::to_string(static_cast<int>(gain)) + " dB", ReadCache(dir / "song.ffc"),
             &song);
    }
  }
  fs::remove_all(dir);
  return 0;
}
