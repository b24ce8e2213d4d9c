/*
 * Makes 16-bit stereo songs in memory, writes them as WAV files, and reads back what tests
 * compare: whole files, cache rows and folder listings.
 */
#include "tests/audio_analysis/wav_fixture.h"

#include <algorithm>
#include <cmath>

#include "platform/riff/wav_file.h"
#include "tests/platform/riff/wav_builder.h"

namespace velkin::test {

std::vector<int16_t> Silence(size_t pairs) { return std::vector<int16_t>(pairs * 2, 0); }

std::vector<int16_t> Sine(double hz, double dbfs, size_t pairs) {
  const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
  std::vector<int16_t> v(pairs * 2);
  for (size_t t = 0; t < pairs; ++t) {
    const double x = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(t) / 44100.0);
    // Both channels get the same rounded value. A dbfs above 0 would pass 32767 at the peaks and
    // not fit in int16_t.
    v[2 * t] = v[2 * t + 1] = static_cast<int16_t>(std::nearbyint(x));
  }
  return v;
}

std::filesystem::path WriteSong(const std::filesystem::path& dir, const std::string& name,
                                const std::vector<int16_t>& values) {
  const auto path = dir / name;
  WriteBytes(path, MakeWav(values));
  return path;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  return riff::ReadWholeFile(path);
}

std::vector<uint8_t> Row(const std::vector<uint8_t>& ffc, size_t f) {
  // Rows start at byte 1788, so row 2 covers bytes 1960 to 2045. Nothing checks the size: the file
  // must hold the whole row.
  const size_t at = 1788 + 86 * f;
  return std::vector<uint8_t>(ffc.begin() + static_cast<long>(at),
                              ffc.begin() + static_cast<long>(at + 86));
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator gives no fixed order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velkin::test
