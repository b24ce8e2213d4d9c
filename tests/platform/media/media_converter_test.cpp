/*
 * Converts generated tones and counter videos to WAV and AVI and judges the results by content:
 * header fields, waveform error against the known tone, and the counter read back from decoded
 * pictures. The fixture's directory holds a test's inputs and outputs, so listing it shows what a
 * conversion left behind. Refused, failed or cancelled conversions must throw VelkinError and
 * leave no new target, while ConversionJob reports the same kinds of failure through its events
 * and error number.
 */
#include "platform/media/media_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/media/conversion_job.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/support/temp_home.h"

namespace velkin::media {
namespace {
namespace fs = std::filesystem;

// Frame i sits at samples 2i (left) and 2i + 1 (right), so 264600 samples at 44100 Hz are 132300
// frames, or 3 seconds.
struct Wav {
  std::vector<int16_t> samples;  // interleaved stereo
  double Seconds() const { return static_cast<double>(samples.size() / 2) / kSampleRate; }
};

// Checks the plain 44-byte header field by field and returns the samples.
Wav ReadPlainWav(const fs::path& path) {
  const auto bytes = test::ReadBytes(path);
  EXPECT_GE(bytes.size(), 44u);
  // The expectation above records a failure but does not stop the function, so this return keeps
  // the reader off a short buffer; the caller then sees an empty Wav.
  if (bytes.size() < 44) return {};
  le::Reader r(bytes);
  auto tag = [&](const char* expected) {
    const auto b = r.Bytes(4);
    EXPECT_EQ(std::string(b.begin(), b.end()), expected);
  };
  tag("RIFF");
  // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
  EXPECT_EQ(r.U32(), bytes.size() - 8);
  tag("WAVE");
  tag("fmt ");
  EXPECT_EQ(r.U32(), 16u);
  // Format 1 is PCM, followed by 2 channels and the rate. A frame takes 2 channels * 2 bytes = 4
  // bytes, hence 44100 * 4 = 176400 bytes a second.
  EXPECT_EQ(r.U16(), 1);
  EXPECT_EQ(r.U16(), 2);
  EXPECT_EQ(r.U32(), 44100u);
  EXPECT_EQ(r.U32(), 176400u);
  EXPECT_EQ(r.U16(), 4);
  EXPECT_EQ(r.U16(), 16);
  tag("data");
  const uint32_t data = r.U32();
  // Sound data must fill everything after byte 44, which rules out extra chunks at the end.
  EXPECT_EQ(data, bytes.size() - 44);
  Wav wav;
  wav.samples.resize(data / 2);
  for (auto& s : wav.samples) s = r.I16();
  return wav;
}

// Relative RMS difference between the left channel and the 440 Hz tone over one second in the
// middle, at the best alignment within `max_lag` frames (lossy codecs delay the sound a little).
double ToneError(const Wav& wav, int max_lag, int* lag_found) {
  const int64_t from = kSampleRate / 2;
  const int64_t count = kSampleRate;
  double best = 1e9;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    // Lags that push the window outside the samples are skipped. If none fits, the result stays
    // 1e9 and the caller's limit fails, with lag_found left untouched.
    if (from + lag < 0 || static_cast<size_t>((from + lag + count) * 2) > wav.samples.size()) {
      continue;
    }
    double diff = 0.0;
    double ref = 0.0;
    // Every third frame is enough to compare the waves and keeps the search over thousands of lags
    // affordable.
    for (int64_t i = from; i < from + count; i += 3) {
      const double want = test::ToneLeft(i);
      const double got = wav.samples[(i + lag) * 2];
      diff += (got - want) * (got - want);
      ref += want * want;
    }
    // Dividing by the tone's own energy makes the error independent of loudness: silence scores
    // 1.0, a perfect copy 0, and 0.05 means a difference of 5% of the tone's RMS.
    const double e = std::sqrt(diff / ref);
    if (e < best) {
      best = e;
      *lag_found = lag;
    }
  }
  return best;
}

class MediaConverterTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = velkin::test::FreshDir("converter"); }

  // Only the files a test made itself: no temporary leftovers.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so two listings can be compared with == only after
    // sorting.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(MediaConverterTest, EveryInputBecomesAPlainWavOfTheSourceTone) {
  struct Case {
    const char* file;
    const char* container;
    const char* video;
    const char* audio;
    double max_error;  // relative RMS: codec error for lossy inputs
    int max_lag;
  };
  // An empty container selects a plain WAV, an empty video codec a sound-only file, and otherwise
  // a counter video is encoded. A max_lag of 0 marks the PCM inputs, which must line up exactly
  // and match in length to within one frame.
  const Case cases[] = {
      {"tone.wav", "", "", "", 1e-4, 0},
      {"tone.mp3", "mp3", "", "libmp3lame", 0.05, 2048},
      {"tone.wma", "asf", "", "wmav2", 0.05, 4096},
      {"tone.asf", "asf", "", "wmav2", 0.05, 4096},
      {"counter.avi", "avi", "mpeg4", "pcm_s16le", 1e-4, 0},
      {"counter.mpg", "mpeg", "mpeg1video", "mp2", 0.05, 2048},
      {"counter.wmv", "asf", "wmv2", "wmav2", 0.05, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path source = dir_ / c.file;
    if (std::string(c.container).empty()) {
      test::WriteWav(source, test::ToneSamples(3.0));
    } else if (std::string(c.video).empty()) {
      test::EncodeTone(source, c.container, c.audio, 3.0);
    } else {
      test::EncodeCounterVideo(source, c.container, c.video, c.audio, 3.0);
    }
    EXPECT_NEAR(MediaConverter::Length(source), 3.0, 0.1);
    const fs::path target = dir_ / (std::string(c.file) + ".out.wav");
    // Starting below zero lets a first report of 0 pass, and makes the check after the conversion
    // fail if the callback never ran.
    double last_done = -1.0;
    MediaConverter::ToWav(source, target, [&](double done, double total) {
      EXPECT_GE(done, last_done);
      EXPECT_NEAR(total, 3.0, 0.1);
      last_done = done;
    });
    EXPECT_NEAR(last_done, 3.0, 0.1);
    const Wav wav = ReadPlainWav(target);
    EXPECT_NEAR(wav.Seconds(), 3.0, c.max_lag == 0 ? 1.0 / kSampleRate : 0.1);
    int lag = 0;
    EXPECT_LT(ToneError(wav, c.max_lag, &lag), c.max_error) << "lag " << lag;
    // The right channel stays right: 660 Hz, not the left's 440 Hz.
    double cross = 0.0;
    // These 4410 frames are 0.1 s, which holds 44 whole cycles of 440 Hz and 66 of 660 Hz, so
    // products of the two tones cancel out. The divisor is the mean square of a sine of amplitude
    // 16384: a copy of the left channel at that level would score about 1, far over the limit.
    for (int64_t i = kSampleRate; i < kSampleRate + 4410; ++i) {
      cross += wav.samples[(i + lag) * 2 + 1] * test::ToneLeft(i);
    }
    EXPECT_LT(std::abs(cross) / 4410 / (16384.0 * 16384.0 / 2), 0.1);
  }
}

