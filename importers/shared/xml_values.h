#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace velkin::importers {

// Attribute values of the XML imports. A missing attribute or text that is not a number is a
// failure (VelkinError), so the step reading it is skipped.

// True when the element has an attribute of that name; false for an empty node.
bool HasAttribute(pugi::xml_node element, std::string_view name);

// The attribute's text; throws VelkinError 94 when it is missing.
std::string AttributeText(pugi::xml_node element, std::string_view name);

// A decimal number in the C locale: blanks around it, an optional sign, digits with an optional
// fraction and exponent. No hexadecimal, infinity or NaN. Throws VelkinError 13 otherwise.
double ParseDecimal(std::string_view text);

// ParseLong's general case.
int32_t ParseLongSlowly(const char* text);

// ParseDecimal of a NUL-terminated text as a signed 32-bit number, a fraction rounded halves to
// even (vb::CLng): how every whole-number attribute is read. Plain digits take no floating parse.
inline int32_t ParseLong(const char* text) {
  // Up to nine digits are exact and in range, whatever they are: nearly every value of a file.
  int32_t value = 0;
  const char* p = text;
  while (p - text < 9 && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  if (*p == '\0' && p != text) return value;
  return ParseLongSlowly(text);
}

// The attribute as a signed 32-bit number, a fraction rounded halves to even. Throws VelkinError
// 94 when missing, 13 when not a number, 6 when out of range.
int32_t AttributeLong(pugi::xml_node element, std::string_view name);

}  // namespace velkin::importers
