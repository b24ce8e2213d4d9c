#pragma once

#include <string>
#include <string_view>

namespace velkin::text {

// Numbers as text for files, datagrams and stored settings: always a '.' decimal point,
// whatever locale the process runs under (Qt sets it from the environment).

// Shortest form with at most `significant` significant digits, like "%.15g" in the C locale.
std::string FormatDouble(double value, int significant = 15);

// The whole text as a finite number, surrounding blanks and a leading '+' allowed. False for
// anything else (no hex, no "inf" or "nan", no trailing characters, out of range).
bool ParseDouble(std::string_view text, double& out);

}  // namespace velkin::text
