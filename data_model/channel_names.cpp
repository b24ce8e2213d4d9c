#include "data_model/channel_names.h"

#include "data_model/channels.h"
#include "platform/base/text_codec.h"

namespace VelkinData3 {
namespace text = velkin::text;
namespace {
constexpr size_t kStoredLength = Channels::kNameLength;

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// An ASCII name as the table would store it: its first characters, blanks at both ends removed.
std::string_view StoredAscii(std::string_view name) {
  name = name.substr(0, kStoredLength);
  const size_t b = name.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

// The first `length` UTF-16 units, never splitting a surrogate pair.
std::u16string Cut(std::u16string s, size_t length) {
  if (s.size() <= length) return s;
  if (length > 0 && s[length - 1] >= 0xD800 && s[length - 1] <= 0xDBFF) --length;
  s.resize(length);
  return s;
}

// True when no channel holds the name as the table would store it.
bool IsFree(const Channels& channels, const std::u16string& candidate) {
  std::u16string stored = Cut(candidate, kStoredLength);
  const size_t b = stored.find_first_not_of(u' ');
  stored = b == std::u16string::npos ? std::u16string()
                                     : stored.substr(b, stored.find_last_not_of(u' ') - b + 1);
  return !channels.HasName(text::Utf16ToUtf8(stored));
}
}  // namespace

std::string UniqueChannelName(const Channels& channels, std::string_view name,
                              std::unordered_map<std::string, int32_t>* next_suffix) {
  // The usual case first, without converting the name: an ASCII name free as it is and not yet
  // searched for.
  if (!IsBlank(name) && IsAscii(name) &&
      (!next_suffix || next_suffix->empty() || !next_suffix->contains(std::string(name))) &&
      !channels.HasName(StoredAscii(name))) {
    return std::string(name);
  }
  const std::string base = IsBlank(name) ? std::string("Unknown") : std::string(name);
  const std::u16string base16 = text::Utf8ToUtf16(base);

  int32_t k = 1;
  if (next_suffix) {
    const auto it = next_suffix->find(base);
    if (it != next_suffix->end()) k = it->second;
  }
  for (;; ++k) {
    std::u16string candidate;
    if (k == 1) {
      candidate = base16;
    } else {
      const std::u16string suffix = u" (" + text::Utf8ToUtf16(std::to_string(k)) + u")";
      candidate = Cut(base16, kStoredLength - suffix.size()) + suffix;
    }
    if (IsFree(channels, candidate)) {
      // A name free at once needs no entry: a search without one starts at 1 as well.
      if (next_suffix && k > 1) (*next_suffix)[base] = k;
      return k == 1 ? base : text::Utf16ToUtf8(candidate);
    }
  }
}

}  // namespace VelkinData3