TEST_F(MediaConverterTest, VideoBecomesAnAviThePlayerShowsAndItsSoundExtracts) {
  const fs::path wmv = dir_ / "counter.wmv";
  test::EncodeCounterVideo(wmv, "asf", "wmv2", "wmav2", 3.0);
  const fs::path avi = dir_ / "cache.avi";
  MediaConverter::ToAvi(wmv, avi);

  int w = 0;
  int h = 0;
  MediaConverter::PixelSize(avi, &w, &h);
  EXPECT_EQ(w, test::kCounterWidth);
  EXPECT_EQ(h, test::kCounterHeight);
  MediaDecoder decoder;
  decoder.Open(avi);
  EXPECT_NEAR(decoder.Duration(), 3.0, 0.1);
  // The AVI keeps the source's timing (re-timed to whole frames): mid-picture times agree.
  const double first = test::FirstPictureTime(wmv);
  // Half a picture is added so that t falls inside picture k and not on an edge, where a small
  // shift from re-timing would give its neighbour.
  for (int k : {0, 1, 25, 62}) {
    const double t = first + (k + 0.5) / test::kCounterFps;
    auto frame = decoder.FrameAt(t);
    ASSERT_TRUE(frame);
    EXPECT_EQ(test::ReadCounter(*frame), k) << t;
  }
  // The cache's order: video to AVI first, then the sound from that AVI.
  const fs::path wav = dir_ / "cache.wav";
  MediaConverter::ToWav(avi, wav);
  int lag = 0;
  EXPECT_LT(ToneError(ReadPlainWav(wav), 4096, &lag), 0.05);

  // A WAV has no pictures to convert, so the call must fail without creating the AVI.
  EXPECT_THROW(MediaConverter::ToAvi(dir_ / "cache.wav", dir_ / "sound.avi"), VelkinError);
  EXPECT_FALSE(fs::exists(dir_ / "sound.avi"));
}

