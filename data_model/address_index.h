#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace VelkinData3 {

// Network, device and channel: the address of a channel and of its events.
using ChannelAddress = std::tuple<int32_t, int32_t, int32_t>;

// A value (a row, a position) by channel address, open addressed in one block: lookups run
// once or twice for every channel a load or an import adds, and a node per entry made each
// one a cache miss and each insert an allocation.
class AddressIndex {
 public:
  bool empty() const { return count_ == 0; }
  void clear();
  void reserve(size_t entries);
  int32_t find(const ChannelAddress& a) const;  // -1 when absent
  // An address not yet held; `value` must be 0 or more.
  void insert(const ChannelAddress& a, int32_t value);
  std::vector<std::pair<ChannelAddress, int32_t>> entries() const;
  // Each value v held becomes new_value[v] (values beyond it stay).
  void Renumber(const std::vector<int32_t>& new_value);

 private:
  struct Slot {
    int32_t network, device, channel, value;  // value -1: free
  };
  static size_t Hash(const ChannelAddress& a);
  void Grow(size_t slots);
  std::vector<Slot> slots_;  // a power of two of them, at most half used
  size_t count_ = 0;
};

}  // namespace VelkinData3
