/*
 * Parses registry export text into a map of keys and values held in memory, and answers lookups
 * from it. Parse goes line by line, remembers the current key, joins continued hex lists and hands
 * what follows the equals sign to ParseData. Names are lower-cased both when stored and when
 * looked up. Lines that do not parse are skipped without an error, and a file that is missing or
 * too large leaves the registry empty.
 */
#include "platform/registry/registry_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/base/text_codec.h"

namespace velkin::registry {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Parse splits at the newline only, so the carriage return of a CRLF line end is dropped here.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with \\ and \" escapes at the start of `s`; the rest of `s` is left in `s`.
std::optional<std::string> TakeQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  size_t i = 1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[++i]);
    } else {
      out.push_back(c);
    }
  }
  if (i >= s.size()) return std::nullopt;  // no closing quote
  s.remove_prefix(i + 1);
  return out;
}

std::optional<std::vector<uint8_t>> ParseHexList(std::string_view s) {
  std::vector<uint8_t> bytes;
  s = Trim(s);
  while (!s.empty()) {
    std::string_view item = s.substr(0, s.find(','));
    // The last item has no comma after it, so the count is capped at what is left. A list may end
    // in a comma, but an empty item between two commas refuses the whole list.
    s.remove_prefix(std::min(s.size(), item.size() + 1));
    item = Trim(item);
    if (item.size() != 2) return std::nullopt;
    const int hi = HexDigit(item[0]), lo = HexDigit(item[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

std::optional<RawValue> ParseData(std::string_view data) {
  RawValue v;
  if (!data.empty() && data.front() == '"') {
    auto text = TakeQuoted(data);
    if (!text || !Trim(data).empty()) return std::nullopt;
    v.type = kRegSz;
    v.bytes.assign(text->begin(), text->end());
    // Stored with a closing zero, which RegReadValue takes off again.
    v.bytes.push_back(0);
    return v;
  }
  const std::string lower = text::ToLowerAscii(data.substr(0, std::min<size_t>(data.size(), 8)));
  if (lower.rfind("dword:", 0) == 0) {
    const std::string_view digits = Trim(data.substr(6));
    // Eight hex digits are the most that fit in 32 bits.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t n = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v.type = kRegDword;
    // Low byte first: dword:0000002a is stored as 2a 00 00 00.
    for (int i = 0; i < 4; ++i) v.bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    return v;
  }
  if (lower.rfind("hex:", 0) == 0) {
    auto bytes = ParseHexList(data.substr(4));
    if (!bytes) return std::nullopt;
    v.type = kRegBinary;
    v.bytes = std::move(*bytes);
    return v;
  }
  if (lower.rfind("hex(", 0) == 0) {
    const size_t close = data.find("):");
    // The type digits start at index 4, so a close at 4 means empty parentheses and one at 12
    // means eight digits. In "hex(2):" it is 5, giving the single digit 2.
    if (close == std::string_view::npos || close == 4 || close > 12) return std::nullopt;
    int64_t type = 0;
    for (char c : data.substr(4, close - 4)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      type = type * 16 + d;
    }
    auto bytes = ParseHexList(data.substr(close + 2));
    if (!bytes) return std::nullopt;
    v.type = static_cast<int32_t>(static_cast<uint32_t>(type));
    v.bytes = std::move(*bytes);
    return v;
  }
  return std::nullopt;
}

}  // namespace

RegistryFile::RegistryFile(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  Parse(text.str());
}

RegistryFile RegistryFile::FromText(std::string_view text) {
  RegistryFile f;
  f.Parse(text);
  return f;
}

std::filesystem::path RegistryFile::DefaultPath() { return app::ConfigFolder() / "registry.reg"; }

void RegistryFile::Parse(std::string_view text) {
  // Null while values are to be skipped. Map entries do not move, so the pointer stays good as
  // keys are added.
  std::map<std::string, RawValue>* key = nullptr;
  std::string pending;  // a hex list continued over several lines
  size_t pos = 0;
  // After a final newline, <= allows one more pass with an empty line, which completes a hex list
  // still pending.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;

    // Declared outside the branch because `line` may view it for the rest of the pass.
    std::string joined;
    if (!pending.empty()) {
      joined = pending + std::string(line);
      pending.clear();
      line = joined;
    }
    // A joined line still holds the "=hex" of its first part, so a list can run over many lines.
    if (!line.empty() && line.back() == '\\' &&
        text::ToLowerAscii(line).find("=hex") != std::string::npos) {
      pending = std::string(line.substr(0, line.size() - 1));
      continue;
    }
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      // Cleared first, so values under a refused header do not land in the previous key.
      key = nullptr;
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;
      // A repeated header reopens the same key, and later values replace earlier ones. A key
      // without values is still recorded, so HasKey finds it.
      key = &keys_[text::ToLowerAscii(line.substr(1, line.size() - 2))];
      continue;
    }
    if (!key) continue;  // the header line, or values under a refused key

    std::string name;
    // The key's default value is stored under the empty name, so Query finds it with an empty
    // value_name.
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      auto quoted = TakeQuoted(line);
      if (!quoted) continue;
      name = text::ToLowerAscii(*quoted);
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') continue;
    line = Trim(line.substr(1));
    // Removes a value set earlier in the text.
    if (line == "-") {
      key->erase(name);
      continue;
    }
    if (auto value = ParseData(line)) (*key)[name] = std::move(*value);
  }
}

bool RegistryFile::HasKey(std::string_view key_path) const {
  return keys_.count(text::ToLowerAscii(key_path)) > 0;
}

// Gives a copy that does not depend on this object's lifetime. A missing key and a missing value
// look the same here; HasKey tells them apart.
std::optional<RawValue> RegistryFile::Query(std::string_view key_path,
                                            std::string_view value_name) const {
  const auto k = keys_.find(text::ToLowerAscii(key_path));
  if (k == keys_.end()) return std::nullopt;
  const auto v = k->second.find(text::ToLowerAscii(value_name));
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

}  // namespace velkin::registry
