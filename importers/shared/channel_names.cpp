#include "importers/shared/channel_names.h"

#include "data_model/channels.h"
#include "platform/base/text_codec.h"

namespace velkin::importers {
namespace {
constexpr size_t kStoredLength = VelkinData3::Channels::kNameLength;

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The first `length` UTF-16 units, never splitting a surrogate pair.
std::u16string Cut(std::u16string s, size_t length) {
  if (s.size() <= length) return s;
  if (length > 0 && s[length - 1] >= 0xD800 && s[length - 1] <= 0xDBFF) --length;
  s.resize(length);
  return s;
}

// True when no channel holds the name as the table would store it.
bool IsFree(const VelkinData3::Channels& channels, const std::u16string& candidate) {
  std::u16string stored = Cut(candidate, kStoredLength);
  const size_t b = stored.find_first_not_of(u' ');
  stored = b == std::u16string::npos ? std::u16string()
                                     : stored.substr(b, stored.find_last_not_of(u' ') - b + 1);
  return !channels.HasName(text::Utf16ToUtf8(stored));
}
}  // namespace

std::string UniqueChannelName(const VelkinData3::Channels& channels, std::string_view name,
                              std::unordered_map<std::string, int32_t>* next_suffix) {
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

}  // namespace velkin::importers
