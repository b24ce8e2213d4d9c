#pragma once

// The header of the spectrogram cache (".ffc"). Positions stored in the file are 1-based byte
// positions; all fields are little-endian.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VelkinAudio3 {

namespace ffc {
inline constexpr double kVersion = 0.3;
inline constexpr int32_t kBandTablePos = 1024;
inline constexpr int32_t kSpectrogramPos = 1789;
inline constexpr int32_t kFrameStep = 441;
inline constexpr int32_t kWaveformStep = 88;
inline constexpr int32_t kRowBytes = 86;       // 85 band levels and the beat level
inline constexpr int32_t kBandEntryBytes = 9;  // i16 bin, 2 unused bytes, 5-byte label
inline constexpr int32_t kLabelBytes = 5;
inline constexpr size_t kBannerBytes = 256;
inline constexpr size_t kBannerOffset = 40;
inline constexpr size_t kPageFieldsOffset = 296;
// The header as the view rewrites it; the page size follows in the unused bytes after it so that
// pages rendered for another strip size can be recognised.
inline constexpr size_t kHeaderBytes = 308;
inline constexpr size_t kExtendedHeaderBytes = 316;
}  // namespace ffc

struct FfcHeader {
  double version = ffc::kVersion;
  int32_t band_table_pos = ffc::kBandTablePos;
  int32_t band_count = 85;
  int32_t spectrogram_pos = ffc::kSpectrogramPos;
  int32_t frame_count = 0;  // index of the last row, not a count
  int32_t frame_step = ffc::kFrameStep;
  int32_t waveform_pos = 0;
  int32_t waveform_ubound = 0;  // index of the last waveform entry
  int32_t waveform_step = ffc::kWaveformStep;
  std::string banner;  // kBannerBytes single-byte characters
  int32_t page_pos = 0;
  int32_t page_count = 0;
  int32_t page_bytes = 0;
  int32_t page_width = 0;  // 0 = not recorded (files cached before the size was kept)
  int32_t page_height = 0;

  // The header for `sample_count` 16-bit values of interleaved stereo data.
  static FfcHeader ForSamples(int64_t sample_count, std::string banner);

  // kExtendedHeaderBytes bytes.
  std::vector<uint8_t> Encode() const;
  // Needs at least kHeaderBytes; the page size is read when the bytes reach that far.
  static FfcHeader Decode(std::span<const uint8_t> bytes);
};

// "±±±± ... on <date time> ±±±±" in single-byte text ("±" is 0xB1), space-padded to 256 bytes.
// `date_time` is UTF-8 and is converted to Windows-1252.
std::string MakeBanner(std::string_view date_time);

}  // namespace VelkinAudio3
