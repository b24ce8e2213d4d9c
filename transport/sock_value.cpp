/*
 * Builds typed values and turns them into wire bytes and back. Numbers, in scalars and arrays
 * alike, live as little-endian bytes in raw_, while text has its own members, so the type code
 * decides which member counts. The As methods rebuild a number from those bytes, and ElementSize
 * sets its width when building, sending and receiving. EncodeForSend and DecodeReceived are the
 * two directions; they convert text between UTF-8 and Windows-1252 and pass numeric bytes through
 * without reordering.
 */
#include "transport/sock_value.h"

#include <algorithm>
#include <cstring>

#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"

namespace velkin::transport {
namespace {

// The lowest byte goes first and ElementSize cuts off the rest: Int16(-2) arrives as 0xFFFE and is
// stored as FE FF.
SockValue Scalar(int32_t type, uint64_t bits) {
  std::vector<uint8_t> raw(ElementSize(type));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(bits >> (8 * i));
  return SockValue::NumericArray(type, std::move(raw));
}

uint64_t Bits(const std::vector<uint8_t>& raw) {
  uint64_t v = 0;
  // Missing bytes count as zero and those past the eighth are ignored, so storage of any length
  // can be read.
  for (size_t i = 0; i < raw.size() && i < 8; ++i) v |= static_cast<uint64_t>(raw[i]) << (8 * i);
  return v;
}

std::string Ansi(std::span<const uint8_t> bytes) {
  return text::Cp1252ToUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Splits at the first kind of line end found (CR LF, LF, CR), else at NULs.
std::vector<std::string> SplitLines(const std::string& s) {
  std::string sep;
  // The order of this list decides, not the position in the text: "a\nb\r\nc" splits at CR LF into
  // "a\nb" and "c". Trying LF first would leave a CR at the end of CR LF lines.
  for (const char* cand : {"\r\n", "\n", "\r"}) {
    if (s.find(cand) != std::string::npos) {
      sep = cand;
      break;
    }
  }
  // The length is given because a plain "\0" literal would make an empty string, and an empty
  // separator would never move the loop below forward.
  if (sep.empty()) sep = std::string(1, '\0');
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    // The rest is added even when empty, so "a\r\n" gives "a" and "", and empty text gives one
    // empty part.
    if (at == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
}

}  // namespace

SockValue SockValue::Int16(int16_t v) { return Scalar(vt::kInt16, static_cast<uint16_t>(v)); }
SockValue SockValue::Int32(int32_t v) { return Scalar(vt::kInt32, static_cast<uint32_t>(v)); }
SockValue SockValue::Float(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  return Scalar(vt::kFloat, bits);
}
SockValue SockValue::Double(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  return Scalar(vt::kDouble, bits);
}
SockValue SockValue::Currency(int64_t v) { return Scalar(vt::kCurrency, static_cast<uint64_t>(v)); }
SockValue SockValue::Date(double days) {
  SockValue d = Double(days);
  d.type_ = vt::kDate;
  return d;
}
// True sets all 16 bits, the OLE Automation convention, so AsInt16 reads it as -1.
SockValue SockValue::Bool(bool v) { return Scalar(vt::kBool, v ? 0xFFFF : 0); }
SockValue SockValue::Byte(uint8_t v) { return Scalar(vt::kByte, v); }
SockValue SockValue::Text(std::string utf8) {
  SockValue s;
  s.type_ = vt::kText;
  s.text_ = std::move(utf8);
  return s;
}
SockValue SockValue::Bytes(std::vector<uint8_t> bytes) {
  SockValue s;
  s.type_ = vt::kByteArray;
  s.raw_ = std::move(bytes);
  return s;
}
SockValue SockValue::TextArray(std::vector<std::string> utf8) {
  SockValue s;
  s.type_ = vt::kTextArray;
  s.texts_ = std::move(utf8);
  return s;
}
SockValue SockValue::NumericArray(int32_t type, std::vector<uint8_t> raw) {
  SockValue s;
  s.type_ = type;
  s.raw_ = std::move(raw);
  return s;
}

int16_t SockValue::AsInt16() const { return static_cast<int16_t>(Bits(raw_)); }
int32_t SockValue::AsInt32() const { return static_cast<int32_t>(Bits(raw_)); }
double SockValue::AsDouble() const {
  // A float's four bytes must be read as a float and then widened; the other types' bits are taken
  // as a double directly.
  if (type_ == vt::kFloat) {
    const uint32_t b = static_cast<uint32_t>(Bits(raw_));
    float f = 0;
    std::memcpy(&f, &b, 4);
    return f;
  }
  const uint64_t b = Bits(raw_);
  double d = 0;
  std::memcpy(&d, &b, 8);
  return d;
}
bool SockValue::AsBool() const { return Bits(raw_) != 0; }

size_t ElementSize(int32_t type) {
  switch (type & ~vt::kArray) {
    case vt::kInt16:
    case vt::kBool:
      return 2;
    case vt::kInt32:
    case vt::kFloat:
      return 4;
    case vt::kDouble:
    case vt::kCurrency:
    case vt::kDate:
      return 8;
    case vt::kByte:
      return 1;
    default:
      return 0;
  }
}

bool IsSupportedType(int32_t type) {
  switch (type) {
    case vt::kInt16:
    case vt::kInt32:
    case vt::kFloat:
    case vt::kDouble:
    case vt::kCurrency:
    case vt::kDate:
    case vt::kText:
    case vt::kBool:
    case vt::kByte:
    case vt::kArray + vt::kInt16:
    case vt::kArray + vt::kInt32:
    case vt::kArray + vt::kFloat:
    case vt::kArray + vt::kDouble:
    case vt::kArray + vt::kCurrency:
    case vt::kArray + vt::kDate:
    case vt::kTextArray:
    case vt::kArray + vt::kBool:
    case vt::kByteArray:
      return true;
    default:
      return false;
  }
}

std::string LineEndText(int32_t line_change) {
  switch (line_change) {
    case 0:
      return std::string(1, '\0');
    case 1:
      return "\r\n";
    case 2:
      return "\n";
    case 3:
      return "\r";
    default:
      return {};
  }
}

std::optional<std::vector<uint8_t>> EncodeForSend(const SockValue& value,
                                                  const std::string& line_end) {
  const int32_t type = value.type();
  if (!IsSupportedType(type)) return std::nullopt;
  if (type == vt::kText) {
    const std::string a = text::Utf8ToCp1252(value.text());
    return std::vector<uint8_t>(a.begin(), a.end());
  }
  if (type == vt::kTextArray) {
    std::string joined;
    for (size_t i = 0; i < value.texts().size(); ++i) {
      if (i > 0) joined += line_end;
      joined += value.texts()[i];
    }
    const std::string a = text::Utf8ToCp1252(joined);
    return std::vector<uint8_t>(a.begin(), a.end());
  }
  if (type & vt::kArray) {
    // Whole elements only.
    const size_t size = ElementSize(type);
    // Ten bytes of four-byte elements send eight. The division needs a nonzero size, which the
    // type check and the earlier return for text arrays ensure.
    const size_t whole = value.raw().size() / size * size;
    return std::vector<uint8_t>(value.raw().begin(), value.raw().begin() + whole);
  }
  std::vector<uint8_t> out(ElementSize(type), 0);
  std::copy_n(value.raw().begin(), std::min(out.size(), value.raw().size()), out.begin());
  return out;
}

// The type must already have passed IsSupportedType, as the array rounding divides by the element
// size.
SockValue DecodeReceived(int32_t type, std::span<const uint8_t> bytes, size_t area) {
  bytes = bytes.first(std::min(bytes.size(), area));
  if (type == vt::kText) return SockValue::Text(Ansi(bytes));
  if (type == vt::kTextArray) return SockValue::TextArray(SplitLines(Ansi(bytes)));
  const size_t size = ElementSize(type);
  std::vector<uint8_t> raw;
  if (type & vt::kArray) {
    // Rounds up to whole elements and leaves zeros where nothing arrived: area 5 with four-byte
    // elements gives 8 bytes.
    raw.assign(size == 1 ? area : (area + size - 1) / size * size, 0);
  } else {
    // A scalar keeps its full width whatever the area: bytes 01 02 received as kInt32 give 513.
    raw.assign(size, 0);
  }
  std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
  return SockValue::NumericArray(type, std::move(raw));
}

}  // namespace velkin::transport
