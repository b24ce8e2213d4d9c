#include "importers/ostrel/gzip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/base/velkin_error.h"

namespace OstrelIntake {
namespace {

constexpr char kSource[] = "OstrelIntake";
constexpr size_t kChunk = 64 * 1024;

bool StartsMember(std::span<const uint8_t> bytes, size_t pos) {
  return bytes.size() - pos >= 2 && bytes[pos] == 0x1f && bytes[pos + 1] == 0x8b;
}

[[noreturn]] void Fail(const std::string& what) {
  throw velkin::VelkinError(velkin::err::kBadFileFormat, kSource, what);
}

struct StreamCloser {
  void operator()(z_stream* zs) const {
    inflateEnd(zs);
    delete zs;
  }
};

}  // namespace

std::optional<std::string> InflateGzip(std::span<const uint8_t> bytes,
                                       const InflateLimits& limits) {
  if (!StartsMember(bytes, 0)) return std::nullopt;

  std::unique_ptr<z_stream, StreamCloser> zs(new z_stream{});
  // 16 + MAX_WBITS: gzip wrapper only. zlib's transparent mode (gzread) would pass plain text.
  if (inflateInit2(zs.get(), 16 + MAX_WBITS) != Z_OK) {
    zs.reset();
    throw velkin::VelkinError(velkin::err::kOutOfMemory, kSource, "The expander could not start");
  }

  std::string out;
  size_t used = 0;  // bytes of `out` holding expanded text; the rest is room for the next chunk
  size_t pos = 0;   // start of the member being read
  while (pos < bytes.size() && StartsMember(bytes, pos)) {
    if (inflateReset(zs.get()) != Z_OK) Fail("The archive could not be expanded");
    size_t consumed = 0;  // of this member
    for (;;) {
      // Room for one more byte than the cap allows, so that passing the cap is seen.
      const size_t room = std::min(kChunk, limits.max_output + 1 - used);
      if (out.size() < used + room)
        out.resize(std::max(used + room, std::min(out.size() * 2, limits.max_output + 1)));
      const size_t left = bytes.size() - pos - consumed;
      zs->next_in = const_cast<Bytef*>(bytes.data() + pos + consumed);
      zs->avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
      zs->next_out = reinterpret_cast<Bytef*>(out.data() + used);
      zs->avail_out = static_cast<uInt>(room);
      const uInt offered = zs->avail_in;
      const int rc = inflate(zs.get(), Z_NO_FLUSH);
      consumed += offered - zs->avail_in;
      const size_t produced = room - zs->avail_out;
      used += produced;

      if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
        Fail("The archive is corrupt (" + std::string(zs->msg ? zs->msg : "bad data") + ")");
      }
      if (rc == Z_MEM_ERROR) {
        throw velkin::VelkinError(velkin::err::kOutOfMemory, kSource, "Out of memory expanding");
      }
      if (used > limits.max_output) {
        Fail("The archive expands to more than " + std::to_string(limits.max_output >> 20) + " MB");
      }
      const size_t read_so_far = pos + consumed;
      if (used > limits.ratio_floor && used / std::max<size_t>(read_so_far, 1) > limits.max_ratio) {
        Fail("The archive expands far more than a show can (a compression bomb)");
      }
      if (rc == Z_STREAM_END) break;
      // Output room running out is the only good reason to stop short; otherwise the input
      // ended in the middle of the member.
      if (produced == 0) Fail("The archive is truncated");
    }
    pos += consumed;
  }
  out.resize(used);
  return out;
}

}  // namespace OstrelIntake
