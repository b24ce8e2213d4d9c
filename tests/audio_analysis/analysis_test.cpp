/*
 * Runs Analysis::SpectralAnalysis on generated songs and checks the cache file it writes, byte by
 * byte or through selected fields. Most tests go through Analyse, which writes a WAV into a fresh
 * directory and returns the cache bytes; Row, BeatFrames and I32At then pick out frame rows, beats
 * and header numbers. The expected values are worked out from the same layout: a 1788-byte header,
 * rows of 86 bytes (85 band levels and a beat byte), then 16-bit waveform peaks. The later tests
 * cover errors, replaced caches, progress reports and analyses abandoned midway.
 */
#include "audio_analysis/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "audio_analysis/mod_read_wav.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/wav_file.h"
#include "tests/audio_analysis/wav_fixture.h"
#include "tests/platform/riff/wav_builder.h"
#include "tests/support/temp_home.h"

namespace VelkinAudio3 {
namespace {

namespace fs = std::filesystem;
using velkin::VelkinError;
using velkin::test::FileBytes;
using velkin::test::FreshDir;
using velkin::test::Row;
using velkin::test::Silence;
using velkin::test::Sine;
using velkin::test::WriteSong;

// The band table as the audio view expects it: label = bin.
constexpr const char* kBands =
    "^33H=3 ^39H=4 ^49H=5 ^62H=6 ^73H=7 ^82H=8 ^92H=9 ^104H=10 ^117H=11 ^131H=12 ^139H=13 "
    "^147H=14 E3=15 F3=16 f3=17 G3=18 g3=19 A3=20 a3=22 B3=23 C4=24 c4=26 D4=27 d4=29 E4=31 "
    "F4=32 f4=34 G4=36 g4=39 A4=41 a4=43 B4=46 C5=49 c5=51 D5=55 d5=58 E5=61 F5=65 f5=69 G5=73 "
    "g5=77 A5=82 a5=87 B5=92 C6=97 c6=103 D6=109 d6=116 E6=122 F6=130 f6=137 G6=146 g6=154 "
    "A6=163 a6=173 B6=183 C7=194 c7=206 D7=218 d7=231 E7=245 F7=259 f7=275 G7=291 g7=309 "
    "A7=327 a7=346 B7=367 C8=389 c8=412 D8=436 d8=462 E8=490 F8=519 f8=550 G8=583 g8=617 "
    "A8=654 a8=693 B8=734 C9=778 c9=824 D9=873 d9=925 E9=980";

// The position in the result is the band's index, which is also the offset of its level within a
// frame row.
std::vector<std::pair<std::string, int>> ExpectedBands() {
  std::vector<std::pair<std::string, int>> out;
  std::istringstream in(kBands);
  std::string item;
  while (in >> item) {
    const auto eq = item.find('=');
    out.emplace_back(item.substr(0, eq), std::stoi(item.substr(eq + 1)));
  }
  return out;
}

int BandIndex(const std::string& label) {
  const auto bands = ExpectedBands();
  for (size_t i = 0; i < bands.size(); ++i) {
    if (bands[i].first == label) return static_cast<int>(i);
  }
  return -1;
}

struct Analysed {
  fs::path wav;
  fs::path ffc;
  std::vector<uint8_t> bytes;
};

// The counts in these tests are of single 16-bit values, two to a stereo pair, so one second is
// 88200 values and a frame step of 441 values is 5 ms.
Analysed Analyse(const std::string& dir_name, const std::vector<int16_t>& values) {
  const fs::path dir = FreshDir(dir_name);
  Analysed a;
  a.wav = WriteSong(dir, "song.wav", values);
  a.ffc = dir / "song.ffc";
  Analysis analysis;
  analysis.SpectralAnalysis(a.wav, a.ffc);
  a.bytes = FileBytes(a.ffc);
  return a;
}

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return velkin::le::GetI32(b.data() + at);
}

// With n = 264600 the last index is 264599, so F = 599 and W = 3006. That makes 600 rows and 3007
// waveform entries, since both numbers are last indexes rather than counts: 1788 + 51600 + 6014 =
// 59402 bytes.
TEST(Analysis, SilenceGivesTheExactCacheFileApartFromTheBannerDate) {
  const size_t n = 3 * 88200;
  const Analysed a = Analyse("silence", Silence(n / 2));
  const int32_t ub = n - 1;
  const int32_t F = ub / 441;
  const int32_t W = ub / 88;

  std::vector<uint8_t> expected(1788 + (F + 1) * 86 + 2 * (W + 1), 0);
  uint8_t* p = expected.data();
  velkin::le::PutF64(p, 0.3);
  velkin::le::PutI32(p + 8, 1024);
  velkin::le::PutI32(p + 12, 85);
  // Positions in the header count from 1: 1024 and 1789 stand for the offsets 1023 and 1788 used
  // below for the band table and the first row.
  velkin::le::PutI32(p + 16, 1789);
  velkin::le::PutI32(p + 20, F);
  velkin::le::PutI32(p + 24, 441);
  velkin::le::PutI32(p + 28, 1789 + (F + 1) * 86);
  velkin::le::PutI32(p + 32, W);
  velkin::le::PutI32(p + 36, 88);
  const auto bands = ExpectedBands();
  ASSERT_EQ(bands.size(), 85u);
  for (size_t i = 0; i < bands.size(); ++i) {
    // An entry takes 9 bytes: the bin in two, two zero bytes, and the label padded to five. The 85
    // entries end at 1023 + 765 = 1788, exactly where the rows begin.
    uint8_t* entry = p + 1023 + 9 * i;
    velkin::le::PutI16(entry, static_cast<int16_t>(bands[i].second));
    std::string label = bands[i].first;
    label.resize(5, ' ');
    std::copy(label.begin(), label.end(), entry + 4);
  }
  // A waveform entry holds the peak minus one, so silence is stored as -1, not 0.
  for (int32_t e = 0; e <= W; ++e) velkin::le::PutI16(p + 1788 + (F + 1) * 86 + 2 * e, -1);

  // The sizes must agree before the banner is copied and the bytes are compared by index, hence an
  // assertion that ends the test.
  ASSERT_EQ(a.bytes.size(), expected.size());
  // The banner is checked on its own: it carries the moment of writing.
  std::copy(a.bytes.begin() + 40, a.bytes.begin() + 296, expected.begin() + 40);
  EXPECT_TRUE(a.bytes == expected);
  for (size_t i = 0; i < a.bytes.size() && a.bytes != expected; ++i) {
    if (a.bytes[i] != expected[i]) {
      ADD_FAILURE() << "first difference at offset " << i;
      break;
    }
  }

  const std::string banner(a.bytes.begin() + 40, a.bytes.begin() + 296);
  const std::string marks = "\xB1\xB1\xB1\xB1";
  const std::string head =
      marks + " Velkin enhanced spectrogram cache file created by velkinaudio.dll (0.3 beta) on ";
  ASSERT_EQ(banner.substr(0, head.size()), head);
  const size_t tail = banner.find(" " + marks, head.size());
  ASSERT_NE(tail, std::string::npos);
  EXPECT_GT(tail, head.size() + 5) << "no date text";
  // Skipping 5 passes the space and the four closing marks; from there to the end of the 256-byte
  // banner only spaces may follow.
  EXPECT_EQ(banner.find_first_not_of(' ', tail + 5), std::string::npos) << "not space-padded";
}

TEST(Analysis, RowAndWaveformCountsFollowTheLastIndexes) {
  struct Case {
    size_t n;
    int32_t frame_count;
    int32_t waveform_ubound;
  };
  // n a multiple of 441 still gets F + 1 rows; one value gives one row and one entry.
  const std::vector<Case> cases = {
      {2, 0, 0}, {442, 1, 5}, {882, 1, 10}, {2000, 4, 22}, {88200, 199, 1002}};
  // For 2000 values the last index is 1999, giving 1999 / 441 = 4 and 1999 / 88 = 22. For 882 it
  // is 881, so the row index is 1, not 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const Analysed a = Analyse("sizes" + std::to_string(c.n), Sine(1000, -6, c.n / 2));
    EXPECT_EQ(I32At(a.bytes, 20), c.frame_count);
    EXPECT_EQ(I32At(a.bytes, 32), c.waveform_ubound);
    EXPECT_EQ(I32At(a.bytes, 28), 1789 + (c.frame_count + 1) * 86);
    EXPECT_EQ(a.bytes.size(), 1788u + (c.frame_count + 1) * 86 + 2 * (c.waveform_ubound + 1));
  }
}

