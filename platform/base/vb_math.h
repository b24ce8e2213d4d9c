#pragma once

// The number rules every module shares. Conversions to integer round halves to even, as the
// original run time did; Int is floor; integer division truncates toward zero.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/velkin_error.h"

namespace velkin::vb {

// CLng: nearest integer, halves to the even neighbour; overflow is an error, not a wrap.
inline int32_t CLng(double value) {
  if (std::isnan(value)) throw VelkinError(err::kOverflow, "CLng", "Overflow");
  const double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    throw VelkinError(err::kOverflow, "CLng", "Overflow");
  }
  return static_cast<int32_t>(r);
}

// CInt: as CLng, into 16 bits.
inline int16_t CInt(double value) {
  const double r = std::nearbyint(value);
  if (std::isnan(r) || r < -32768.0 || r > 32767.0) {
    throw VelkinError(err::kOverflow, "CInt", "Overflow");
  }
  return static_cast<int16_t>(r);
}

// CByte: as CLng, into 0..255.
inline uint8_t CByte(double value) {
  const double r = std::nearbyint(value);
  if (std::isnan(r) || r < 0.0 || r > 255.0) throw VelkinError(err::kOverflow, "CByte", "Overflow");
  return static_cast<uint8_t>(r);
}

// Int: the largest whole number not above the value.
inline double Int(double value) { return std::floor(value); }

// Fix: the whole part, truncated toward zero.
inline double Fix(double value) { return std::trunc(value); }

// Int into a 32-bit integer.
inline int32_t IntL(double value) { return CLng(std::floor(value)); }

// The \ operator: both sides rounded to integers first, then division truncating toward zero.
inline int32_t IDiv(int32_t a, int32_t b) {
  if (b == 0) throw VelkinError(11, "IDiv", "Division by zero");
  if (a == std::numeric_limits<int32_t>::min() && b == -1) {
    throw VelkinError(err::kOverflow, "IDiv", "Overflow");
  }
  return a / b;  // C++ integer division already truncates toward zero
}
inline int32_t IDiv(double a, double b) { return IDiv(CLng(a), CLng(b)); }

// Mod: remainder with the sign of the dividend, after rounding both sides.
inline int32_t Mod(int32_t a, int32_t b) {
  if (b == 0) throw VelkinError(11, "Mod", "Division by zero");
  if (b == -1) return 0;
  return a % b;
}

// VB's Boolean True as stored in integers.
inline constexpr int32_t kTrue = -1;
inline constexpr int32_t kFalse = 0;

}  // namespace velkin::vb
