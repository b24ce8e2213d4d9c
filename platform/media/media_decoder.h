#pragma once

// FFmpeg decoding of one media file: sound becomes 44.1 kHz 16-bit stereo chunks addressed by
// their frame on the media clock, pictures become B, G, R, A frames with their time. A video
// without sound yields silence for its length, so the clock runs through it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/media/media_types.h"

namespace velkin::media {

class MediaDecoder {
 public:
  struct Chunk {
    enum class Kind { kAudio, kVideo, kEnd };
    Kind kind = Kind::kEnd;
    int64_t first_frame = 0;     // audio: clock frame of the first sample frame
    std::vector<int16_t> audio;  // audio: interleaved stereo
    std::shared_ptr<VideoFrame> video;
    size_t Frames() const { return audio.size() / kChannels; }
  };

  MediaDecoder();
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Opens a local file (never a network address). Throws VelkinError: file not found, or bad
  // file format when it holds neither sound nor pictures FFmpeg can decode.
  void Open(const std::filesystem::path& path, bool decode_video = true);
  void Close();
  bool IsOpen() const;

  double Duration() const;  // seconds; 0 when the file does not say
  bool HasAudio() const;
  bool HasVideo() const;
  int VideoWidth() const;
  int VideoHeight() const;
  double FrameRate() const;  // frames per second of the video, 25 when unknown

  // Goes to clock frame `frame`: the next audio chunk starts there exactly, and the next video
  // frames start with the one showing at that time.
  void Seek(int64_t frame);

  // Decodes the next chunk in file order; kEnd once everything was delivered. Throws VelkinError
  // when the data turns out to be undecodable.
  Chunk Next();

  // The picture showing at `seconds` (the last frame starting at or before it). Leaves the read
  // position undefined: Seek before the next Next. Null when the file has no video.
  std::shared_ptr<VideoFrame> FrameAt(double seconds);

  // Width and height of a picture or a video file. Throws VelkinError.
  static void PixelSize(const std::filesystem::path& path, int* width, int* height);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velkin::media
