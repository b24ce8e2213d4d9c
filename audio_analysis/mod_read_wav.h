#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace VelkinAudio3::modReadWAV {

inline constexpr std::string_view kFormatText =
    "WAV file must be in stereo, 16-bit, 44.1kHz format.  Could not load WAV file.";

// A WAV file read whole, its values left where they were read: a song of half an hour is a
// quarter of a gigabyte, and a second copy of it costs seconds.
struct WavSamples {
  std::unique_ptr<int16_t[]> held;  // the whole file
  std::span<const int16_t> values;  // its data chunk, left and right interleaved
};

// The 16-bit values of a 44.1 kHz 16-bit stereo WAV file's data chunk. The file is read in steps,
// with `progress(percent)` called between steps: a throw from it gives the read up. Throws
// VelkinError: file not found or unreadable; bad file format with the texts the user is shown (not
// a WAV file, no format data, wrong format, no sample data; an empty data chunk counts as no
// sample data).
WavSamples ReadWav(const std::filesystem::path& path,
                   const std::function<void(int16_t percent)>& progress = {});

}  // namespace VelkinAudio3::modReadWAV
