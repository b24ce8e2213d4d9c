#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace VelkinData3 {

// How many rows hold each name, open addressed over one block of slots, the names' units in one
// arena: a load or an import adds a name per channel, and a node and a string per name cost two
// allocations and fresh pages each time. A name whose count drops to 0 is gone; the arena is
// rebuilt once the units of gone names outnumber the live ones, so renames cannot grow it
// without bound.
class NameCounts {
 public:
  // Room for `names` names of `units` UTF-16 units in all, taken once.
  void Reserve(size_t names, size_t units);
  void Clear();

  bool Contains(std::u16string_view name) const { return Slot(name.data(), name.size()) >= 0; }
  // The same answer as for the name widened unit by unit, without widening it: for ASCII.
  bool ContainsAscii(std::string_view name) const { return Slot(name.data(), name.size()) >= 0; }
  int32_t Count(std::u16string_view name) const;
  // Adds `delta` to the name's count (from 0 when absent); a count that reaches 0 or less
  // removes the name.
  void Change(std::u16string_view name, int32_t delta);
  // Counts a name no row holds yet once; false, with nothing changed, when a row holds it.
  bool InsertNew(std::u16string_view name);

  size_t size() const { return used_; }
  // Units the arena holds, live and gone; for tests of its bound.
  size_t ArenaUnits() const { return arena_.size(); }

 private:
  // `count` 0 marks a free slot. The arena holds each name as its length, then its units.
  struct Entry {
    uint32_t hash;
    uint32_t offset;
    int32_t count;
  };
  template <typename Unit>
  static uint32_t Hash(const Unit* p, size_t n);
  template <typename Unit>
  bool Holds(const Entry& e, const Unit* p, size_t n) const;
  // The slot holding the name, or -1.
  template <typename Unit>
  int64_t Slot(const Unit* p, size_t n) const;
  // The slot holding the name, else the free slot where it would go (after growing, if need be).
  size_t Probe(std::u16string_view name, uint32_t hash, bool* found);
  void Append(size_t slot, std::u16string_view name, uint32_t hash, int32_t count);
  void Erase(size_t slot);
  void Rehash(size_t slots);
  void Compact();

  std::vector<Entry> slots_;  // a power of two of them, at most three quarters used
  std::vector<char16_t> arena_;
  size_t used_ = 0;
  size_t dead_units_ = 0;  // arena units of names no longer counted
};

}  // namespace VelkinData3
