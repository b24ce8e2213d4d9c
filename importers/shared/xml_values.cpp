/*
 * Turns attribute text into strings, doubles and 32-bit integers, and throws VelkinError where a
 * value is missing or malformed instead of returning a default. AttributeLong copies the text out
 * through AttributeText and hands it to the inline ParseLong, which goes on to ParseLongSlowly and
 * so to ParseDecimal for anything but a short run of digits. No state is kept between calls.
 */
#include "importers/shared/xml_values.h"

#include <charconv>
#include <cmath>

#include "importers/shared/xml_walk.h"
#include "platform/base/text_codec.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace velkin::importers {
namespace {
constexpr char kSource[] = "ImportXml";
constexpr int32_t kInvalidUseOfNull = 94;

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An empty handle, which tests false, stands for no match; an attribute present with an empty
// value still tests true.
pugi::xml_attribute Find(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (NameIs(a.name(), name)) return a;
  }
  return {};
}

[[noreturn]] void NotANumber(std::string_view text) {
  throw VelkinError(
      err::kTypeMismatch, kSource,
      "Type mismatch: '" + std::string(text::Utf8Prefix(text, 40)) + "' is not a number");
}
}  // namespace

bool HasAttribute(pugi::xml_node element, std::string_view name) {
  return element && Find(element, name);
}

std::string AttributeText(pugi::xml_node element, std::string_view name) {
  const pugi::xml_attribute a = element ? Find(element, name) : pugi::xml_attribute();
  if (!a) {
    throw VelkinError(kInvalidUseOfNull, kSource,
                      "Invalid use of Null: no attribute '" + std::string(name) + "'");
  }
  return a.value();
}

double ParseDecimal(std::string_view text) {
  // Unsigned whole numbers without blanks, nearly every value of a file, in one pass.
  if (!text.empty() && text.size() <= 15) {
    int64_t whole = 0;
    size_t k = 0;
    for (; k < text.size() && IsDigit(text[k]); ++k) whole = whole * 10 + (text[k] - '0');
    // Text such as "12a" or "1.5" stops the loop early and takes the full path below. The cap of
    // 15 characters keeps the sum inside int64_t and exact as a double.
    if (k == text.size()) return static_cast<double>(whole);
  }
  size_t b = 0, e = text.size();
  while (b < e && IsXmlBlank(text[b])) ++b;
  while (e > b && IsXmlBlank(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);

  // Check the shape first: from_chars alone would take "inf", "nan" and would refuse "+1".
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t number_start = i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "-" and "." are
  // refused.
  if (digits == 0) NotANumber(text);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) NotANumber(text);
  }
  if (i != s.size()) NotANumber(text);

  // Plain whole numbers (nearly every value of a file) need no floating-point parse: up to 15
  // digits are exact in a double.
  if (digits == i - number_start && digits <= 15) {
    // Reached only without a point or exponent: "-12" has two digits over a span of two, while
    // "1.5" has two over a span of three.
    int64_t whole = 0;
    for (size_t k = number_start; k < i; ++k) whole = whole * 10 + (s[k] - '0');
    const auto value = static_cast<double>(whole);
    return negative ? -value : value;
  }

  double value = 0;
  // The sign is left out here and applied at the return, because from_chars accepts no plus.
  const char* first = s.data() + number_start;
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
  if (ptr != s.data() + s.size()) NotANumber(text);
  if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
    throw VelkinError(err::kOverflow, kSource,
                      "Overflow: '" + std::string(text::Utf8Prefix(s, 40)) + "'");
  }
  return negative ? -value : value;
}

// A sign, a blank, a fraction or a tenth digit brings a value here; "2.5" comes out as 2.
int32_t ParseLongSlowly(const char* text) { return vb::CLng(ParseDecimal(text)); }

int32_t AttributeLong(pugi::xml_node element, std::string_view name) {
  return ParseLong(AttributeText(element, name).c_str());
}

}  // namespace velkin::importers
