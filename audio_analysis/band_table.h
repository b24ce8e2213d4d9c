#pragma once

// The 85 bands of the spectrogram: 12 bass bands named by their frequency, then the notes E3 to
// E9 (a lower-case letter is the sharp). Bin b stands for b * 22050 / 2048 Hz.

#include <array>
#include <cstdint>
#include <string_view>

namespace VelkinAudio3 {

struct Band {
  int16_t bin;
  std::string_view label;  // at most 5 characters
};

inline constexpr int kBandCount = 85;

const std::array<Band, kBandCount>& BandTable();

}  // namespace VelkinAudio3
