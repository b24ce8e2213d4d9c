/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and measures, cuts and compares strings.
 * The conversions go one code point at a time through NextUtf8 and AppendUtf8, and malformed UTF-8
 * becomes a replacement character instead of an error. EncodeStoredText and DecodeStoredText are a
 * pair: stored bytes carry no mark of their encoding, so the first chooses Windows-1252 only where
 * the second, which tests for valid UTF-8, will not mistake it.
 */
#include "platform/base/text_codec.h"

#include <array>

namespace velkin::text {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes (kept as C1 controls).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The lead byte tells the length and holds the top bits, and each byte after it holds six more.
// U+00E9 becomes C3 A9: 0xC0 | 0x03, then 0x80 | 0x29.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one code point at s[i], advancing i; malformed sequences give U+FFFD.
char32_t NextUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  // The high bits of the lead byte give the number of bytes to follow. A stray continuation byte
  // matches no case and is used up alone as one U+FFFD.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i]);
    // The byte that does not fit is not consumed, so decoding resumes at it: C3 41 gives U+FFFD
    // and then "A".
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  // The smallest code point for each count of extra bytes. It refuses a value written longer than
  // needed, such as C0 80 for zero.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: a code point never takes more UTF-16 units than it had bytes.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = NextUtf8(utf8, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D
      // DE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The low half is used up with the high one. A half without its partner takes the branch
      // below, as UTF-8 has no form for it.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

char32_t Cp1252ToUnicode(unsigned char byte) {
  // 0x80 gives U+20AC, while the undefined 0x81 falls through and gives U+0081.
  if (byte >= 0x80 && byte <= 0x9F && kCp1252High[byte - 0x80] != 0) {
    return kCp1252High[byte - 0x80];
  }
  return byte;
}

int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // The zeros in the table cannot match here, since code points below 0x80 have returned already.
  for (int k = 0; k < 32; ++k) {
    if (kCp1252High[k] == cp) return 0x80 + k;
  }
  // The five undefined bytes map to themselves, so every byte round-trips.
  if (cp >= 0x80 && cp <= 0x9F && kCp1252High[cp - 0x80] == 0) return static_cast<int>(cp);
  return -1;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const int b = UnicodeToCp1252(NextUtf8(utf8, i));
    // A malformed sequence ends up as '?' too, because U+FFFD has no byte in the code page.
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

namespace {
bool IsAscii(std::string_view s) {
  for (const char c : s) {
    // The cast matters where char is signed: bytes from 0x80 on would be negative and pass as
    // ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t at = i;
    // U+FFFD itself is valid; NextUtf8 gives it for a malformed sequence too.
    if (NextUtf8(bytes, i) == 0xFFFD && bytes.substr(at, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::optional<std::string> EncodeStoredText(std::string_view utf8) {
  // ASCII has the same bytes in both encodings, so there is nothing to choose.
  if (IsAscii(utf8)) return std::string(utf8);
  if (!IsValidUtf8(utf8)) return std::nullopt;
  std::string cp1252;
  cp1252.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const int b = UnicodeToCp1252(NextUtf8(utf8, i));
    // One character outside the code page keeps the whole text in UTF-8, so a stored text never
    // mixes encodings.
    if (b < 0) return std::string(utf8);
    cp1252.push_back(static_cast<char>(b));
  }
  // Such bytes would read back as other, UTF-8 text ("Ã©" as "é").
  if (IsValidUtf8(cp1252)) return std::string(utf8);
  return cp1252;
}

std::string DecodeStoredText(std::string_view stored) {
  if (IsAscii(stored)) return std::string(stored);
  // UTF-8 has to be tested first, because Cp1252ToUtf8 accepts any bytes. A lone E9 is not valid
  // UTF-8 and so reads as "é".
  if (IsValidUtf8(stored)) return std::string(stored);
  return Cp1252ToUtf8(stored);
}

// Counts code points, so a letter and a separate combining accent make two. Each malformed
// sequence counts as NextUtf8 steps over it.
size_t Utf8Length(std::string_view utf8) {
  size_t count = 0, i = 0;
  while (i < utf8.size()) {
    NextUtf8(utf8, i);
    ++count;
  }
  return count;
}

std::string_view Utf8Prefix(std::string_view utf8, size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  // utf8[end] is the first byte left out, and it exists because the text is longer than max_bytes.
  // Cutting "aé" (61 C3 A9) to 2 bytes starts at A9, steps back to C3 and leaves "a".
  size_t end = max_bytes;
  // Back to the first byte of the character the cut falls in; a run of stray continuation
  // bytes longer than any character is cut where it is.
  for (size_t k = 0; k < 3 && end > 0 && IsContinuation(utf8[end]); ++k) --end;
  if (IsContinuation(utf8[end])) end = max_bytes;
  return utf8.substr(0, end);
}

std::string_view DropLastChars(std::string_view utf8, size_t count) {
  size_t end = utf8.size();
  for (size_t n = 0; n < count && end > 0; ++n) {
    size_t start = end - 1;
    // A lead byte and up to three continuation bytes make one character.
    for (size_t k = 0; k < 3 && start > 0 && IsContinuation(utf8[start]); ++k) --start;
    // Decoding forward from the start found shows whether one sequence fills the bytes up to end.
    // For "aé", start is 1 and i reaches 3, so the whole "é" goes.
    size_t i = start;
    NextUtf8(utf8, i);
    // A malformed tail is dropped a byte at a time, as Utf8Length counts it.
    end = i == end ? start : end - 1;
  }
  return utf8.substr(0, end);
}

// Only ASCII letters are folded; other bytes must match exactly, so "É" and "é" differ.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Bytes of multi-byte characters lie outside 'A' to 'Z', so UTF-8 text stays valid and keeps its
// length.
std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Letters such as "é" stay as they are, as in ToLowerAscii.
std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace velkin::text
