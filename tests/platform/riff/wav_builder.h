/*
 * Assembles RIFF images in memory and derives WAV files from them. The format and sample helpers
 * make chunk bodies, which the RIFF builder wraps with ids, sizes and pad bytes. Sizes default to
 * the real ones and can be overridden singly, so a test can damage one field and keep the rest
 * consistent. Numbers are written low byte first by shifting, whatever the host's byte order.
 */
#pragma once

// Builds RIFF/WAVE files in memory for tests: well-formed ones and every kind of damage.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velkin::test {

struct ChunkSpec {
  ChunkSpec(std::string chunk_id, std::vector<uint8_t> chunk_body,
            std::optional<uint32_t> declared = {}, bool pad_odd = true)
      : id(std::move(chunk_id)),
        body(std::move(chunk_body)),
        declared_size(declared),
        pad(pad_odd) {}

  std::string id;
  std::vector<uint8_t> body;
  std::optional<uint32_t> declared_size;  // a lie about the body's length
  bool pad = true;                        // the pad byte after an odd body
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The form and ids are copied at their own length, so one that is not four characters shifts every
// later field.
inline std::vector<uint8_t> BuildRiff(const std::string& form, const std::vector<ChunkSpec>& chunks,
                                      std::optional<uint32_t> riff_size = {}) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  out.insert(out.end(), form.begin(), form.end());
  for (const auto& c : chunks) {
    out.insert(out.end(), c.id.begin(), c.id.end());
    PutLe(out, c.declared_size.value_or(static_cast<uint32_t>(c.body.size())), 4);
    out.insert(out.end(), c.body.begin(), c.body.end());
    // Padding follows the real body length, not the declared one, and is left out of the chunk's
    // own size.
    if (c.pad && c.body.size() % 2 == 1) out.push_back(0);
  }
  // The 8 bytes of "RIFF" and the size field do not count: a WAV with two samples has 48 bytes and
  // stores 40.
  const uint32_t size = riff_size.value_or(static_cast<uint32_t>(out.size() - 8));
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

inline std::vector<uint8_t> FmtBody(uint16_t channels, uint32_t rate, uint16_t bits,
                                    uint16_t tag = 1, size_t size = 16) {
  std::vector<uint8_t> b;
  PutLe(b, tag, 2);
  PutLe(b, channels, 2);
  PutLe(b, rate, 4);
  // Bytes per second: 44100 * 2 * 16 / 8 = 176400.
  PutLe(b, rate * channels * bits / 8, 4);
  PutLe(b, static_cast<uint32_t>(channels * bits / 8), 2);
  PutLe(b, bits, 2);
  // A size above 16 appends zeros; one below 16 cuts off the last fields.
  b.resize(size, 0);
  return b;
}

inline std::vector<uint8_t> PcmBody(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  for (int16_t s : samples) PutLe(b, static_cast<uint16_t>(s), 2);
  return b;
}

// A WAV of interleaved 16-bit values with the given format fields.
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, uint16_t channels = 2,
                                    uint32_t rate = 44100, uint16_t bits = 16) {
  return BuildRiff("WAVE", {{"fmt ", FmtBody(channels, rate, bits)}, {"data", PcmBody(samples)}});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velkin::test
