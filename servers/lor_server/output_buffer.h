#pragma once

// The bytes waiting for the next write to the adapter. Allocated once; packets are appended
// whole or not at all.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace velkin::lor_server {

class OutputBuffer {
 public:
  static constexpr size_t kCapacity = 50001;

  OutputBuffer() : bytes_(kCapacity) {}

  // False, leaving the buffer as it was, when the packet does not fit the rest of it.
  bool Append(std::span<const uint8_t> packet) {
    if (packet.size() > kCapacity - length_) return false;
    std::memcpy(bytes_.data() + length_, packet.data(), packet.size());
    length_ += packet.size();
    return true;
  }
  std::span<const uint8_t> Bytes() const { return {bytes_.data(), length_}; }
  size_t Length() const { return length_; }
  void Clear() { length_ = 0; }

 private:
  std::vector<uint8_t> bytes_;
  size_t length_ = 0;
};

}  // namespace velkin::lor_server
