#include "audio_analysis/ffc_file.h"

#include <algorithm>

#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/wav_file.h"

namespace VelkinAudio3 {
namespace {

constexpr int kBandCount = 85;

// The byte range [offset of 1-based `pos`, + want) cut to the file; empty when outside it.
struct Range {
  int64_t begin = 0;
  int64_t length = 0;
};
Range Clip(int64_t pos, int64_t want, int64_t limit) {
  const int64_t begin = pos - 1;
  if (pos < 1 || want <= 0 || begin >= limit) return {};
  return {begin, std::min(want, limit - begin)};
}

[[noreturn]] void BadFile(const std::string& why) {
  throw velkin::VelkinError(velkin::err::kBadFileFormat, "FfcFile", why);
}

}  // namespace

FfcContents FfcFile::Read(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = velkin::riff::ReadWholeFile(path);
  const auto size = static_cast<int64_t>(bytes.size());
  FfcContents c;
  c.header = FfcHeader::Decode(bytes);
  const FfcHeader& h = c.header;

  const int64_t row_limit = std::min<int64_t>(size, int64_t{h.waveform_pos} - 1);
  const Range rows =
      Clip(h.spectrogram_pos, (int64_t{h.frame_count} + 1) * ffc::kRowBytes, row_limit);
  c.rows.assign(bytes.begin() + rows.begin, bytes.begin() + rows.begin + rows.length);

  const Range wave = Clip(h.waveform_pos, (int64_t{h.waveform_ubound} + 1) * 2, size);
  c.waveform.resize(static_cast<size_t>(wave.length / 2));
  for (size_t e = 0; e < c.waveform.size(); ++e) {
    c.waveform[e] = velkin::le::GetI16(bytes.data() + wave.begin + 2 * e);
  }

  for (int i = 0; i < kBandCount; ++i) {
    const Range entry = Clip(int64_t{h.band_table_pos} + int64_t{ffc::kBandEntryBytes} * i,
                             ffc::kBandEntryBytes, size);
    if (entry.length < ffc::kBandEntryBytes) break;
    const uint8_t* p = bytes.data() + entry.begin;
    c.bands.push_back({velkin::le::GetI16(p),
                       std::string(reinterpret_cast<const char*>(p + 4), ffc::kLabelBytes)});
  }

  if (h.page_pos != 0 && h.page_count > 0 && h.page_bytes > 0) {
    const int64_t total = int64_t{h.page_count} * h.page_bytes;
    const Range pages = Clip(h.page_pos, total, size);
    // Partial pages are worth nothing: the view renders them again.
    if (pages.length == total) {
      c.pages.assign(bytes.begin() + pages.begin, bytes.begin() + pages.begin + pages.length);
    }
  }
  return c;
}

bool FfcFile::PagesFit(const FfcHeader& h, int64_t pixel_bytes) {
  const int64_t page_pos = int64_t{h.waveform_pos} + 2 * (int64_t{h.waveform_ubound} + 1);
  return pixel_bytes >= 0 && page_pos >= 1 && pixel_bytes <= INT32_MAX - page_pos;
}

void FfcFile::AppendPages(const std::filesystem::path& path, int32_t page_count, int32_t width,
                          int32_t height, std::span<const uint8_t> pixels) {
  if (page_count < 0 || width <= 0 || height <= 0) BadFile("Invalid page size");
  const int64_t page_bytes = int64_t{width} * height * 4;
  if (page_bytes > INT32_MAX || page_bytes * page_count != static_cast<int64_t>(pixels.size())) {
    BadFile("The page pixels do not match the page count and size");
  }
  std::vector<uint8_t> bytes = velkin::riff::ReadWholeFile(path);
  FfcHeader h = FfcHeader::Decode(bytes);
  const int64_t page_pos = int64_t{h.waveform_pos} + 2 * (int64_t{h.waveform_ubound} + 1);
  // Pages go straight after the waveform; a header pointing past the end of the file (or before
  // its own end) is damaged, and writing there would invent or destroy data.
  if (page_pos - 1 < static_cast<int64_t>(ffc::kExtendedHeaderBytes) ||
      page_pos - 1 > static_cast<int64_t>(bytes.size()) ||
      page_pos + static_cast<int64_t>(pixels.size()) > INT32_MAX) {
    BadFile("The spectrogram cache file is damaged: " + path.string());
  }
  bytes.resize(static_cast<size_t>(page_pos - 1));
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  h.page_pos = static_cast<int32_t>(page_pos);
  h.page_count = page_count;
  h.page_bytes = static_cast<int32_t>(page_bytes);
  h.page_width = width;
  h.page_height = height;
  const std::vector<uint8_t> head = h.Encode();
  std::copy(head.begin(), head.end(), bytes.begin());
  velkin::app::WriteFileAtomic(path, bytes);
}

}  // namespace VelkinAudio3
