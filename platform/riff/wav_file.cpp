#include "platform/riff/wav_file.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/riff_reader.h"

namespace velkin::riff {
namespace {

constexpr const char* kSource = "ReadWav";
// The format block is read up to this size; larger blocks only carry extensions.
constexpr size_t kMaxFormatBytes = 50;
constexpr size_t kMinFormatBytes = 16;

[[noreturn]] void Fail(std::string_view text) {
  throw VelkinError(err::kBadFileFormat, kSource, std::string(text));
}

}  // namespace

WavLayout ParseWav(std::span<const uint8_t> bytes,
                   const std::function<void(const WavFormat&)>& check_format) {
  const RiffReader riff(bytes);
  if (!riff.IsRiff() || riff.form_type() != "WAVE") Fail(kNotWavText);

  const auto fmt = riff.Find("fmt ");
  if (!fmt || fmt->size < kMinFormatBytes) Fail(kNoFormatText);
  uint8_t block[kMaxFormatBytes] = {};
  const auto fmt_bytes = riff.Data(*fmt);
  std::copy_n(fmt_bytes.begin(), std::min(fmt_bytes.size(), kMaxFormatBytes), block);

  WavLayout layout;
  layout.format.format_tag = le::GetU16(block);
  layout.format.channels = le::GetU16(block + 2);
  layout.format.samples_per_sec = le::GetU32(block + 4);
  layout.format.avg_bytes_per_sec = le::GetU32(block + 8);
  layout.format.block_align = le::GetU16(block + 12);
  layout.format.bits_per_sample = le::GetU16(block + 14);

  if (check_format) check_format(layout.format);

  // Like the multimedia reader, the sample data is looked for after the format block.
  const auto data = riff.Find("data", RiffReader::Next(*fmt));
  if (!data) Fail(kNoDataText);
  layout.data_offset = data->offset;
  layout.data_size = data->size;
  return layout;
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  return app::ReadFileBytes(path);  // refuses folders and anything but a regular file
}

}  // namespace velkin::riff
