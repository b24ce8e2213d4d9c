#pragma once

// Line cutting of a text-mode TCP socket: received bytes are cut into lines at the first kind of
// line end found, looking at them as UTF-16 characters first and as bytes second.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkin::transport {

struct TextLine {
  std::string text;  // UTF-8 text, or the raw line bytes when ansi is true
  int32_t kind = 0;  // 1 CR LF, 2 LF, 3 CR
  bool ansi = false;
};

// Takes every complete line off the front of `held`; the unfinished tail stays in it.
std::vector<TextLine> TakeLines(std::vector<uint8_t>& held);

// Strict UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool IsValidUtf8(std::span<const uint8_t> bytes);

}  // namespace velkin::transport
