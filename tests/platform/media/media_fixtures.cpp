/*
 * Makes the sound and pictures the media tests play, in forms that tell a test which moment it is
 * hearing or seeing. The sample makers fill interleaved stereo vectors, which go into a WAV file
 * or through MediaEncoder, and IndexOf and ReadCounter turn a frame back into its number. The
 * manual audio output sits between a player and the test: once opened and started, it pulls from
 * its source when Hear is called, with one mutex over its state.
 */
#include "tests/platform/media/media_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "platform/base/le_bytes.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"

namespace velkin::media::test {
namespace fs = std::filesystem;

namespace {
// Eight bars carry the numbers 0 to 255; 256 would look like 0 again, after 10.24 seconds at 25
// pictures a second.
constexpr int kBars = 8;
}

double ToneLeft(int64_t frame) {
  return 16384.0 * std::sin(2.0 * std::numbers::pi * kLeftHz * frame / kSampleRate);
}

std::vector<int16_t> ToneSamples(double seconds) {
  const int64_t frames = static_cast<int64_t>(seconds * kSampleRate);
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    out[i * 2] = static_cast<int16_t>(std::lround(ToneLeft(i)));
    out[i * 2 + 1] = static_cast<int16_t>(
        std::lround(16384.0 * std::sin(2.0 * std::numbers::pi * kRightHz * i / kSampleRate)));
  }
  return out;
}

std::vector<int16_t> IndexSamples(int64_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    // Frame 40000 becomes left 7232 and right 1. Keeping 15 bits on the left means that sample is
    // never negative.
    out[i * 2] = static_cast<int16_t>(i & 0x7FFF);
    out[i * 2 + 1] = static_cast<int16_t>(i >> 15);
  }
  return out;
}

int64_t IndexOf(const int16_t* f) {
  // Undoes the split: 7232 | (1 << 15) is 40000 again. The pointer must be at the left sample of a
  // whole frame.
  return static_cast<int64_t>(static_cast<uint16_t>(f[0]) & 0x7FFF) |
         (static_cast<int64_t>(f[1]) << 15);
}

void WriteWav(const fs::path& path, const std::vector<int16_t>& stereo) {
  le::Writer w;
  const uint32_t data = static_cast<uint32_t>(stereo.size() * 2);
  w.Bytes("RIFF");
  // The RIFF size leaves out its first 8 bytes: the header is 44 bytes, so 36 remain to add to the
  // samples.
  w.U32(36 + data);
  w.Bytes("WAVEfmt ");
  w.U32(16);
  w.U16(1);
  w.U16(2);
  w.U32(kSampleRate);
  w.U32(kSampleRate * 4);
  w.U16(4);
  w.U16(16);
  w.Bytes("data");
  w.U32(data);
  for (int16_t s : stereo) w.I16(s);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.data().data()), static_cast<std::streamsize>(w.size()));
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void EncodeTone(const fs::path& path, const std::string& container, const std::string& codec,
                double seconds) {
  EncoderSettings s;
  s.container = container;
  s.audio_codec = codec;
  MediaEncoder encoder;
  encoder.Open(path, s);
  const auto tone = ToneSamples(seconds);
  encoder.WriteAudio(tone.data(), tone.size() / 2);
  encoder.Finish();
}

