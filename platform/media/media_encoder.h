#pragma once

// FFmpeg encoding into a container: pictures (B, G, R, A frames) and 44.1 kHz stereo sound in,
// any codec and muxer FFmpeg offers out. The converter writes its AVI with it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/media/media_types.h"

namespace velkin::media {

struct EncoderSettings {
  std::string container;    // muxer name: "avi", "asf", "mp3", "mpeg", "wav", ...
  std::string video_codec;  // empty: no video
  int width = 0;
  int height = 0;
  int fps = 25;
  int video_quality = 3;  // fixed quantiser (1 best .. 31), 0 for the codec's rate control
  int gop = 12;
  std::string audio_codec;  // empty: no sound
  int sample_rate = kSampleRate;
  int channels = kChannels;
  int64_t audio_bit_rate = 128000;
};

class MediaEncoder {
 public:
  MediaEncoder();
  ~MediaEncoder();
  MediaEncoder(const MediaEncoder&) = delete;
  MediaEncoder& operator=(const MediaEncoder&) = delete;

  // Creates `path` and writes the container header. Throws VelkinError.
  void Open(const std::filesystem::path& path, const EncoderSettings& settings);
  // A picture shown from frame `index` (counted at the settings' fps); indexes must rise.
  void WriteVideo(const VideoFrame& frame, int64_t index);
  // Interleaved stereo 44.1 kHz frames, in order.
  void WriteAudio(const int16_t* interleaved, size_t frames);
  // Drains the encoders and writes the trailer. Throws VelkinError.
  void Finish();
  // Closes without finishing (the file is left incomplete for the caller to remove).
  void Abort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velkin::media
