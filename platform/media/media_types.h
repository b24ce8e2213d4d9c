#pragma once

// Shared facts of the media engine: every decoded sound becomes 44.1 kHz 16-bit stereo, and the
// media position is counted in those frames.

#include <cstdint>
#include <vector>

namespace velkin::media {

inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;

// Graph states as the callers test them (2 = running).
enum class MediaState : int32_t { kStopped = 0, kPaused = 1, kRunning = 2 };

// One decoded picture: top-down rows of B, G, R, A bytes (width * 4 per row), and its time in
// seconds from the start of the media.
struct VideoFrame {
  int width = 0;
  int height = 0;
  double time = 0.0;
  std::vector<uint8_t> bgra;

  // The B, G, R bytes of pixel (x, y) as 0x00BBGGRR.
  uint32_t PixelBgr(int x, int y) const {
    const uint8_t* p = bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[0]) << 16);
  }
};

// Seconds and frames of the position clock.
inline int64_t SecondsToFrames(double seconds) {
  return static_cast<int64_t>(seconds * kSampleRate + (seconds >= 0 ? 0.5 : -0.5));
}
inline double FramesToSeconds(int64_t frames) { return static_cast<double>(frames) / kSampleRate; }

}  // namespace velkin::media
