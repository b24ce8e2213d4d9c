#pragma once

// The registry's stand-in: a text file in the registry-export layout users know, e.g.
//
//   [HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\KestroHWUtil]
//   @="/opt/kestro/hwutil"
//   "Level"=dword:0000000a
//   "Blob"=hex:01,02,ff
//   "Other"=hex(2):25,48,4f,4d,45,25,00
//
// Key paths and value names match ignoring case, as the registry does; "@" is the key's default
// value. Text is taken as UTF-8 bytes. A line that does not parse is skipped; a later line for
// the same value wins. The file is only read, never written.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin::registry {

// Value types, numbered as the registry numbers them.
inline constexpr int32_t kRegSz = 1;
inline constexpr int32_t kRegExpandSz = 2;
inline constexpr int32_t kRegBinary = 3;
inline constexpr int32_t kRegDword = 4;
inline constexpr int32_t kRegMultiSz = 7;

// A value as the registry stores it: its type and its bytes (text with its closing 0).
struct RawValue {
  int32_t type = kRegSz;
  std::vector<uint8_t> bytes;
};

class RegistryFile {
 public:
  // Larger files are not read at all: the file holds a handful of values.
  static constexpr uintmax_t kMaxFileBytes = 1 << 20;

  // Reads `path`; a missing, unreadable or oversized file holds no keys.
  explicit RegistryFile(const std::filesystem::path& path);
  // Parses text in the layout above.
  static RegistryFile FromText(std::string_view text);

  // "registry.reg" in the user's config folder.
  static std::filesystem::path DefaultPath();

  bool HasKey(std::string_view key_path) const;
  // `key_path` begins with the root's name, e.g. "HKEY_LOCAL_MACHINE\Software\...".
  std::optional<RawValue> Query(std::string_view key_path, std::string_view value_name) const;

 private:
  RegistryFile() = default;
  void Parse(std::string_view text);

  // Lower-cased key path -> lower-cased value name ("" for the default) -> value.
  std::map<std::string, std::map<std::string, RawValue>> keys_;
};

}  // namespace velkin::registry
