#pragma once

// Songs made in the test: stereo 16-bit values (left, right interleaved), written as WAV files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velkin::test {

// `pairs` stereo pairs of silence.
std::vector<int16_t> Silence(size_t pairs);

// A sine of `hz` at `dbfs` (0 = full scale) on both channels, 44.1 kHz.
std::vector<int16_t> Sine(double hz, double dbfs, size_t pairs);

// Writes the values as a 44.1 kHz 16-bit stereo WAV file named `name` in `dir`.
std::filesystem::path WriteSong(const std::filesystem::path& dir, const std::string& name,
                                const std::vector<int16_t>& values);

// The bytes of a file.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path);

// The 86-byte row of frame f of an analysed cache.
std::vector<uint8_t> Row(const std::vector<uint8_t>& ffc, size_t f);

// Names of the files in `dir`.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

}  // namespace velkin::test
