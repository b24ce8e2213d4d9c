/*
 * Extracts the style bits and name strings from the raw bytes of a font file, then picks a name by
 * id and language. The table directory is read first, the head table's magic number is checked
 * next, and only then are the other tables read. Each read goes through a bounds-checked reader,
 * so a truncated file ends in a false result. Strings are converted to UTF-8 as they are read and
 * kept in a list parallel to their records.
 */
#include "vavoviruv/media/font_tables.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace vavoviruv {
namespace {

constexpr uint32_t kTrueTypeMagic = 0x5F0F3CF5;

// Big-endian reads that fail instead of reading past the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::optional<uint16_t> U16(uint64_t at) const {
    if (at + 2 > bytes_.size()) return std::nullopt;
    return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::optional<uint32_t> U32(uint64_t at) const {
    if (at + 4 > bytes_.size()) return std::nullopt;
    return static_cast<uint32_t>(bytes_[at]) << 24 | static_cast<uint32_t>(bytes_[at + 1]) << 16 |
           static_cast<uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
  }
  std::optional<std::span<const uint8_t>> Bytes(uint64_t at, uint64_t length) const {
    // Subtracting after the first test avoids the overflow that adding at and length could cause.
    if (at > bytes_.size() || length > bytes_.size() - at) return std::nullopt;
    return bytes_.subspan(at, length);
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Writes one code point as one to four bytes, six bits in each byte after the first: 0x20AC takes
// the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// An odd byte at the end is ignored. A high surrogate followed by a low one makes a single
// character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string DecodeUtf16Be(std::span<const uint8_t> s) {
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    uint32_t c = static_cast<uint32_t>(s[i] << 8 | s[i + 1]);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < s.size()) {
      const uint32_t low = static_cast<uint32_t>(s[i + 2] << 8 | s[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
    AppendUtf8(out, c);
  }
  return out;
}

std::string DecodeWindows1252(std::span<const uint8_t> s) {
  static constexpr std::array<uint16_t, 32> kHigh = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  // Only 0x80 to 0x9F need the table, as the other bytes equal their code points: 0x99 is entry
  // 25, 0x2122. Undefined bytes map to the replacement character 0xFFFD.
  for (uint8_t b : s) AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
  return out;
}

// Builds both lists locally and moves them in at the end, so a bad record leaves the names of an
// earlier file untouched. A table without records counts as a failure.
bool ReadNameTable(const Reader& r, uint64_t table, FontTables& tables) {
  const auto count = r.U16(table + 2);
  const auto storage = r.U16(table + 4);
  if (!count || !storage || *count == 0) return false;
  std::vector<NameRecord> records;
  std::vector<std::string> strings;
  for (uint32_t i = 0; i < *count; ++i) {
    // Records of 12 bytes follow a 6-byte header, so record 2 starts 30 bytes into the table.
    const uint64_t at = table + 6 + 12 * uint64_t{i};
    std::array<uint16_t, 6> f{};
    for (int k = 0; k < 6; ++k) {
      const auto v = r.U16(at + 2 * k);
      if (!v) return false;
      f[k] = *v;
    }
    const NameRecord rec{f[0], f[1], f[2], f[3], f[4], f[5]};
    std::string text;
    // An empty name skips the offset check but still adds an empty string, which keeps the two
    // lists aligned by index.
    if (rec.length != 0) {
      const auto data = r.Bytes(table + *storage + rec.offset, rec.length);
      if (!data) return false;
      text = rec.platform == 0 || rec.platform == 3 ? DecodeUtf16Be(*data) : DecodeWindows1252(*data);
    }
    records.push_back(rec);
    strings.push_back(std::move(text));
  }
  tables.records = std::move(records);
  tables.strings = std::move(strings);
  return true;
}

}  // namespace

bool ReadFontTables(std::span<const uint8_t> bytes, FontTables& tables) {
  const Reader r(bytes);
  const auto count = r.U16(4);
  if (!count) return false;
  struct Table {
    std::array<char, 4> tag;
    uint32_t offset;
  };
  std::vector<Table> dir;
  for (uint32_t i = 0; i < *count; ++i) {
    // Directory entries are 16 bytes long after a 12-byte header, with the tag at 0 and the offset
    // at 8: the second entry has its tag at 28 and its offset at 36.
    const auto tag = r.Bytes(12 + 16 * uint64_t{i}, 4);
    const auto offset = r.U32(12 + 16 * uint64_t{i} + 8);
    if (!tag || !offset) return false;
    Table t{};
    std::memcpy(t.tag.data(), tag->data(), 4);
    t.offset = *offset;
    dir.push_back(t);
  }
  auto is = [](const Table& t, const char* name) { return std::memcmp(t.tag.data(), name, 4) == 0; };
  // A separate first pass, because OS/2 or name may precede head in the directory and must not be
  // stored before the magic number is confirmed.
  for (const Table& t : dir) {
    if (!is(t, "head")) continue;
    const auto magic = r.U32(uint64_t{t.offset} + 12);
    if (!magic) return false;
    tables.valid_truetype = *magic == kTrueTypeMagic;
    break;
  }
  // Without a head table the flag keeps the value it came in with, so the caller has to clear it
  // beforehand.
  if (!tables.valid_truetype) return false;
  for (const Table& t : dir) {
    if (is(t, "OS/2")) {
      const auto fs = r.U16(uint64_t{t.offset} + 62);
      if (!fs) return false;
      tables.fs_selection = *fs;
    } else if (is(t, "name")) {
      if (!ReadNameTable(r, t.offset, tables)) return false;
    }
  }
  return true;
}

// A platform 3 record in the wanted language wins at once. Otherwise the last platform 3 record
// stands, and other platforms count only while nothing has been found. With 0x0407 "B" then 0x0409
// "C", asking for 0x0407 gives "B" and asking for 0x0411 gives "C". An unknown id gives an empty
// string.
std::string NameString(const FontTables& tables, uint16_t id, uint16_t language) {
  std::string result;
  for (size_t i = 0; i < tables.records.size() && i < tables.strings.size(); ++i) {
    const NameRecord& rec = tables.records[i];
    if (rec.name_id != id) continue;
    if (rec.platform == 3) {
      result = tables.strings[i];
      if (rec.language == language) return result;
    } else if (result.empty()) {
      result = tables.strings[i];
    }
  }
  return result;
}

uint16_t LanguageIdOfLocale(const std::string& locale_name) {
  static const std::pair<const char*, uint16_t> kIds[] = {
      {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
      {"de_DE", 0x0407}, {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"fr_FR", 0x040C},
      {"fr_CA", 0x0C0C}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"it_IT", 0x0410},
      {"nl_NL", 0x0413}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"sv_SE", 0x041D},
      {"da_DK", 0x0406}, {"nb_NO", 0x0414}, {"fi_FI", 0x040B}, {"pl_PL", 0x0415},
      {"cs_CZ", 0x0405}, {"ru_RU", 0x0419}, {"ja_JP", 0x0411}, {"zh_CN", 0x0804},
      {"zh_TW", 0x0404}, {"ko_KR", 0x0412}};
  // Cuts off an encoding suffix, so "en_US.UTF-8" matches "en_US". A bare "de" or an unlisted
  // locale falls through to US English.
  const std::string key = locale_name.substr(0, 5);
  for (const auto& [name, id] : kIds) {
    if (key == name) return id;
  }
  return 0x0409;
}

}  // namespace vavoviruv
