/*
 * Builds gzip streams in memory with zlib for tests to expand. Text goes through one Deflater in a
 * single finishing Feed; long runs of zeros are put together from compressed one-megabyte pieces,
 * with checksum and length worked out separately. Deflater gathers output across Feed calls until
 * Take moves it out, while the zlib state carries on.
 */
#include "tests/importers/ostrel/gzip_fixture.h"

#include <zlib.h>

#include <stdexcept>

namespace ostrel_test {
namespace {

class Deflater {
 public:
  explicit Deflater(int level = 9) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs_, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("deflateInit2");
    }
  }
  ~Deflater() { deflateEnd(&zs_); }
  void Feed(const uint8_t* data, size_t size, int flush) {
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(size);
    uint8_t buffer[16384];
    int rc;
    // A full buffer may mean more output is waiting, so deflate runs again with the same flush;
    // finishing also needs Z_STREAM_END.
    do {
      zs_.next_out = buffer;
      zs_.avail_out = sizeof buffer;
      rc = deflate(&zs_, flush);
      out_.insert(out_.end(), buffer, buffer + (sizeof buffer - zs_.avail_out));
    } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  z_stream zs_{};
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> Gzip(std::string_view text) {
  Deflater d;
  d.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Z_FINISH);
  return d.Take();
}

std::vector<uint8_t> GzipZeros(size_t megabytes) {
  // After a full flush the compressor forgets its history and ends on a byte boundary, so every
  // megabyte after the first compresses to the same bytes: compress three, repeat the last one.
  const std::vector<uint8_t> mb(size_t{1} << 20, 0);
  Deflater d(9);
  d.Feed(mb.data(), mb.size(), Z_FULL_FLUSH);
  const std::vector<uint8_t> first = d.Take();
  d.Feed(mb.data(), mb.size(), Z_FULL_FLUSH);
  const std::vector<uint8_t> segment = d.Take();
  d.Feed(mb.data(), mb.size(), Z_FULL_FLUSH);
  if (d.Take() != segment) throw std::runtime_error("segments differ");
  d.Feed(mb.data(), 0, Z_FINISH);
  std::vector<uint8_t> last = d.Take();
  last.resize(last.size() - 8);  // trailer of the three megabytes really compressed

  std::vector<uint8_t> out = first;
  if (megabytes == 0) out.resize(10);  // the gzip header alone
  // Starts at 1 because first already holds the header and one megabyte.
  for (size_t i = 1; i < megabytes; ++i) out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), last.begin(), last.end());
  const uLong mb_crc = crc32(crc32(0, nullptr, 0), mb.data(), static_cast<uInt>(mb.size()));
  uLong crc = crc32(0, nullptr, 0);
  // Joins checksums without reading more zeros: 20 megabytes take 20 steps.
  for (size_t i = 0; i < megabytes; ++i) crc = crc32_combine(crc, mb_crc, mb.size());
  // The gzip length field is modulo 2^32, so 4096 megabytes would store 0.
  const uint32_t size = static_cast<uint32_t>(megabytes << 20);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  return out;
}

}  // namespace ostrel_test
