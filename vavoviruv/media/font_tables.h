#pragma once

// The parts of a TrueType file the music-font loader reads: the "head" magic, the "name" table's
// records and strings, and the "OS/2" style word. The file is untrusted: every count, offset and
// length is checked against it, and a failed check stops the reading (what was read stays).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vavoviruv {

struct NameRecord {
  uint16_t platform = 0;
  uint16_t encoding = 0;
  uint16_t language = 0;
  uint16_t name_id = 0;
  uint16_t length = 0;
  uint16_t offset = 0;
};

struct FontTables {
  bool valid_truetype = false;       // the "head" table carries the TrueType magic
  std::vector<NameRecord> records;   // replaced only when a name table is read
  std::vector<std::string> strings;  // UTF-8, one per record ("" for an empty one)
  uint16_t fs_selection = 0;         // kept until an OS/2 table is read
};

// Reads `bytes` into `tables`; true when the file is TrueType and its tables were gone through.
// Strings of platforms 0 and 3 are UTF-16BE, the others Windows-1252.
bool ReadFontTables(std::span<const uint8_t> bytes, FontTables& tables);

// The string for name `id`: platform 3 in `language` first, then the last platform-3 record, then
// the first record of another platform that comes before any platform-3 one; "" when none has it.
std::string NameString(const FontTables& tables, uint16_t id, uint16_t language);

// The system language as a Windows language identifier ("en_US" 0x0409); 0x0409 when unknown.
uint16_t LanguageIdOfLocale(const std::string& locale_name);

}  // namespace vavoviruv
