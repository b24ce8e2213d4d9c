#pragma once

// Reading a spectrogram cache back and appending the view's rendered pages. The file comes from
// disk and may be damaged or hostile: every position and size is checked against the file, so a
// bad field shortens what is read and never reads past the end or allocates beyond its size.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio_analysis/ffc_header.h"

namespace VelkinAudio3 {

struct FfcBandEntry {
  int16_t bin = 0;
  std::string label;  // the 5 stored bytes, space padding included
};

struct FfcContents {
  FfcHeader header;
  std::vector<FfcBandEntry> bands;  // at most 85, as many as the file holds
  std::vector<uint8_t> rows;        // up to (FrameCount + 1) * 86 bytes, never past WaveformPos
  std::vector<int16_t> waveform;    // up to WaveformUbound + 1 entries
  std::vector<uint8_t> pages;       // PageCount * PageBytes bytes; empty when none or damaged
};

// A cache file held open: the header and tables are read at once, the pages as the caller
// stores them, straight into its buffers and all from the one open file, so a file replaced
// meanwhile is never mixed with its successor. Pages are tens of megabytes; the rest is small.
class FfcReader {
 public:
  // Throws VelkinError when the file cannot be read or is shorter than its header.
  explicit FfcReader(const std::filesystem::path& path);
  ~FfcReader();
  FfcReader(const FfcReader&) = delete;
  FfcReader& operator=(const FfcReader&) = delete;

  const FfcHeader& header() const { return header_; }
  // Everything but the pages, each part cut to what the file holds.
  FfcContents ReadTables() const;
  // True when the file holds every page of the header whole: partial pages are worth nothing.
  bool HasPages() const;
  // Pages first .. first + count - 1 (from 1) into `out`, count * page_bytes bytes. False, with
  // `out` undefined, when they are not all there (the file shrank since it was opened).
  bool ReadPages(int32_t first, int32_t count, uint8_t* out) const;

 private:
  int64_t ReadAt(int64_t offset, int64_t length, uint8_t* out) const;

  std::filesystem::path path_;
  int fd_ = -1;
  int64_t size_ = 0;
  FfcHeader header_;
};

class FfcFile {
 public:
  // Throws VelkinError when the file cannot be read or is shorter than its header.
  static FfcContents Read(const std::filesystem::path& path);

  // Stores rendered pages after the waveform (at WaveformPos + 2 * (WaveformUbound + 1)) and
  // records them in the header; every other header field stays as it was. The file is replaced
  // through a temporary file. `pixels` holds page_count pages of width * height * 4 bytes.
  static void AppendPages(const std::filesystem::path& path, int32_t page_count, int32_t width,
                          int32_t height, std::span<const uint8_t> pixels);
  // True when `pixel_bytes` of pages after the waveform keep the file within the 2 GB its
  // 32-bit positions can address; AppendPages refuses more.
  static bool PagesFit(const FfcHeader& header, int64_t pixel_bytes);
};

}  // namespace VelkinAudio3
