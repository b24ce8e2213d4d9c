// libFuzzer entry for the WAV reader: any bytes must give a layout inside the input or a
// VelkinError, never a crash or a read past the end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/riff_reader.h"
#include "platform/riff/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    const auto wav = velkin::riff::ParseWav(bytes);
    if (wav.data_offset + wav.data_size > size) __builtin_trap();
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < wav.data_size; i += 2) {
      sum += velkin::le::GetI16(data + wav.data_offset + i);
    }
    if (sum == 1) return 0;
  } catch (const velkin::VelkinError&) {
  }
  const velkin::riff::RiffReader riff(bytes);
  for (uint64_t pos = velkin::riff::RiffReader::kFirstChunk;;) {
    const auto chunk = riff.Find("LIST", pos);
    if (!chunk) break;
    if (riff.Data(*chunk).size() != chunk->size) __builtin_trap();
    pos = velkin::riff::RiffReader::Next(*chunk);
  }
  return 0;
}