TEST_F(MediaConverterTest, PixelSizeOfPicturesAndVideos) {
  const fs::path jpg = dir_ / "picture.jpg";
  {
    // image2 with mjpeg writes a JPEG still; the size expected below is the one set here.
    EncoderSettings s;
    s.container = "image2";
    s.video_codec = "mjpeg";
    s.width = 38;
    s.height = 22;
    MediaEncoder e;
    e.Open(jpg, s);
    VideoFrame f = test::CounterFrame(5);
    e.WriteVideo(f, 0);
    e.Finish();
  }
  int w = 0;
  int h = 0;
  MediaConverter::PixelSize(jpg, &w, &h);
  EXPECT_EQ(w, 38);
  EXPECT_EQ(h, 22);
  test::WriteWav(dir_ / "tone.wav", test::ToneSamples(0.2));
  EXPECT_THROW(MediaConverter::PixelSize(dir_ / "tone.wav", &w, &h), VelkinError);
  EXPECT_THROW(MediaConverter::PixelSize(dir_ / "none.jpg", &w, &h), VelkinError);
}

TEST_F(MediaConverterTest, CorruptOrMissingInputFailsAndLeavesNoOutput) {
  test::WriteWav(dir_ / "good.wav", test::ToneSamples(0.5));
  auto bytes = test::ReadBytes(dir_ / "good.wav");
  auto write = [&](const char* name, std::vector<uint8_t> content) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  };
  // A RIFF header and a complete fmt chunk need at least 12 + 24 = 36 bytes, so 30 cannot hold any
  // sound data.
  write("header_only.wav", {bytes.begin(), bytes.begin() + 30});
  std::vector<uint8_t> noise(20000);
  uint32_t x = 12345;
  // A fixed seed gives the same noise on each run. The top byte is taken because the low bits of
  // such a generator repeat after short periods.
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  write("noise.mp3", noise);
  write("empty.wma", {});
  // A picture holds no sound.
  {
    EncoderSettings s;
    s.container = "image2";
    s.video_codec = "mjpeg";
    s.width = 16;
    s.height = 16;
    MediaEncoder e;
    e.Open(dir_ / "picture.jpg", s);
    e.WriteVideo(test::CounterFrame(1), 0);
    e.Finish();
  }
  // Taken once all inputs exist, so comparing against it in the loop catches a leftover temporary
  // file as well as out.wav.
  const auto before = Files();
  for (const char* name : {"header_only.wav", "noise.mp3", "empty.wma", "missing.mp3"}) {
    SCOPED_TRACE(name);
    const fs::path target = dir_ / "out.wav";
    EXPECT_THROW(MediaConverter::ToWav(dir_ / name, target), VelkinError);
    EXPECT_EQ(Files(), before);
  }
  // A failed conversion does not destroy an earlier good result either.
  MediaConverter::ToWav(dir_ / "good.wav", dir_ / "keep.wav");
  // Comparing bytes, not just existence, also catches a target that was truncated or partly
  // overwritten.
  const auto kept = test::ReadBytes(dir_ / "keep.wav");
  EXPECT_THROW(MediaConverter::ToWav(dir_ / "noise.mp3", dir_ / "keep.wav"), VelkinError);
  EXPECT_EQ(test::ReadBytes(dir_ / "keep.wav"), kept);
}

