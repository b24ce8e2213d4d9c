#pragma once

// Writes a plain PCM WAV (44-byte header, 44.1 kHz, 16-bit, stereo) to a temporary file beside
// the target and renames it over the target only when finished, so a failed or cancelled
// conversion never leaves a half-written file under the target's name.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace velkin::media {

class WavFileWriter {
 public:
  explicit WavFileWriter(const std::filesystem::path& target);  // throws VelkinError
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  void Write(const int16_t* interleaved, size_t frames);
  void WriteSilence(size_t frames);
  int64_t FramesWritten() const { return frames_; }
  // Completes the header and puts the file in place. Throws VelkinError.
  void Finish();
  // Removes the temporary file (also done by the destructor when not finished).
  void Abort();

 private:
  void Put(const uint8_t* bytes, size_t size);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  int64_t frames_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace velkin::media