TEST(Analysis, WaveformTakesThePeakOfEightyNineValuesIncludingMinusFullScale) {
  std::vector<int16_t> v(300, 0);
  v[88] = 1000;     // shared by entries 0 and 1: each window includes its far end
  v[200] = -32768;  // its absolute value does not fit in 16 bits
  v[264] = -5;
  const Analysed a = Analyse("waveform", v);
  const size_t at = static_cast<size_t>(I32At(a.bytes, 28) - 1);
  std::vector<int16_t> wave;
  for (size_t e = 0; e <= 3; ++e) wave.push_back(velkin::le::GetI16(a.bytes.data() + at + 2 * e));
  // The windows are 0 to 88, 88 to 176, 176 to 264 and 264 up to the last value, 299. Their peaks
  // of 1000, 1000, 32768 and 5 each lose one, which is what lets the peak of minus full scale fit
  // as 32767.
  EXPECT_EQ(wave, (std::vector<int16_t>{999, 999, 32767, 4}));
}

// One value makes the last index 0, the divisor in a progress percentage. With 441 values the last
// index is 440: still a single row, but 440 / 88 + 1 = 6 waveform entries.
TEST(Analysis, OneValueAndOddCountsAnalyseWithoutDividingByZero) {
  for (size_t n : {1u, 3u, 441u}) {
    SCOPED_TRACE(n);
    std::vector<int16_t> v(n, 0);
    v[0] = 7;
    const Analysed a = Analyse("tiny" + std::to_string(n), v);
    EXPECT_EQ(a.bytes.size(), 1788u + 86 + 2 * (1 + (n - 1) / 88));
    EXPECT_EQ(velkin::le::GetI16(a.bytes.data() + 1788 + 86), 6);
  }
}

