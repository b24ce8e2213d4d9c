#pragma once

// Text at the edges: the suite's stored 8-bit text is Windows-1252, its UI and file names are
// UTF-8, and the row store keeps UTF-16. Invalid input never throws: it becomes U+FFFD (or '?'
// where the target cannot hold it).

#include <string>
#include <string_view>

namespace velkin::text {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 bytes to UTF-8 and back ('?' for characters 1252 cannot hold).
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);

// Windows-1252 byte to its Unicode code point and back (-1 when not representable).
char32_t Cp1252ToUnicode(unsigned char byte);
int UnicodeToCp1252(char32_t cp);

// ASCII-only case folding, for names compared "ignoring case".
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

}  // namespace velkin::text
