/*
 * Reads a spectrogram cache back in parts and rewrites it with rendered pages added. FfcReader
 * opens the file once, takes its size and decodes the header; the table and page reads then turn
 * the header's 1-based positions into offsets, cut by Clip to that size, and fetch the bytes
 * through ReadAt. FfcFile::Read chains these steps into one FfcContents. AppendPages works on a
 * whole copy in memory and replaces the file as its last step, so a refused call leaves the file
 * as it was.
 */
#include "audio_analysis/ffc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/riff/wav_file.h"

namespace VelkinAudio3 {
namespace {

// Sizes the band table read; the header's own band_count is not consulted.
constexpr int kBandCount = 85;

// The byte range [offset of 1-based `pos`, + want) cut to the file; empty when outside it.
struct Range {
  int64_t begin = 0;
  int64_t length = 0;
};
// `pos` and `want` derive from header fields, so zero or negative values can occur and give an
// empty range. Position 1789 with 860 bytes wanted and a limit of 2000 gives offset 1788 and
// length 212.
Range Clip(int64_t pos, int64_t want, int64_t limit) {
  const int64_t begin = pos - 1;
  if (pos < 1 || want <= 0 || begin >= limit) return {};
  return {begin, std::min(want, limit - begin)};
}

[[noreturn]] void BadFile(const std::string& why) {
  throw velkin::VelkinError(velkin::err::kBadFileFormat, "FfcFile", why);
}

}  // namespace

FfcReader::FfcReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    // Copied first, because building the message may change errno.
    const int e = errno;
    throw velkin::VelkinError(
        e == ENOENT ? velkin::err::kFileNotFound : velkin::err::kPathFileAccess, "FfcFile",
        (e == ENOENT ? "File not found: " : "Cannot read file: ") + path.string() + ": " +
            std::strerror(e));
  }
  struct stat st {};
  // A directory can be opened read-only too, so a successful open does not prove this is a regular
  // file.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw velkin::VelkinError(velkin::err::kPathFileAccess, "FfcFile",
                              "Not a readable file: " + path.string());
  }
  size_ = static_cast<int64_t>(st.st_size);
  std::vector<uint8_t> head(
      std::min<size_t>(static_cast<size_t>(size_), ffc::kExtendedHeaderBytes));
  head.resize(static_cast<size_t>(ReadAt(0, static_cast<int64_t>(head.size()), head.data())));
  // The destructor does not run when a constructor throws, so the descriptor is closed here before
  // the error goes on.
  try {
    header_ = FfcHeader::Decode(head);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

FfcReader::~FfcReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Bytes actually read: fewer than asked when the file ends early (or shrank since it was opened).
int64_t FfcReader::ReadAt(int64_t offset, int64_t length, uint8_t* out) const {
  int64_t done = 0;
  while (done < length) {
    // pread takes the offset as an argument and leaves the file position alone, so the reading
    // methods do not depend on the order of calls. It may return less than asked, hence the loop.
    const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(length - done),
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw velkin::VelkinError(velkin::err::kPathFileAccess, "FfcFile",
                                "Read failed " + path_.string() + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

FfcContents FfcReader::ReadTables() const {
  FfcContents c;
  c.header = header_;
  const FfcHeader& h = header_;

  // Rows stop where the waveform starts, even if frame_count claims more. The cut is by bytes, so
  // the last row may be incomplete.
  const int64_t row_limit = std::min<int64_t>(size_, int64_t{h.waveform_pos} - 1);
  const Range rows =
      Clip(h.spectrogram_pos, (int64_t{h.frame_count} + 1) * ffc::kRowBytes, row_limit);
  c.rows.resize(static_cast<size_t>(rows.length));
  c.rows.resize(static_cast<size_t>(ReadAt(rows.begin, rows.length, c.rows.data())));

  const Range wave = Clip(h.waveform_pos, (int64_t{h.waveform_ubound} + 1) * 2, size_);
  std::vector<uint8_t> bytes(static_cast<size_t>(wave.length));
  // Halving drops an odd last byte: 7 bytes read give 3 entries.
  c.waveform.resize(static_cast<size_t>(ReadAt(wave.begin, wave.length, bytes.data()) / 2));
  for (size_t e = 0; e < c.waveform.size(); ++e) {
    c.waveform[e] = velkin::le::GetI16(bytes.data() + 2 * e);
  }

  // 85 entries of 9 bytes are 765 bytes, which from position 1024 end just before the default
  // spectrogram position, 1789.
  const Range table = Clip(h.band_table_pos, int64_t{ffc::kBandEntryBytes} * kBandCount, size_);
  bytes.resize(static_cast<size_t>(table.length));
  const int64_t got = ReadAt(table.begin, table.length, bytes.data());
  // Takes whole entries only: 20 bytes give two, and the last 2 bytes are ignored.
  for (int64_t at = 0; at + ffc::kBandEntryBytes <= got; at += ffc::kBandEntryBytes) {
    const uint8_t* p = bytes.data() + at;
    c.bands.push_back({velkin::le::GetI16(p),
                       std::string(reinterpret_cast<const char*>(p + 4), ffc::kLabelBytes)});
  }
  return c;
}

bool FfcReader::HasPages() const {
  const FfcHeader& h = header_;
  if (h.page_pos == 0 || h.page_count <= 0 || h.page_bytes <= 0) return false;
  const int64_t total = int64_t{h.page_count} * h.page_bytes;
  // Clip shortens a range that runs past the file, so an equal length means that every page byte
  // lies inside it.
  return Clip(h.page_pos, total, size_).length == total;
}

bool FfcReader::ReadPages(int32_t first, int32_t count, uint8_t* out) const {
  const FfcHeader& h = header_;
  // The last page number is computed in 64 bits because first + count may not fit in 32. A count
  // of 0 passes and reads nothing.
  if (!HasPages() || first < 1 || count < 0 || int64_t{first} + count - 1 > h.page_count) {
    return false;
  }
  const int64_t length = int64_t{count} * h.page_bytes;
  // With page_pos 5001 and 4000-byte pages, page 3 starts at offset 5000 + 2 * 4000 = 13000.
  return ReadAt(int64_t{h.page_pos} - 1 + int64_t{first - 1} * h.page_bytes, length, out) == length;
}

FfcContents FfcFile::Read(const std::filesystem::path& path) {
  const FfcReader file(path);
  FfcContents c = file.ReadTables();
  if (file.HasPages()) {
    const FfcHeader& h = file.header();
    c.pages.resize(static_cast<size_t>(int64_t{h.page_count} * h.page_bytes));
    // HasPages relied on the size taken at opening; a short read now means the file shrank, and
    // the partial pages are dropped.
    if (!file.ReadPages(1, h.page_count, c.pages.data())) c.pages.clear();
  }
  return c;
}

bool FfcFile::PagesFit(const FfcHeader& h, int64_t pixel_bytes) {
  const int64_t page_pos = int64_t{h.waveform_pos} + 2 * (int64_t{h.waveform_ubound} + 1);
  // Subtracting from INT32_MAX keeps a huge pixel_bytes from overflowing a sum. The limit is the
  // same one AppendPages applies.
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
  // Cuts off whatever followed the waveform, so earlier pages are replaced rather than added to.
  bytes.resize(static_cast<size_t>(page_pos - 1));
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  h.page_pos = static_cast<int32_t>(page_pos);
  // A count of 0 with no pixels is accepted and leaves a cache for which HasPages is false.
  h.page_count = page_count;
  h.page_bytes = static_cast<int32_t>(page_bytes);
  h.page_width = width;
  h.page_height = height;
  const std::vector<uint8_t> head = h.Encode();
  // The check on page_pos above ensures that at least kExtendedHeaderBytes bytes are here to
  // overwrite.
  std::copy(head.begin(), head.end(), bytes.begin());
  velkin::app::WriteFileAtomic(path, bytes);
}

}  // namespace VelkinAudio3