// The peak of a steady tone lands in the band of its frequency; tones sit exactly on a band's
// bin (bin * 22050 / 2048 Hz) and are quiet enough not to saturate.
TEST(Analysis, SteadyTonePeaksInItsBand) {
  struct Case {
    const char* band;
    double dbfs;
  };
  const std::vector<Case> cases = {
      {"^131H", -25}, {"E3", -26}, {"A4", -38}, {"B5", -41}, {"C8", -47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.band);
    const int band = BandIndex(c.band);
    ASSERT_GE(band, 0);
    // A4 has bin 41, which gives about 441.4 Hz.
    const double hz = ExpectedBands()[band].second * 22050.0 / 2048.0;
    const Analysed a = Analyse(std::string("tone_") + c.band, Sine(hz, c.dbfs, 44100));
    const auto row = Row(a.bytes, 100);  // a frame well inside the tone
    // Only the first 85 bytes compete for the peak; byte 85 is the beat mark and would distort the
    // search.
    const auto peak = std::max_element(row.begin(), row.begin() + 85) - row.begin();
    EXPECT_EQ(peak, band) << "peak in band " << ExpectedBands()[peak].first;
    EXPECT_GT(row[band], 24);
    EXPECT_LT(row[band], 255) << "saturated";
    EXPECT_EQ(row[85], 0) << "a steady tone is no beat";
  }
}

