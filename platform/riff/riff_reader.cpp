/*
 * Checks the RIFF header once on construction, then walks the chunks by their declared sizes up to
 * the end fixed there. The reader only views the caller's bytes, so they must outlive it.
 */
#include "platform/riff/riff_reader.h"

#include <algorithm>

#include "platform/base/le_bytes.h"

namespace velkin::riff {
namespace {

std::string FourCC(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

}  // namespace

RiffReader::RiffReader(std::span<const uint8_t> bytes) : bytes_(bytes) {
  if (bytes_.size() < kFirstChunk || FourCC(bytes_.data()) != "RIFF") return;
  is_riff_ = true;
  form_type_ = FourCC(bytes_.data() + 8);
  // The declared size leaves out the first 8 bytes: 36 puts the end at 44.
  const uint64_t declared_end = 8 + static_cast<uint64_t>(le::GetU32(bytes_.data() + 4));
  body_end_ = std::min<uint64_t>(declared_end, bytes_.size());
}

std::optional<Chunk> RiffReader::Find(std::string_view id, uint64_t from) const {
  if (!is_riff_) return std::nullopt;
  uint64_t pos = std::max(from, kFirstChunk);
  while (pos + 8 <= body_end_) {
    Chunk chunk;
    chunk.id = FourCC(bytes_.data() + pos);
    chunk.header = pos;
    chunk.offset = pos + 8;
    chunk.size = le::GetU32(bytes_.data() + pos + 4);
    // The sum is 64-bit, so a size near 4 GiB cannot wrap round and pass.
    if (chunk.offset + chunk.size > body_end_) return std::nullopt;
    if (chunk.id == id) return chunk;
    pos = Next(chunk);
  }
  return std::nullopt;
}

}  // namespace velkin::riff
