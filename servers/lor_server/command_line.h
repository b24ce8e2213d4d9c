#pragma once

// The server's options: "-adapter <serial>", "-network <n>", "-baud <rate>" (0 or absent:
// 115200), "-debug". Options are case-exact, may repeat (the last wins) and come in any order;
// other words are ignored.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkin::lor_server {

struct CommandLine {
  std::string adapter_serial;
  int32_t network = 0;
  int32_t baud = 0;
  bool debug = false;
  std::string error;  // set when an option lacks its value or a number is no number
};

// on_debug runs at each "-debug" with the serial read so far.
CommandLine ParseCommandLine(const std::vector<std::string>& words,
                             const std::function<void(const std::string&)>& on_debug = {});

}  // namespace velkin::lor_server