TEST(Analysis, BandLevelsPutAQuietToneMidRangeAndAFullScaleToneAtTheTop) {
  const int a4 = BandIndex("A4");
  const double hz = 41 * 22050.0 / 2048.0;
  const auto quiet = Row(Analyse("a4_quiet", Sine(hz, -30, 44100)).bytes, 100);
  EXPECT_GE(quiet[a4], 64);
  EXPECT_LE(quiet[a4], 192);
  // Away from the tone the levels fall off: only the neighbouring bands share its energy.
  for (int i = 12; i < 85; ++i) {
    // The loop starts at 12, which is E3, so the twelve bands labelled in hertz are left out. A4
    // is index 29, so 28 and 30 are exempt; the rest must stay at or below a quarter of its level.
    if (std::abs(i - a4) > 1) {
      EXPECT_LE(quiet[i] * 4, quiet[a4]) << ExpectedBands()[i].first;
    }
  }
  const auto loud = Row(Analyse("a4_loud", Sine(hz, 0, 44100)).bytes, 100);
  EXPECT_EQ(loud[a4], 255);
}

std::vector<int32_t> BeatFrames(const std::vector<uint8_t>& ffc) {
  std::vector<int32_t> beats;
  const int32_t F = I32At(ffc, 20);
  for (int32_t f = 0; f <= F; ++f) {
    if (Row(ffc, f)[85] != 0) beats.push_back(f);
  }
  return beats;
}

// The first frame whose window (values off + 4 to off + 4099) reaches value p.
int32_t FirstFrameReaching(size_t p) {
  // Frame f reaches value f * 441 + 4099, so this rounds (p - 4099) / 441 up. For p = 30000 that
  // is 25901 / 441, or frame 59, whose window ends at 30118; frame 58 ends at 29677. Values up to
  // 4099 are already within frame 0.
  const int64_t first = static_cast<int64_t>(p) - 4099;
  return first <= 0 ? 0 : static_cast<int32_t>((first + 440) / 441);
}

TEST(Analysis, SteadyToneIsNoBeat) {
  // The tone's phase at the window's edges differs from frame to frame; it must not move the
  // beat count. Its onset may count once.
  for (double hz : {441.0, 441.0 * 1.5}) {
    SCOPED_TRACE(hz);
    // A frame step is 220.5 pairs, or 2.205 cycles at 441 Hz, so successive windows start at
    // different phases of the tone.
    const Analysed a = Analyse("steady", Sine(hz, -30, 10 * 44100));
    const auto beats = BeatFrames(a.bytes);
    // Frame 200 is one second in, which leaves the onset room to count. The message may call
    // back() because a failure means that at least one beat was found.
    EXPECT_TRUE(std::none_of(beats.begin(), beats.end(), [](int32_t f) { return f >= 200; }))
        << "beat at frame " << beats.back();
  }
}

TEST(Analysis, FramesPastTheEndOfTheDataCarryNothingOver) {
  // The data ends with a loud noise burst. The last frame starts after it and has no values of
  // its own: what it transforms is zero padding, not the previous frame's burst.
  const size_t k = 200;
  // The 88203 values end at index 88202, so the last frame is 88202 / 441 = 200. It starts at
  // 88200 and its window at 88204, past the data, while frame 199 covers the whole burst.
  std::vector<int16_t> v(441 * k + 3, 0);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-32768, 32767);
  std::generate(v.end() - 400, v.end(), [&] { return static_cast<int16_t>(noise(rng)); });
  const Analysed a = Analyse("burst_at_end", v);
  ASSERT_EQ(I32At(a.bytes, 20), static_cast<int32_t>(k));
  const auto before = Row(a.bytes, k - 1);
  EXPECT_GT(std::count_if(before.begin(), before.begin() + 85, [](uint8_t l) { return l > 0; }),
            60);
  const auto last = Row(a.bytes, k);
  // All 86 bytes must be zero, the beat byte included.
  EXPECT_EQ(std::count(last.begin(), last.end(), 0), 86);
}

