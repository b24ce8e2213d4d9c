#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace VelkinAudio3::modReadWAV {

inline constexpr std::string_view kFormatText =
    "WAV file must be in stereo, 16-bit, 44.1kHz format.  Could not load WAV file.";

// The 16-bit values of a 44.1 kHz 16-bit stereo WAV file's data chunk, left and right
// interleaved. Throws VelkinError: file not found or unreadable; bad file format with the texts
// the user is shown (not a WAV file, no format data, wrong format, no sample data; an empty data
// chunk counts as no sample data).
std::vector<int16_t> ReadWav(const std::filesystem::path& path);

}  // namespace VelkinAudio3::modReadWAV
