#pragma once

// One lighting command as the encoders see it: Circuit already read as a 16-bit circuit mask.

#include <cstdint>

namespace velkin::lor_server {

struct Command {
  int16_t unit = 0;
  uint16_t mask = 0;  // bit k = circuit k + 1
  int32_t flags = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t duration = 0;  // samples at 88200 per second
};

// Takes colour commands apart into component commands; true when the command was one.
class RgbSplitter {
 public:
  virtual ~RgbSplitter() = default;
  virtual bool SplitRgbCommand(const Command& command) = 0;
};

}  // namespace velkin::lor_server
