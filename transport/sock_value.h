#pragma once

// The typed values the socket class sends and receives: a type code (the OLE Automation
// numbering its callers use) and the value's little-endian storage. Text is UTF-8 in memory and
// Windows-1252 on the wire ("ANSI").

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkin::transport {

namespace vt {
inline constexpr int32_t kEmpty = 0;
inline constexpr int32_t kInt16 = 2;
inline constexpr int32_t kInt32 = 3;
inline constexpr int32_t kFloat = 4;
inline constexpr int32_t kDouble = 5;
inline constexpr int32_t kCurrency = 6;
inline constexpr int32_t kDate = 7;
inline constexpr int32_t kText = 8;
inline constexpr int32_t kBool = 11;
inline constexpr int32_t kByte = 17;
inline constexpr int32_t kArray = 8192;
inline constexpr int32_t kByteArray = kArray + kByte;
inline constexpr int32_t kTextArray = kArray + kText;
}  // namespace vt

class SockValue {
 public:
  SockValue() = default;

  static SockValue Int16(int16_t v);
  static SockValue Int32(int32_t v);
  static SockValue Float(float v);
  static SockValue Double(double v);
  static SockValue Currency(int64_t ten_thousandths);
  static SockValue Date(double days);
  static SockValue Bool(bool v);
  static SockValue Byte(uint8_t v);
  static SockValue Text(std::string utf8);
  static SockValue Bytes(std::vector<uint8_t> bytes);
  static SockValue TextArray(std::vector<std::string> utf8);
  // A numeric array (element code 2..7, 11) from its elements' little-endian bytes.
  static SockValue NumericArray(int32_t element_type, std::vector<uint8_t> raw);

  int32_t type() const { return type_; }
  bool empty() const { return type_ == vt::kEmpty; }
  // Storage of scalars, numeric arrays and byte arrays.
  const std::vector<uint8_t>& raw() const { return raw_; }
  const std::string& text() const { return text_; }
  const std::vector<std::string>& texts() const { return texts_; }

  int16_t AsInt16() const;
  int32_t AsInt32() const;
  double AsDouble() const;
  bool AsBool() const;

 private:
  int32_t type_ = vt::kEmpty;
  std::vector<uint8_t> raw_;
  std::string text_;
  std::vector<std::string> texts_;
};

// Bytes per value of a fixed-size type (scalar or array element); 0 otherwise.
size_t ElementSize(int32_t type);
bool IsSupportedType(int32_t type);

// The line-end text for a LineChange code 0..3 (empty for any other code).
std::string LineEndText(int32_t line_change);

// The bytes SendData queues for a value; nullopt when its type is unsupported.
std::optional<std::vector<uint8_t>> EncodeForSend(const SockValue& value,
                                                  const std::string& line_end);

// The value GetData builds from n received bytes for a supported type: `area` is the size the
// value was made for (n), `bytes` what actually arrived (at most area).
SockValue DecodeReceived(int32_t type, std::span<const uint8_t> bytes, size_t area);

}  // namespace velkin::transport
