/*
 * Keeps values by channel address in a single hash table with linear probing. A lookup starts at
 * the hashed slot and walks on, wrapping round, until it meets the address or a free slot. This
 * ends because insertion grows the table before it is more than half full. Growing places every
 * entry anew, since the slot depends on the table's size.
 */
#include "data_model/address_index.h"

#include <algorithm>

namespace VelkinData3 {

size_t AddressIndex::Hash(const ChannelAddress& a) {
  const auto& [n, d, c] = a;
  uint64_t h = static_cast<uint32_t>(n);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(d);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c);
  h *= 0x9E3779B97F4A7C15ull;
  // Folds the high half into the low bits, the ones the slot mask keeps.
  return static_cast<size_t>(h ^ (h >> 32));
}

void AddressIndex::clear() {
  slots_.clear();
  count_ = 0;
}

void AddressIndex::reserve(size_t entries) {
  // Doubling keeps the size a power of two, as the masks need: 100 entries give 256 slots.
  size_t slots = 16;
  while (slots < 2 * entries) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
}

void AddressIndex::Grow(size_t slots) {
  std::vector<Slot> old(slots, Slot{0, 0, 0, -1});
  old.swap(slots_);
  count_ = 0;
  for (const Slot& s : old) {
    if (s.value >= 0) insert(ChannelAddress{s.network, s.device, s.channel}, s.value);
  }
}

int32_t AddressIndex::find(const ChannelAddress& a) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  const auto& [n, d, c] = a;
  for (size_t i = Hash(a) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.value < 0) return -1;
    if (s.network == n && s.device == d && s.channel == c) return s.value;
  }
}

// Does not check whether the address is already held. With 16 slots, the ninth insertion doubles
// the table.
void AddressIndex::insert(const ChannelAddress& a, int32_t value) {
  if (2 * (count_ + 1) > slots_.size()) Grow(std::max<size_t>(16, 2 * slots_.size()));
  const size_t mask = slots_.size() - 1;
  size_t i = Hash(a) & mask;
  while (slots_[i].value >= 0) i = (i + 1) & mask;
  const auto& [n, d, c] = a;
  slots_[i] = Slot{n, d, c, value};
  ++count_;
}

// Slots stay put, as only the address is hashed. New values must not be negative, which would mark
// a slot free.
void AddressIndex::Renumber(const std::vector<int32_t>& new_value) {
  for (Slot& s : slots_) {
    if (s.value >= 0 && static_cast<size_t>(s.value) < new_value.size()) {
      s.value = new_value[static_cast<size_t>(s.value)];
    }
  }
}

std::vector<std::pair<ChannelAddress, int32_t>> AddressIndex::entries() const {
  std::vector<std::pair<ChannelAddress, int32_t>> out;
  out.reserve(count_);
  for (const Slot& s : slots_) {
    if (s.value >= 0) out.emplace_back(ChannelAddress{s.network, s.device, s.channel}, s.value);
  }
  return out;
}

}  // namespace VelkinData3
