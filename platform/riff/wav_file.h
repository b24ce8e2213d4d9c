#pragma once

// The layout of a RIFF/WAVE file: its format block and where its sample data lies. Errors carry
// the texts the user sees when a song cannot be used.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace velkin::riff {

inline constexpr std::string_view kNotWavText = "The selected file is not a WAV file";
inline constexpr std::string_view kNoFormatText =
    "Could not find WAV format data... the WAV file may be corrupted";
inline constexpr std::string_view kNoDataText =
    "Could not find WAV sample data... the WAV file may be corrupted";

// The first fields of WAVEFORMATEX. The format tag is reported, never judged, so an
// extensible-format file with the right values passes.
struct WavFormat {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
};

struct WavLayout {
  WavFormat format;
  uint64_t data_offset = 0;  // offset of the first sample byte
  uint32_t data_size = 0;    // bytes of sample data, all inside the file
};

// Parses a whole WAV file held in memory. Throws VelkinError (bad file format) with kNotWavText
// when it is not RIFF/WAVE, kNoFormatText when no complete "fmt " chunk of at least 16 bytes is
// found, kNoDataText when no complete "data" chunk follows it (a truncated file or a chunk length
// past the end of the file gives the same texts). `check_format` runs between the two steps, so a
// caller's own format error comes before a missing data chunk, as the user has always seen it.
WavLayout ParseWav(std::span<const uint8_t> bytes,
                   const std::function<void(const WavFormat&)>& check_format = {});

// Reads a whole file with one read. Throws VelkinError (file not found / path access).
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

}  // namespace velkin::riff
