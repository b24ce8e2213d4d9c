#pragma once

// The COM engine's frame strings: per network 0 to 32, the packets encoded since that network's
// last frame send, back to back in walk order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace modPlayback {

class NetStrings {
 public:
  static constexpr int32_t kNetworks = 33;

  // The string of a network 0 to 32 (throws VelkinError for any other network).
  std::vector<uint8_t>& Entry(int32_t network);
  std::span<const uint8_t> Bytes(int32_t network) const;

  // Empties one network's string; the memory stays for the next frame.
  void Clear(int32_t network);
  // Empties them all. A playback run does not: the frame strings live as long as the program,
  // so what one run left unsent (and the port opener's greeting) leaves at the next frame send.
  void ClearAll();

 private:
  std::array<std::vector<uint8_t>, kNetworks> strings_;
};

}  // namespace modPlayback
