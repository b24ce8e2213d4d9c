#pragma once

// Text at the edges: the suite's stored 8-bit text is Windows-1252, its UI and file names are
// UTF-8, and the row store keeps UTF-16. Invalid input never throws: it becomes U+FFFD (or '?'
// where the target cannot hold it).

#include <optional>
#include <string>
#include <string_view>

namespace velkin::text {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 bytes to UTF-8 and back ('?' for characters 1252 cannot hold).
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);

// An 8-bit text field of the suite's files, from UTF-8 text and back. Text Windows-1252 can hold
// is stored in it, byte for byte as the original program stores it; other text is stored as its
// UTF-8 bytes, and so is 1252 text whose bytes would read back as UTF-8. A stored field that is
// valid UTF-8 with a byte above 0x7F reads as UTF-8, anything else as Windows-1252, so every
// valid UTF-8 text (a Linux path too) comes back byte for byte. None for text that is not
// valid UTF-8: it could not come back as it is.
std::optional<std::string> EncodeStoredText(std::string_view utf8);
std::string DecodeStoredText(std::string_view stored);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Characters of UTF-8 text (a malformed byte counts as one).
size_t Utf8Length(std::string_view utf8);
// The longest start of the text of at most `max_bytes` bytes that ends on a whole character.
std::string_view Utf8Prefix(std::string_view utf8, size_t max_bytes);
// The text without its last `count` characters (empty when it has no more).
std::string_view DropLastChars(std::string_view utf8, size_t count);

// Windows-1252 byte to its Unicode code point and back (-1 when not representable).
char32_t Cp1252ToUnicode(unsigned char byte);
int UnicodeToCp1252(char32_t cp);

// ASCII-only case folding, for names compared "ignoring case".
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

}  // namespace velkin::text