TEST(Analysis, ClickTrainGivesOneBeatPerClickAtTheFirstFrameThatReachesIt) {
  const size_t n = 4 * 88200;
  std::vector<int16_t> v(n, 0);
  // One click too early to count, then one every 500 ms.
  std::vector<size_t> clicks = {2000};
  for (size_t p = 30000; p + 1 < n; p += 44100) clicks.push_back(p);
  // Click positions are even, so both channels of one stereo pair are set.
  for (size_t p : clicks) v[p] = v[p + 1] = 32767;
  const Analysed a = Analyse("clicks", v);

  std::vector<int32_t> expected;
  for (size_t p : clicks) {
    const int32_t f = FirstFrameReaching(p);
    // Only frames starting more than 4410 values (50 ms) in can count, so frame 11 is the
    // earliest. The click at 2000 is already reached by frame 0 and drops out.
    if (f * 441 > 4410) expected.push_back(f);
  }
  ASSERT_EQ(expected.size(), clicks.size() - 1);
  const auto beats = BeatFrames(a.bytes);
  EXPECT_EQ(beats, expected);
  for (int32_t f : beats) EXPECT_GE(Row(a.bytes, f)[85], 64);
}

// A noise burst every 500 ms over a sustained C major chord peaking at -20 dBFS: the chord never
// counts, each burst does once, and a louder burst gives a larger beat byte.
TEST(Analysis, DrumPatternOverAChordGivesOneBeatPerHitGradedByLoudness) {
  const size_t pairs = 6 * 44100;
  const double chord[] = {261.63, 329.63, 392.0};
  // Three notes of 0.1 / 3 each can add up to at most 0.1, which is -20 dBFS. With the loudest
  // burst at about 0.5 the sum stays below full scale, so the conversion to 16 bits cannot
  // overflow.
  const double note = std::pow(10.0, -20 / 20.0) / 3;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<size_t> hits;
  std::vector<int16_t> v(pairs * 2);
  for (size_t t = 0; t < pairs; ++t) {
    double x = 0;
    for (double hz : chord) x += note * std::sin(2 * M_PI * hz * static_cast<double>(t) / 44100);
    // Adding 44100 first keeps the unsigned subtraction from wrapping. At t = 11025 the sum is
    // 44100, a multiple of 22050, so the first hit falls there.
    const size_t since = (t + 44100 - 11025) % 22050;  // the first hit at 250 ms
    // The hit must be recorded before its loudness is chosen: the first makes the size 1, odd, and
    // is accented. The position is doubled because hits are indexes of values, not of pairs.
    if (since == 0) hits.push_back(2 * t);
    if (since < 1323) {  // 30 ms, decaying; accented (-6 dBFS) and soft (-18 dBFS) in turn
      const double peak = std::pow(10.0, (hits.size() % 2 == 1 ? -6 : -18) / 20.0);
      x += peak * noise(rng) * std::exp(-static_cast<double>(since) / 330.0);
    }
    v[2 * t] = v[2 * t + 1] = static_cast<int16_t>(std::lround(x * 32767));
  }
  const Analysed a = Analyse("drums", v);

  std::vector<int32_t> expected;
  for (size_t p : hits) expected.push_back(FirstFrameReaching(p));
  const auto beats = BeatFrames(a.bytes);
  EXPECT_EQ(beats, expected);
  // Hits alternate loud and soft, so the loop compares them in twos. It runs only if the beats
  // matched, as otherwise the pairs would not line up.
  for (size_t i = 0; i + 1 < beats.size() && beats == expected; i += 2) {
    EXPECT_GT(Row(a.bytes, beats[i])[85], Row(a.bytes, beats[i + 1])[85]) << "hit " << i;
  }
}

