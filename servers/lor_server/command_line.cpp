/*
 * Reads the option words from left to right into a CommandLine, stopping at the first error and
 * keeping what was read before it.
 */
#include "servers/lor_server/command_line.h"

#include <charconv>

namespace velkin::lor_server {
namespace {

// The whole text must be a number that fits: "+5" gives 5, while "5x" and "" fail and leave *out
// unchanged. The plus is skipped because from_chars does not accept one.
bool ParseNumber(const std::string& text, int32_t* out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int32_t value = 0;
  const auto [p, ec] = std::from_chars(begin, end, value);
  if (begin == end || ec != std::errc() || p != end) return false;
  *out = value;
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words,
                             const std::function<void(const std::string&)>& on_debug) {
  CommandLine cl;
  for (size_t i = 0; i < words.size() && cl.error.empty(); ++i) {
    const std::string& w = words[i];
    if (w == "-debug") {
      cl.debug = true;
      if (on_debug) on_debug(cl.adapter_serial);
      continue;
    }
    if (w != "-adapter" && w != "-network" && w != "-baud") continue;
    if (i + 1 >= words.size()) {
      cl.error = w + " needs a value";
      break;
    }
    // The next word is taken whatever it looks like: "-adapter -debug" makes "-debug" the serial
    // and does not switch debugging on.
    const std::string& value = words[++i];
    if (w == "-adapter") {
      cl.adapter_serial = value;
    } else if (!ParseNumber(value, w == "-network" ? &cl.network : &cl.baud)) {
      cl.error = w + " needs a number, not '" + value + "'";
    }
  }
  return cl;
}

}  // namespace velkin::lor_server
