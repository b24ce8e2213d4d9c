/*
 * Converts doubles to and from text with std::to_chars and std::from_chars, which ignore the
 * locale; ParseDouble trims and checks the text itself before handing it on.
 */
#include "platform/base/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velkin::text {

std::string FormatDouble(double value, int significant) {
  char buf[64];
  // The general format with a precision drops trailing zeros: 0.5 gives "0.5" and 1e20 gives
  // "1e+20".
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significant);
  return std::string(buf, r.ptr);
}

bool ParseDouble(std::string_view text, double& out) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);
  size_t sign = 0;
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
  } else if (!s.empty() && s[0] == '-') {
    // from_chars takes a '-' but no '+', so the minus stays in the text and only moves the
    // first-digit check on by one. "+-5" fails that check.
    sign = 1;
  }
  if (s.size() <= sign) return false;
  // from_chars would take "inf" and "nan": a number starts with a digit or a point.
  const char first = s[sign];
  if (!(first >= '0' && first <= '9') && first != '.') return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  // Written only on success, so a caller's default survives a failed parse.
  out = v;
  return true;
}

}  // namespace velkin::text