TEST(Analysis, UnusableWavFilesGiveTheirTextsAndWriteNothing) {
  const auto stereo = Silence(1000);
  std::vector<uint8_t> truncated = velkin::test::MakeWav(stereo);
  // The sizes in the headers stay as they were, so the file now promises 10 bytes more than it
  // holds.
  truncated.resize(truncated.size() - 10);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string_view text;
  };
  // The mono file without data must give the format text, which fixes the order of the checks:
  // format first, then the presence of data.
  const std::vector<Case> cases = {
      {"mono", velkin::test::MakeWav(stereo, 1), modReadWAV::kFormatText},
      {"8-bit", velkin::test::MakeWav(stereo, 2, 44100, 8), modReadWAV::kFormatText},
      {"48 kHz", velkin::test::MakeWav(stereo, 2, 48000), modReadWAV::kFormatText},
      {"mono without data",
       velkin::test::BuildRiff("WAVE", {{"fmt ", velkin::test::FmtBody(1, 44100, 16)}}),
       modReadWAV::kFormatText},
      {"not RIFF", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1}, velkin::riff::kNotWavText},
      {"no data chunk",
       velkin::test::BuildRiff("WAVE", {{"fmt ", velkin::test::FmtBody(2, 44100, 16)}}),
       velkin::riff::kNoDataText},
      {"empty data chunk", velkin::test::MakeWav({}), velkin::riff::kNoDataText},
      {"truncated", truncated, velkin::riff::kNoDataText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDir(std::string("bad_") + c.name);
    velkin::test::WriteBytes(dir / "song.wav", c.bytes);
    Analysis analysis;
    try {
      analysis.SpectralAnalysis(dir / "song.wav", dir / "song.ffc");
      ADD_FAILURE() << "accepted";
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.description(), c.text);
    }
    // The directory listing also rules out a temporary file left behind.
    EXPECT_EQ(velkin::test::FileNames(dir), std::vector<std::string>{"song.wav"});
  }
}

TEST(Analysis, MissingWavIsAnErrorAndWritesNothing) {
  const fs::path dir = FreshDir("missing");
  Analysis analysis;
  try {
    analysis.SpectralAnalysis(dir / "none.wav", dir / "none.ffc");
    FAIL() << "accepted";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), velkin::err::kFileNotFound);
  }
  EXPECT_TRUE(velkin::test::FileNames(dir).empty());
}

TEST(Analysis, AnOldLongerCacheIsReplacedWhole) {
  const fs::path dir = FreshDir("replace");
  const auto wav = WriteSong(dir, "song.wav", Silence(2000));
  velkin::test::WriteBytes(dir / "song.ffc", std::vector<uint8_t>(1 << 20, 0xEE));
  Analysis analysis;
  analysis.SpectralAnalysis(wav, dir / "song.ffc");
  const auto bytes = FileBytes(dir / "song.ffc");
  // The 4000 values give 10 rows and 46 waveform entries: 1788 + 860 + 92 = 2740 bytes, far below
  // the old 1 MiB. Any 0xEE byte would be a remnant of the old cache.
  EXPECT_EQ(bytes.size(), 1788u + (3999 / 441 + 1) * 86 + 2 * (3999 / 88 + 1));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xEE), 0);
  EXPECT_EQ(velkin::test::FileNames(dir), (std::vector<std::string>{"song.ffc", "song.wav"}));
}

TEST(Analysis, RefusesToWriteTheCacheOverTheSong) {
  const fs::path dir = FreshDir("same");
  const auto wav = WriteSong(dir, "song.wav", Silence(2000));
  const auto before = FileBytes(wav);
  Analysis analysis;
  EXPECT_THROW(analysis.SpectralAnalysis(wav, wav), VelkinError);
  // The same file spelled through "." must be recognised too, so comparing the path texts would
  // not be enough.
  EXPECT_THROW(analysis.SpectralAnalysis(wav, dir / "." / "song.wav"), VelkinError);
  EXPECT_EQ(FileBytes(wav), before);
}

