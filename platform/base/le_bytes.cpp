/*
 * Turns fixed-width numbers into little-endian bytes and back. Writer's methods build a number in
 * a small local array and append it to the buffer; Reader's methods call Need first, decode at
 * pos_ and only then move on, so a read that throws leaves the position where it was.
 * Floating-point values travel as the integer with the same bits.
 */
#include "platform/base/le_bytes.h"

#include <cstring>

#include "platform/base/velkin_error.h"

namespace velkin::le {

double GetF64(const uint8_t* p) {
  const uint64_t bits = GetU64(p);
  double v;
  // memcpy keeps the bit pattern without breaking the aliasing rules, as a pointer cast would. 1.0
  // has the bits 0x3FF0000000000000, so its bytes end in F0 3F.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
void PutF64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof v);
  PutU64(p, bits);
}
float GetF32(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
void PutF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof v);
  PutU32(p, bits);
}

void Writer::U16(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  buf_.insert(buf_.end(), b, b + 2);
}
void Writer::U32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  buf_.insert(buf_.end(), b, b + 4);
}
void Writer::U64(uint64_t v) {
  uint8_t b[8];
  PutU64(b, v);
  buf_.insert(buf_.end(), b, b + 8);
}
void Writer::F32(float v) {
  uint8_t b[4];
  PutF32(b, v);
  buf_.insert(buf_.end(), b, b + 4);
}
void Writer::F64(double v) {
  uint8_t b[8];
  PutF64(b, v);
  buf_.insert(buf_.end(), b, b + 8);
}
void Writer::Bytes(std::span<const uint8_t> bytes) {
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}
void Writer::Bytes(std::string_view bytes) {
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

void Reader::Need(size_t count) const {
  // Compares with what is left, since pos_ + count could wrap for a huge count.
  if (count > bytes_.size() - pos_) {
    throw VelkinError(err::kBadFileFormat, source_,
                      "Unexpected end of data at byte " + std::to_string(pos_) + " (needed " +
                          std::to_string(count) + ", " + std::to_string(bytes_.size() - pos_) +
                          " left)");
  }
}
uint8_t Reader::U8() {
  Need(1);
  return bytes_[pos_++];
}
uint16_t Reader::U16() {
  Need(2);
  const uint16_t v = GetU16(bytes_.data() + pos_);
  pos_ += 2;
  return v;
}
uint32_t Reader::U32() {
  Need(4);
  const uint32_t v = GetU32(bytes_.data() + pos_);
  pos_ += 4;
  return v;
}
uint64_t Reader::U64() {
  Need(8);
  const uint64_t v = GetU64(bytes_.data() + pos_);
  pos_ += 8;
  return v;
}
float Reader::F32() {
  Need(4);
  const float v = GetF32(bytes_.data() + pos_);
  pos_ += 4;
  return v;
}
double Reader::F64() {
  Need(8);
  const double v = GetF64(bytes_.data() + pos_);
  pos_ += 8;
  return v;
}
std::span<const uint8_t> Reader::Bytes(size_t count) {
  Need(count);
  // The result points into the reader's input without a copy, so it is valid only as long as that
  // memory is.
  auto s = bytes_.subspan(pos_, count);
  pos_ += count;
  return s;
}
void Reader::Seek(size_t pos) {
  // The end itself is allowed: AtEnd is then true and the next read of a field throws.
  if (pos > bytes_.size()) {
    throw VelkinError(err::kBadFileFormat, source_, "Seek past the end of data");
  }
  pos_ = pos;
}

}  // namespace velkin::le
