/*
 * Cuts finished lines off the front of a receive buffer and leaves the unfinished tail for a later
 * call. TakeLines tries the buffer as UTF-16 and falls back to bytes only when that finds no line
 * end. Each pass picks one kind of line end for the whole buffer, CR LF before LF before CR, and
 * splits at that kind alone.
 */
#include "transport/text_lines.h"

#include "platform/base/text_codec.h"

namespace velkin::transport {
namespace {

std::vector<TextLine> TakeUtf16Lines(std::vector<uint8_t>& held) {
  const size_t chars = held.size() / 2;
  // Pairs are read low byte first. ASCII "a\n" pairs up as 0x0A61, which is no line end, so such
  // text goes on to the byte pass.
  auto at = [&](size_t i) { return static_cast<char16_t>(held[2 * i] | (held[2 * i + 1] << 8)); };
  int32_t kind = 0;
  // Written as i + 1 < chars because chars - 1 would wrap when fewer than two bytes are held.
  for (size_t i = 0; i + 1 < chars && kind == 0; ++i) {
    if (at(i) == u'\r' && at(i + 1) == u'\n') kind = 1;
  }
  for (size_t i = 0; i < chars && kind == 0; ++i) {
    if (at(i) == u'\n') kind = 2;
  }
  for (size_t i = 0; i < chars && kind == 0; ++i) {
    if (at(i) == u'\r') kind = 3;
  }
  if (kind == 0) return {};
  const size_t end_len = kind == 1 ? 2 : 1;
  const char16_t first = kind == 2 ? u'\n' : u'\r';
  std::vector<TextLine> lines;
  std::u16string piece;
  size_t start = 0;  // in characters
  for (size_t i = 0; i < chars;) {
    const bool is_end = at(i) == first && (kind != 1 || (i + 1 < chars && at(i + 1) == u'\n'));
    if (!is_end) {
      piece.push_back(at(i));
      ++i;
      continue;
    }
    lines.push_back({text::Utf16ToUtf8(piece), kind, false});
    piece.clear();
    i += end_len;
    start = i;
  }
  // The start index counts characters, hence the doubling; an odd last byte stays in the buffer to
  // meet its other half.
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(start * 2));
  return lines;
}

std::vector<TextLine> TakeByteLines(std::vector<uint8_t>& held) {
  const std::string_view s(reinterpret_cast<const char*>(held.data()), held.size());
  int32_t kind = 0;
  std::string_view sep;
  if (s.find("\r\n") != std::string_view::npos) {
    kind = 1, sep = "\r\n";
  } else if (s.find('\n') != std::string_view::npos) {
    kind = 2, sep = "\n";
  } else if (s.find('\r') != std::string_view::npos) {
    kind = 3, sep = "\r";
  }
  if (kind == 0) return {};
  std::vector<TextLine> lines;
  size_t start = 0;
  for (size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, start)) {
    const std::string_view piece = s.substr(start, at - start);
    const auto bytes = std::span<const uint8_t>(held.data() + start, at - start);
    // A line that is not valid UTF-8 travels as its raw bytes for the receiver to decode.
    lines.push_back({std::string(piece), kind, !(piece.size() > 0 && IsValidUtf8(bytes))});
    start = at + sep.size();
  }
  // The view s and its pieces point into held, so the erase has to wait until every line is
  // copied.
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(start));
  return lines;
}

}  // namespace

bool IsValidUtf8(std::span<const uint8_t> b) {
  size_t i = 0;
  while (i < b.size()) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > b.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 3, then 0xE9.
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::vector<TextLine> TakeLines(std::vector<uint8_t>& held) {
  auto lines = TakeUtf16Lines(held);
  if (!lines.empty()) return lines;
  return TakeByteLines(held);
}

}  // namespace velkin::transport
