#pragma once

// Media made by the tests themselves: tones written as WAV bytes or encoded through FFmpeg, and a
// counter video whose pictures carry their own frame number as black and white bars.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/audio_output.h"
#include "platform/media/media_types.h"

namespace velkin::media::test {

inline constexpr double kLeftHz = 440.0;
inline constexpr double kRightHz = 660.0;
inline constexpr int kCounterWidth = 160;
inline constexpr int kCounterHeight = 120;
inline constexpr int kCounterFps = 25;

// Interleaved stereo: 440 Hz left, 660 Hz right, at half scale.
std::vector<int16_t> ToneSamples(double seconds);
double ToneLeft(int64_t frame);
// Left holds the frame number's low 15 bits, right the rest: every frame says where it is.
std::vector<int16_t> IndexSamples(int64_t frames);
int64_t IndexOf(const int16_t* stereo_frame);

void WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& stereo);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// The tone through an encoder: container and codec as FFmpeg names them.
void EncodeTone(const std::filesystem::path& path, const std::string& container,
                const std::string& codec, double seconds);
// `seconds` of counter pictures (with the tone when `audio_codec` is not empty).
void EncodeCounterVideo(const std::filesystem::path& path, const std::string& container,
                        const std::string& video_codec, const std::string& audio_codec,
                        double seconds);
VideoFrame CounterFrame(int number);
// The time of the first picture of a file (muxers may start the pictures a little late).
double FirstPictureTime(const std::filesystem::path& path);
// The counter showing at `seconds` in a counter video whose first picture is at `first`.
int CounterAt(double seconds, double first);
// The number a counter picture shows; -1 when the bars cannot be read.
int ReadCounter(const VideoFrame& frame);

// An audio output the test drives by hand: it "hears" frames only when told to, and keeps them.
class ManualAudioOutput final : public AudioOutput {
 public:
  std::string Name() const override { return "manual"; }
  void Open(AudioSource* source) override;
  void Close() override;
  void Start() override;
  void Pause() override;
  void Flush(const std::function<void()>& while_held) override;
  int64_t PlayedFrames() override;

  // Pulls `frames` from the source as the device would; returns the frames that counted.
  size_t Hear(size_t frames);
  std::vector<int16_t> TakeHeard();

 private:
  std::mutex mutex_;
  AudioSource* source_ = nullptr;
  bool running_ = false;
  int64_t played_ = 0;
  std::vector<int16_t> heard_;
};

}  // namespace velkin::media::test
