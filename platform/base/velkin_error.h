#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velkin {

// Run-time error numbers the system reports, as the original run time numbered them.
namespace err {
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kBadFileFormat = 321;
// Recordset errors.
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kItemNotFound = 3265;
inline constexpr int32_t kRecordsetClosed = 3704;
inline constexpr int32_t kDataValueOutOfRange = 3421;
}  // namespace err

// A failing operation throws this; handlers catch it at their boundary and report it.
class VelkinError : public std::runtime_error {
 public:
  VelkinError(int32_t number, std::string source, std::string description);

  int32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

}  // namespace velkin
