#pragma once

// Walks the chunks of a RIFF file held in memory. A chunk is only ever reported when its whole
// body lies inside both the file and the RIFF container, so callers can read it unchecked.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkin::riff {

struct Chunk {
  std::string id;       // four characters, e.g. "fmt "
  uint64_t header = 0;  // offset of the chunk's 8-byte header
  uint64_t offset = 0;  // offset of the chunk's first data byte
  uint32_t size = 0;    // data size as declared (and verified to fit)
};

class RiffReader {
 public:
  explicit RiffReader(std::span<const uint8_t> bytes);

  // True when the file starts with "RIFF", a size and a form type.
  bool IsRiff() const { return is_riff_; }
  // The four-character form type ("WAVE"); empty when not RIFF.
  const std::string& form_type() const { return form_type_; }

  // Offset of the first sub-chunk.
  static constexpr uint64_t kFirstChunk = 12;
  // End of the chunk list: the declared RIFF size, cut at the end of the file (writers that stream
  // often leave the container size wrong, and the sub-chunks are checked on their own).
  uint64_t body_end() const { return body_end_; }

  // The first chunk named `id` at or after the chunk starting at `from`. Odd-sized chunks are
  // followed by a pad byte. Returns nothing when the walk reaches the end or meets a chunk whose
  // declared length runs past the end.
  std::optional<Chunk> Find(std::string_view id, uint64_t from = kFirstChunk) const;

  // Offset of the chunk that follows `chunk`.
  static uint64_t Next(const Chunk& chunk) { return chunk.offset + chunk.size + (chunk.size & 1u); }

  std::span<const uint8_t> Data(const Chunk& chunk) const {
    return bytes_.subspan(static_cast<size_t>(chunk.offset), chunk.size);
  }

 private:
  std::span<const uint8_t> bytes_;
  bool is_riff_ = false;
  std::string form_type_;
  uint64_t body_end_ = 0;
};

}  // namespace velkin::riff