TEST(Analysis, ProgressReportsEveryStageInOrderWithPeriodicPercentages) {
  const size_t n = 1000000;
  const double ub = n - 1;
  std::vector<std::pair<std::string, int16_t>> seen;
  const fs::path dir = FreshDir("progress");
  const auto wav = WriteSong(dir, "song.wav", Silence(n / 2));
  Analysis analysis;
  analysis.Progress.Connect(
      [&](const std::string& status, int16_t percent) { seen.emplace_back(status, percent); });
  analysis.SpectralAnalysis(wav, dir / "song.ffc");

  auto pct = [&](double i) { return static_cast<int16_t>(std::nearbyint(i / ub * 100)); };
  std::vector<std::pair<std::string, int16_t>> expected = {
      {"Audio Analysis Init", 0}, {"Reading Media File", 0}, {"Waveform Analysis", 0}};
  // Each loop stage announces itself at 0 and then reports at its first step, so 0 appears twice.
  // Steps of 88000 and 441000 values are every 1000th waveform entry and every 1000th frame; here
  // 441000 gives 44 percent and 882000 gives 88.
  for (double i = 0; i <= ub; i += 88000) expected.emplace_back("Waveform Analysis", pct(i));
  expected.emplace_back("Dynamics Analysis", 0);
  for (double i = 0; i <= ub; i += 441000) expected.emplace_back("Dynamics Analysis", pct(i));
  expected.emplace_back("Spectral Dynamics Analysis", 0);
  expected.emplace_back("Spectral Analysis & Beat Detection", 0);
  for (double off = 0; off <= ub; off += 441000)
    expected.emplace_back("Spectral Analysis", pct(off));
  expected.emplace_back("Writing Audio Cache Files", 0);
  expected.emplace_back("Audio Analysis Completed", 100);
  EXPECT_EQ(seen, expected);
}

// A host gives an analysis up by throwing from its progress handler (the editor does so on a stop
// signal). At every stage, the long read of the song included, it must stop at once and leave the
// cache as it was: none, or the last one whole.
TEST(Analysis, GivenUpAtAnyStageStopsThereAndLeavesTheCacheAsItWas) {
  struct Case {
    const char* status;
    // A limit of 0 passes over the opening reports, so the handler throws part-way through the
    // stage. Writing is announced only at 0, so it needs -1 to match at all.
    int16_t past_percent;  // the first report of the stage above this percent
  };
  const Case cases[] = {
      {"Reading Media File", 0},  // part-way through the read
      {"Waveform Analysis", 0},
      {"Dynamics Analysis", 0},
      {"Spectral Analysis", 0},
      {"Writing Audio Cache Files", -1},
  };
  // About 90 s of song: a read of many steps.
  const size_t pairs = 4000000;
  const fs::path dir = FreshDir("given_up");
  const auto wav = WriteSong(dir, "song.wav", Sine(440, -20, pairs));
  for (const bool cache_before : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.status) + (cache_before ? ", a cache before" : ", no cache"));
      const fs::path ffc = dir / "song.ffc";
      fs::remove(ffc);
      const std::vector<uint8_t> old = {1, 2, 3};
      if (cache_before) std::ofstream(ffc, std::ios::binary).write("\1\2\3", 3);
      std::vector<std::string> after;
      bool given_up = false;
      Analysis analysis;
      analysis.Progress.Connect([&](const std::string& status, int16_t percent) {
        // This check stands before the throw, so the list holds only reports that arrive after the
        // analysis was given up.
        if (given_up) after.push_back(status);
        if (status == c.status && percent > c.past_percent) {
          given_up = true;
          throw VelkinError(velkin::err::kInvalidCall, "test", "given up");
        }
      });
      EXPECT_THROW(analysis.SpectralAnalysis(wav, ffc), VelkinError);
      // Shows that the chosen stage was really reached; without it, an unrelated VelkinError would
      // satisfy the throw check above.
      EXPECT_TRUE(given_up);
      EXPECT_TRUE(after.empty());
      if (cache_before) {
        EXPECT_EQ(FileBytes(ffc), old);
      } else {
        EXPECT_FALSE(fs::exists(ffc));
      }
      const std::vector<std::string> left =
          cache_before ? std::vector<std::string>{"song.ffc", "song.wav"}
                       : std::vector<std::string>{"song.wav"};
      EXPECT_EQ(velkin::test::FileNames(dir), left);
    }
  }
}

}  // namespace
}  // namespace VelkinAudio3