VideoFrame CounterFrame(int number) {
  VideoFrame f;
  f.width = kCounterWidth;
  f.height = kCounterHeight;
  f.bgra.assign(static_cast<size_t>(f.width) * f.height * 4, 0);
  // 160 / 8 makes bars 20 pixels wide, bit 0 leftmost. Number 5 sets bits 0 and 2, so x 0 to 19
  // and 40 to 59 are white.
  const int bar = f.width / kBars;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const int bit = x / bar;
      const uint8_t v = (number >> bit) & 1 ? 255 : 0;
      uint8_t* p = &f.bgra[(static_cast<size_t>(y) * f.width + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  return f;
}

int ReadCounter(const VideoFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return -1;
  const int bar = frame.width / kBars;
  int number = 0;
  for (int bit = 0; bit < kBars; ++bit) {
    const uint32_t bgr = frame.PixelBgr(bit * bar + bar / 2, frame.height / 2);
    const int level = static_cast<int>(bgr & 0xFF);
    // Lossy codecs shift the levels, so 97 to 160 counts as neither black nor white and fails the
    // whole reading instead of giving a wrong number.
    if (level > 160) {
      number |= 1 << bit;
    } else if (level > 96) {
      return -1;
    }
  }
  return number;
}

double FirstPictureTime(const fs::path& path) {
  MediaDecoder decoder;
  decoder.Open(path);
  while (true) {
    auto chunk = decoder.Next();
    if (chunk.kind == MediaDecoder::Chunk::Kind::kEnd) return 0.0;
    if (chunk.kind == MediaDecoder::Chunk::Kind::kVideo) return chunk.video->time;
  }
}

int CounterAt(double seconds, double first) {
  // The small addition keeps a frame's first instant in that frame when the product comes out a
  // hair low. Times before the first picture give 0.
  return std::max(0, static_cast<int>(std::floor((seconds - first) * kCounterFps + 1e-6)));
}

void EncodeCounterVideo(const fs::path& path, const std::string& container,
                        const std::string& video_codec, const std::string& audio_codec,
                        double seconds) {
  EncoderSettings s;
  s.container = container;
  s.video_codec = video_codec;
  s.width = kCounterWidth;
  s.height = kCounterHeight;
  s.fps = kCounterFps;
  s.video_quality = 2;
  s.gop = 12;
  s.audio_codec = audio_codec;
  MediaEncoder encoder;
  encoder.Open(path, s);
  const int frames = static_cast<int>(seconds * kCounterFps);
  const auto tone = ToneSamples(seconds);
  // 44100 / 25 is 1764 with no remainder, so the sound written beside each picture stays in step
  // with it.
  const size_t per_frame = kSampleRate / kCounterFps;
  for (int i = 0; i < frames; ++i) {
    encoder.WriteVideo(CounterFrame(i), i);
    if (!audio_codec.empty()) encoder.WriteAudio(tone.data() + i * per_frame * 2, per_frame);
  }
  encoder.Finish();
}

void ManualAudioOutput::Open(AudioSource* source) {
  std::lock_guard lock(mutex_);
  source_ = source;
}

void ManualAudioOutput::Close() {
  std::lock_guard lock(mutex_);
  source_ = nullptr;
}

void ManualAudioOutput::Start() {
  std::lock_guard lock(mutex_);
  running_ = true;
  played_ = 0;
}

void ManualAudioOutput::Pause() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

void ManualAudioOutput::Flush(const std::function<void()>& while_held) {
  std::lock_guard lock(mutex_);
  // Runs under the lock so that no Hear reads the source halfway through the change. The callback
  // must not call this object, as the mutex is not recursive.
  while_held();
  played_ = 0;
}

int64_t ManualAudioOutput::PlayedFrames() {
  std::lock_guard lock(mutex_);
  return played_;
}

size_t ManualAudioOutput::Hear(size_t frames) {
  std::lock_guard lock(mutex_);
  if (!running_ || source_ == nullptr) return 0;
  std::vector<int16_t> buf(frames * 2);
  const size_t got = source_->Read(buf.data(), frames, true);
  heard_.insert(heard_.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got * 2));
  played_ += static_cast<int64_t>(got);
  return got;
}

std::vector<int16_t> ManualAudioOutput::TakeHeard() {
  std::lock_guard lock(mutex_);
  // Moving out leaves heard_ empty. Start and Flush do not clear it, so a test calls this to drop
  // older sound.
  return std::move(heard_);
}

}  // namespace velkin::media::test
