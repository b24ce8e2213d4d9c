// Band levels and beats of generated audio: what a user sequencing to the audio strip relies on.
// Held notes are no beats, every drum hit is one beat on its own frame, and the spectrogram has
// room between a quiet tone and a loud one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio_analysis/analysis.h"
#include "platform/base/le_bytes.h"
#include "tests/audio_analysis/wav_fixture.h"
#include "tests/support/temp_home.h"

namespace VelkinAudio3 {
namespace {

namespace fs = std::filesystem;
constexpr double kRate = 44100;
constexpr int kA4 = 29;  // band A4, bin 41
constexpr int kBeatByte = 85;

double Gain(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

using Mono = std::vector<double>;  // -1..1 at 44.1 kHz

Mono Generate(double seconds, const std::function<double(double)>& at) {
  Mono x(static_cast<size_t>(seconds * kRate));
  for (size_t t = 0; t < x.size(); ++t) x[t] = at(static_cast<double>(t) / kRate);
  return x;
}

Mono Tone(double hz, double dbfs, double seconds = 5) {
  return Generate(seconds, [=](double t) { return Gain(dbfs) * std::sin(2 * M_PI * hz * t); });
}

// Square and sawtooth as a plain oscillator makes them, every harmonic up to the Nyquist rate.
Mono Square(double hz, double dbfs) {
  return Generate(
      5, [=](double t) { return std::fmod(hz * t, 1.0) < 0.5 ? Gain(dbfs) : -Gain(dbfs); });
}

Mono Sawtooth(double hz, double dbfs) {
  return Generate(5, [=](double t) { return Gain(dbfs) * (2 * std::fmod(hz * t, 1.0) - 1); });
}

// C major at `dbfs` peak.
Mono Chord(double dbfs, double seconds = 5) {
  return Generate(seconds, [=](double t) {
    double x = 0;
    for (double hz : {261.63, 329.63, 392.0}) x += std::sin(2 * M_PI * hz * t);
    return Gain(dbfs) / 3 * x;
  });
}

// Triangular dither of one step of the 16-bit scale: a "silent" master.
Mono Dither() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  return Generate(5, [&](double) { return (u(rng) + u(rng)) / 32767; });
}

std::vector<int16_t> Stereo(const Mono& x) {
  std::vector<int16_t> v(x.size() * 2);
  for (size_t t = 0; t < x.size(); ++t) {
    v[2 * t] = v[2 * t + 1] =
        static_cast<int16_t>(std::lround(std::clamp(x[t], -1.0, 1.0) * 32767));
  }
  return v;
}

std::vector<uint8_t> Analyse(const std::string& name, const Mono& x) {
  const fs::path dir = velkin::test::FreshDir(name);
  const fs::path wav = velkin::test::WriteSong(dir, "song.wav", Stereo(x));
  Analysis analysis;
  analysis.SpectralAnalysis(wav, dir / "song.ffc");
  return velkin::test::FileBytes(dir / "song.ffc");
}

int32_t Frames(const std::vector<uint8_t>& ffc) { return velkin::le::GetI32(ffc.data() + 20) + 1; }

std::vector<int32_t> BeatFrames(const std::vector<uint8_t>& ffc) {
  std::vector<int32_t> beats;
  for (int32_t f = 0; f < Frames(ffc); ++f) {
    if (velkin::test::Row(ffc, f)[kBeatByte] != 0) beats.push_back(f);
  }
  return beats;
}

// The first frame whose window (values off + 4 to off + 4099) reaches pair t.
int32_t FirstFrameReaching(size_t pair) {
  const int64_t first = static_cast<int64_t>(2 * pair) - 4099;
  return first <= 0 ? 0 : static_cast<int32_t>((first + 440) / 441);
}

TEST(LevelsAndBeats, HeldNotesOfAnyTimbreAreNoBeat) {
  struct Case {
    const char* name;
    Mono x;
  };
  const std::vector<Case> cases = {
      {"tone -30 dBFS", Tone(441, -30)},
      {"tone full scale", Tone(41 * 22050.0 / 2048, 0)},
      {"tone -6 dBFS", Tone(1000, -6)},
      {"chord -20 dBFS", Chord(-20)},
      {"square 100 Hz -20 dBFS", Square(100, -20)},
      {"square 110 Hz -6 dBFS", Square(110, -6)},
      {"sawtooth 220 Hz -6 dBFS", Sawtooth(220, -6)},
      {"silence", Mono(5 * 44100, 0.0)},
      {"dither", Dither()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ffc = Analyse("held", c.x);
    // The note's own start may count, and so may the click of its cut at the end of the file
    // (the last ten frames reach past it); in between, while it holds, nothing may.
    const int32_t held_until = Frames(ffc) - 10;
    for (int32_t f : BeatFrames(ffc)) {
      EXPECT_FALSE(f >= 200 && f < held_until) << "beat at frame " << f;
    }
  }
}

// Onsets, in stereo pairs, and which of them must be found (the others may be).
struct Hits {
  Mono x;
  std::vector<size_t> must;
  std::vector<size_t> may;
};

Hits Clicks() {
  Hits h{Mono(4 * 44100, 0.0), {}, {}};
  for (size_t p = 15000; p < h.x.size(); p += 22050) {
    h.x[p] = 1.0;
    h.must.push_back(p);
  }
  return h;
}

// A noise burst every 500 ms, 30 ms long and decaying, over a held chord at -20 dBFS.
Hits BurstsOverAChord() {
  Hits h{Chord(-20, 6), {}, {}};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (size_t p = 11025; p + 1323 < h.x.size(); p += 22050) {
    h.must.push_back(p);
    for (size_t t = 0; t < 1323; ++t) h.x[p + t] += Gain(-6) * noise(rng) * std::exp(-(t / 330.0));
  }
  return h;
}

// Two bars at 120 BPM: kick on 1 and 3, snare on 2 and 4, hats on the eighths between, peaking
// at `dbfs`. The kick's and the snare's long decays must not count again.
Hits DrumLoop(double dbfs) {
  Hits h{Mono(static_cast<size_t>(4.5 * kRate), 0.0), {}, {}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  auto render = [&](size_t at, double seconds, const std::function<double(double, size_t)>& f) {
    for (size_t i = 0; i < seconds * kRate && at + i < h.x.size(); ++i)
      h.x[at + i] += f(i / kRate, i);
  };
  for (int eighth = 0; eighth < 16; ++eighth) {
    const auto at = static_cast<size_t>((0.25 + eighth * 0.25) * kRate);
    if (eighth % 2 == 1) {
      double prev = 0;
      h.may.push_back(at);
      render(at, 0.06, [&](double t, size_t) {
        const double n = noise(rng), high = n - prev;
        prev = n;
        return 0.06 * high * std::exp(-t * 33);
      });
    } else if (eighth % 4 == 0) {
      double phase = 0;
      h.must.push_back(at);
      render(at, 0.35, [&](double t, size_t i) {
        phase += 2 * M_PI * (50 + 110 * std::exp(-t * 30)) / kRate;
        const double click = i < 60 ? noise(rng) * 0.5 * (1 - i / 60.0) : 0;
        return 0.8 * (std::exp(-t * 9) * std::sin(phase) + click);
      });
    } else {
      double lp = 0;
      h.must.push_back(at);
      render(at, 0.25, [&](double t, size_t) {
        lp = 0.6 * lp + 0.4 * noise(rng);
        return 0.6 * (0.5 * std::sin(2 * M_PI * 190 * t) * std::exp(-t * 25) +
                      0.8 * lp * std::exp(-t * 16));
      });
    }
  }
  double peak = 0;
  for (double v : h.x) peak = std::max(peak, std::fabs(v));
  for (double& v : h.x) v *= Gain(dbfs) / peak;
  return h;
}

TEST(LevelsAndBeats, EveryHitIsOneBeatWithinAFrameOfTheFirstFrameThatHearsIt) {
  struct Case {
    const char* name;
    Hits hits;
  };
  const std::vector<Case> cases = {
      {"clicks", Clicks()},
      {"bursts over a chord", BurstsOverAChord()},
      {"drum loop 0 dB", DrumLoop(-1)},
      {"drum loop -10 dB", DrumLoop(-11)},
      {"drum loop -20 dB", DrumLoop(-21)},
  };
  auto near = [](int32_t beat, size_t pair) {
    const int32_t first = FirstFrameReaching(pair);
    return beat >= first && beat <= first + 1;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto beats = BeatFrames(Analyse("hits", c.hits.x));
    for (size_t pair : c.hits.must) {
      const auto n =
          std::count_if(beats.begin(), beats.end(), [&](int32_t f) { return near(f, pair); });
      EXPECT_EQ(n, 1) << "hit at pair " << pair << ", frame " << FirstFrameReaching(pair);
    }
    for (int32_t f : beats) {
      auto on = [&](size_t pair) { return near(f, pair); };
      EXPECT_TRUE(std::any_of(c.hits.must.begin(), c.hits.must.end(), on) ||
                  std::any_of(c.hits.may.begin(), c.hits.may.end(), on))
          << "beat at frame " << f << " is on no onset";
    }
  }
}

TEST(LevelsAndBeats, BandLevelRisesWithAToneFromSixtyDecibelsDownToTheTop) {
  // A4 on its bin, full scale down to -70 dBFS in 5 dB steps.
  std::vector<int> levels;
  for (int db = 0; db >= -70; db -= 5) {
    SCOPED_TRACE(db);
    const auto ffc = Analyse("ladder", Tone(41 * 22050.0 / 2048, db, 0.6));
    levels.push_back(velkin::test::Row(ffc, 100)[kA4]);
  }
  SCOPED_TRACE(::testing::PrintToString(levels));
  // Louder never reads lower; louder steps saturate rather than fold back.
  EXPECT_TRUE(std::is_sorted(levels.rbegin(), levels.rend()));
  EXPECT_EQ(levels.front(), 255);
  const auto open =
      std::count_if(levels.begin(), levels.end(), [](int l) { return l >= 2 && l <= 250; });
  EXPECT_GE(open, 9);
  for (size_t i = 1; i < levels.size(); ++i) {
    if (levels[i - 1] >= 2 && levels[i - 1] <= 250) {
      EXPECT_LT(levels[i], levels[i - 1]) << "step " << i;
    }
  }
}

TEST(LevelsAndBeats, AFullScaleMixKeepsMostCellsOffTheTopAndEvenAndOddFramesAlike) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto ffc = Analyse("noise", Generate(3, [&](double) { return u(rng); }));
  size_t top = 0, cells = 0;
  double even = 0, odd = 0;
  for (int32_t f = 20; f + 10 < Frames(ffc); ++f) {
    const auto row = velkin::test::Row(ffc, f);
    top += std::count(row.begin(), row.begin() + 85, 255);
    cells += 85;
    (f % 2 ? odd : even) += row[84];
  }
  EXPECT_LT(top * 100, cells * 2) << top << " of " << cells << " cells at 255";
  // Frames that start inside a stereo pair mix the same pairs as the others: band E9 does not
  // flicker between them.
  EXPECT_NEAR(odd / even, 1.0, 0.05);
}

}  // namespace
}  // namespace VelkinAudio3
