#include "audio_analysis/mod_read_wav.h"

#include <string>

#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/wav_file.h"

namespace VelkinAudio3::modReadWAV {

std::vector<int16_t> ReadWav(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = velkin::riff::ReadWholeFile(path);
  const velkin::riff::WavLayout layout =
      velkin::riff::ParseWav(bytes, [](const velkin::riff::WavFormat& f) {
        if (f.channels != 2 || f.bits_per_sample != 16 || f.samples_per_sec != 44100) {
          throw velkin::VelkinError(velkin::err::kBadFileFormat, "ReadWav",
                                    std::string(kFormatText));
        }
      });
  const size_t n = layout.data_size / 2;
  if (n == 0) {
    throw velkin::VelkinError(velkin::err::kBadFileFormat, "ReadWav",
                              std::string(velkin::riff::kNoDataText));
  }
  std::vector<int16_t> samples(n);
  const uint8_t* p = bytes.data() + layout.data_offset;
  for (size_t i = 0; i < n; ++i) samples[i] = velkin::le::GetI16(p + 2 * i);
  return samples;
}

}  // namespace VelkinAudio3::modReadWAV
