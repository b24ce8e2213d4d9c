#pragma once

// The media converter of the media cache: any sound or video to a 44.1 kHz 16-bit stereo WAV,
// a video to an AVI the player renders (MJPEG pictures at the source size, PCM sound), and the
// pixel size of a picture. A failed or cancelled conversion throws and leaves no target file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace velkin::media {

// The error number of a cancelled conversion (the run time's "user interrupt").
inline constexpr int32_t kConversionCancelled = 18;

class MediaConverter {
 public:
  // Seconds done and in total; total is 0 when the source does not say its length.
  using Progress = std::function<void(double done, double total)>;

  // The media's length in seconds (0 when unknown). Throws VelkinError.
  static double Length(const std::filesystem::path& source);
  // The width and height in pixels of a picture or a video. Throws VelkinError.
  static void PixelSize(const std::filesystem::path& source, int* width, int* height);

  static void ToWav(const std::filesystem::path& source, const std::filesystem::path& target,
                    const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);
  static void ToAvi(const std::filesystem::path& source, const std::filesystem::path& target,
                    const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);
};

}  // namespace velkin::media
