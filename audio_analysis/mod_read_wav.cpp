#include "audio_analysis/mod_read_wav.h"

#include <bit>
#include <cstring>
#include <string>

#include "platform/app/file_io.h"
#include "platform/base/large_block.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/wav_file.h"

namespace VelkinAudio3::modReadWAV {
namespace {
// Tens of milliseconds of reading from the page cache: a song given up stops that soon.
constexpr size_t kReadStep = size_t{4} << 20;
}  // namespace

WavSamples ReadWav(const std::filesystem::path& path,
                   const std::function<void(int16_t percent)>& progress) {
  WavSamples out;
  // Held as 16-bit values from the start, so the data chunk is read as the values it holds.
  const size_t size = velkin::app::ReadFileInSteps(
      path,
      [&out](size_t bytes) {
        const size_t count = bytes / 2 + 1;
        out.held.reset(new int16_t[count]);
        velkin::memory::AdviseLargeBuffer(out.held.get(), count * 2);
        return reinterpret_cast<uint8_t*>(out.held.get());
      },
      kReadStep,
      [&progress](size_t done, size_t total) {
        if (progress && done > 0) progress(static_cast<int16_t>(done * 100 / total));
      });
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out.held.get());
  const velkin::riff::WavLayout layout = velkin::riff::ParseWav(
      {bytes, size}, [](const velkin::riff::WavFormat& f) {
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
  // Chunks start on even offsets, so the data is aligned for 16-bit values; a file that breaks
  // the rule has its data moved down a byte.
  size_t first = layout.data_offset;
  if (first % 2 != 0) {
    std::memmove(bytes + first - 1, bytes + first, 2 * n);
    --first;
  }
  int16_t* values = out.held.get() + first / 2;
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < n; ++i) {
      values[i] = velkin::le::GetI16(reinterpret_cast<const uint8_t*>(values + i));
    }
  }
  out.values = {values, n};
  return out;
}

}  // namespace VelkinAudio3::modReadWAV
