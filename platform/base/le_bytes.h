/*
 * Offers two layers for binary fields: free functions that put or get a number at a bare pointer
 * without a bounds check, and the Writer and Reader classes, which add a growing buffer and a
 * checked position on top. Signed integers pass through the unsigned type of the same width.
 * Integers are taken apart and joined by shifts, so the result does not depend on the byte order
 * of the machine or on the alignment of the pointer.
 */
#pragma once

// Little-endian fixed-layout fields, read and written one by one (never by casting a struct).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkin::le {

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  // Widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24 as an int
  // would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
inline uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
double GetF64(const uint8_t* p);
void PutF64(uint8_t* p, double v);
float GetF32(const uint8_t* p);
void PutF32(uint8_t* p, float v);

// Appends fields to a growing byte buffer.
class Writer {
 public:
  void U8(uint8_t v) { buf_.push_back(v); }
  void U16(uint16_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void F64(double v);
  void Bytes(std::span<const uint8_t> bytes);
  void Bytes(std::string_view bytes);
  void Zeros(size_t count) { buf_.insert(buf_.end(), count, 0); }

  size_t size() const { return buf_.size(); }
  // Lets a caller patch a field already written. Later appends may move the buffer, so keep
  // offsets rather than pointers into it.
  std::vector<uint8_t>& data() { return buf_; }
  const std::vector<uint8_t>& data() const { return buf_; }
  // Moves the buffer out without a copy and leaves the writer empty.
  std::vector<uint8_t> Take() { return std::move(buf_); }

 private:
  std::vector<uint8_t> buf_;
};

// Reads fields from a byte span; every read is checked against what is left and throws
// VelkinError (bad file format) instead of reading past the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes, std::string source = "Reader")
      : bytes_(bytes), source_(std::move(source)) {}

  uint8_t U8();
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  float F32();
  double F64();
  std::span<const uint8_t> Bytes(size_t count);
  // Goes through Bytes for its check, so skipping past the end throws too.
  void Skip(size_t count) { Bytes(count); }
  void Seek(size_t pos);

  size_t pos() const { return pos_; }
  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }

 private:
  void Need(size_t count) const;

  std::span<const uint8_t> bytes_;
  std::string source_;
  // Never exceeds bytes_.size(); Need and remaining subtract it and would wrap otherwise.
  size_t pos_ = 0;
};

}  // namespace velkin::le