// A playlist or file list is a "media file" to FFmpeg and would pull in the files it names:
// only the containers the suite plays are opened.
TEST_F(MediaConverterTest, ListsThatNameOtherFilesAreRefused) {
  // The named file exists and is valid, so an accepted list would convert without error; the
  // throws below therefore come from refusing the list and not from a missing input.
  test::WriteWav(dir_ / "other.wav", test::ToneSamples(0.5));
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  };
  write("concat.wav", "ffconcat version 1.0\nfile 'other.wav'\n");
  write("hls.mp3",
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nother.wav\n#EXT-X-ENDLIST\n");
  for (const char* name : {"concat.wav", "hls.mp3"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(MediaConverter::Length(dir_ / name), VelkinError);
    EXPECT_THROW(MediaConverter::ToWav(dir_ / name, dir_ / "out.wav"), VelkinError);
    EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
    MediaDecoder decoder;
    EXPECT_THROW(decoder.Open(dir_ / name), VelkinError);
  }
  EXPECT_NEAR(MediaConverter::Length(dir_ / "other.wav"), 0.5, 0.05);
}

TEST_F(MediaConverterTest, CancelledConversionStopsWithItsOwnErrorAndNoFile) {
  test::WriteWav(dir_ / "tone.wav", test::ToneSamples(2.0));
  // Set before the call, so the outcome does not depend on thread timing.
  std::atomic<bool> cancel{true};
  try {
    MediaConverter::ToWav(dir_ / "tone.wav", dir_ / "out.wav", {}, &cancel);
    ADD_FAILURE() << "not cancelled";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), kConversionCancelled);
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

TEST_F(MediaConverterTest, JobRunsOnAWorkerAndRaisesItsEventsOnThePollingThread) {
  test::EncodeTone(dir_ / "tone.mp3", "mp3", "libmp3lame", 3.0);
  ConversionJob job;
  const auto me = std::this_thread::get_id();
  int progress_events = 0;
  // The handlers change these locals without a lock, which works only while events arrive on this
  // thread, as the id checks demand.
  std::vector<std::pair<bool, std::string>> completions;
  job.Progress.Connect([&](double done, double total) {
    EXPECT_EQ(std::this_thread::get_id(), me);
    EXPECT_LE(done, total + 0.1);
    ++progress_events;
  });
  job.Completed.Connect([&](bool ok, const std::string& error) {
    EXPECT_EQ(std::this_thread::get_id(), me);
    completions.emplace_back(ok, error);
  });

  job.Start(ConversionJob::Kind::kWav, dir_ / "tone.mp3", dir_ / "tone.wav");
  EXPECT_TRUE(job.Wait(60000));
  job.Poll();
  job.Poll();  // completion is raised once
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_TRUE(completions[0].first);
  EXPECT_GT(progress_events, 0);
  EXPECT_NEAR(ReadPlainWav(dir_ / "tone.wav").Seconds(), 3.0, 0.1);

  // The same job and connections are used again. An MP3 has no video, so this run must end in a
  // second completion that carries the failure, not in an exception.
  job.Start(ConversionJob::Kind::kAvi, dir_ / "tone.mp3", dir_ / "tone.avi");
  EXPECT_TRUE(job.Wait(60000));
  job.Poll();
  // Asserted, not expected, because the next lines index the second entry.
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_FALSE(completions[1].first);
  EXPECT_NE(completions[1].second.find("No video"), std::string::npos);
  EXPECT_EQ(job.ErrorNumber(), err::kBadFileFormat);
  EXPECT_FALSE(fs::exists(dir_ / "tone.avi"));
}

}  // namespace
}  // namespace velkin::media
