/*
 * Counts names in a linear-probed table whose entries point into one shared arena of UTF-16 units.
 * Lookups go through Slot and change nothing. Change and InsertNew hash the name once and let
 * Probe find its entry or a free slot, growing the table first if needed; they then append, adjust
 * or erase. Entries refer to the arena by offset, so Rehash moves entries without touching the
 * arena, while Compact must rewrite the offsets.
 */
#include "data_model/name_counts.h"

#include <algorithm>

namespace VelkinData3 {
namespace {
// Going through unsigned char stops sign extension: byte 0xE9 gives 0x00E9, not 0xFFE9.
uint16_t UnitValue(char c) { return static_cast<unsigned char>(c); }
uint16_t UnitValue(char16_t c) { return c; }

size_t SlotsFor(size_t names) {
  // Keeps the table at most three quarters full: 100 names take 256 slots, since 128 * 3 = 384 is
  // below 400.
  size_t slots = 16;
  while (slots * 3 < names * 4) slots *= 2;
  return slots;
}
}  // namespace

// FNV-1a over the unit values, then mixed so that the low bits, which pick the slot, depend on
// every unit.
template <typename Unit>
uint32_t NameCounts::Hash(const Unit* p, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ UnitValue(p[i])) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

template <typename Unit>
bool NameCounts::Holds(const Entry& e, const Unit* p, size_t n) const {
  const char16_t* held = arena_.data() + e.offset;
  if (held[0] != n) return false;
  ++held;
  for (size_t i = 0; i < n; ++i) {
    if (held[i] != UnitValue(p[i])) return false;
  }
  return true;
}

template <typename Unit>
int64_t NameCounts::Slot(const Unit* p, size_t n) const {
  // With no slots the mask below would wrap to all ones and the probe would read out of range.
  if (used_ == 0) return -1;
  const uint32_t h = Hash(p, n);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Entry& e = slots_[i];
    // A free slot ends the probe, and the load limit guarantees that one exists.
    if (e.count == 0) return -1;
    if (e.hash == h && Holds(e, p, n)) return static_cast<int64_t>(i);
  }
}

template int64_t NameCounts::Slot(const char*, size_t) const;
template int64_t NameCounts::Slot(const char16_t*, size_t) const;

void NameCounts::Reserve(size_t names, size_t units) {
  const size_t slots = SlotsFor(names);
  if (slots > slots_.size()) Rehash(slots);
  arena_.reserve(units + names);  // each name's length too
}

void NameCounts::Clear() {
  slots_ = {};
  arena_ = {};
  used_ = 0;
  dead_units_ = 0;
}

int32_t NameCounts::Count(std::u16string_view name) const {
  const int64_t s = Slot(name.data(), name.size());
  return s < 0 ? 0 : slots_[static_cast<size_t>(s)].count;
}

size_t NameCounts::Probe(std::u16string_view name, uint32_t hash, bool* found) {
  for (int pass = 0;; ++pass) {
    if (!slots_.empty()) {
      const size_t mask = slots_.size() - 1;
      size_t i = hash & mask;
      for (; slots_[i].count != 0; i = (i + 1) & mask) {
        if (slots_[i].hash == hash && Holds(slots_[i], name.data(), name.size())) {
          *found = true;
          return i;
        }
      }
      // Only a new name can trigger growth: 16 slots take 12 names, and the 13th doubles them
      // since 13 * 4 exceeds 48. After a rehash there is room, so the second pass skips the test.
      if (pass > 0 || (used_ + 1) * 4 <= slots_.size() * 3) {
        *found = false;
        return i;
      }
    }
    Rehash(std::max<size_t>(16, 2 * slots_.size()));
  }
}

void NameCounts::Append(size_t slot, std::u16string_view name, uint32_t hash, int32_t count) {
  slots_[slot] = Entry{hash, static_cast<uint32_t>(arena_.size()), count};
  arena_.push_back(static_cast<char16_t>(name.size()));
  arena_.insert(arena_.end(), name.begin(), name.end());
  ++used_;
}

void NameCounts::Change(std::u16string_view name, int32_t delta) {
  if (delta == 0) return;
  const uint32_t hash = Hash(name.data(), name.size());
  bool found = false;
  const size_t slot = Probe(name, hash, &found);
  if (!found) {
    if (delta > 0) Append(slot, name, hash, delta);
    return;
  }
  Entry& e = slots_[slot];
  e.count += delta;
  if (e.count <= 0) Erase(slot);
}

bool NameCounts::InsertNew(std::u16string_view name) {
  const uint32_t hash = Hash(name.data(), name.size());
  bool found = false;
  const size_t slot = Probe(name, hash, &found);
  if (found) return false;
  Append(slot, name, hash, 1);
  return true;
}

// Linear probing without markers for removed names: the names after the freed slot that would
// not be found past the gap move back into it.
void NameCounts::Erase(size_t slot) {
  const size_t mask = slots_.size() - 1;
  // Read before the loop below may overwrite this slot; the extra 1 is the stored length.
  dead_units_ += 1u + arena_[slots_[slot].offset];
  --used_;
  size_t gap = slot;
  for (size_t j = (gap + 1) & mask; slots_[j].count != 0; j = (j + 1) & mask) {
    const size_t home = slots_[j].hash & mask;
    // Both distances run back from j, wrapping. With the gap at 3 and j at 5, home 2 moves (3 >=
    // 2), but home 4 stays (1 < 2), since a probe starting at 4 would miss slot 3.
    if (((j - home) & mask) >= ((j - gap) & mask)) {
      slots_[gap] = slots_[j];
      gap = j;
    }
  }
  slots_[gap].count = 0;
  if (dead_units_ > arena_.size() - dead_units_) Compact();
}

void NameCounts::Rehash(size_t slots) {
  std::vector<Entry> old(slots, Entry{0, 0, 0});
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Entry& e : old) {
    if (e.count == 0) continue;
    // Stored names are distinct, so the first free slot will do, with no comparison.
    size_t i = e.hash & mask;
    while (slots_[i].count != 0) i = (i + 1) & mask;
    slots_[i] = e;
  }
}

void NameCounts::Compact() {
  // Slot order differs from arena order, so copying within the arena could overwrite names still
  // to be moved.
  std::vector<char16_t> live;
  live.reserve(arena_.size() - dead_units_);
  for (Entry& e : slots_) {
    if (e.count == 0) continue;
    const size_t n = 1u + arena_[e.offset];
    const auto from = arena_.begin() + static_cast<ptrdiff_t>(e.offset);
    e.offset = static_cast<uint32_t>(live.size());
    live.insert(live.end(), from, from + static_cast<ptrdiff_t>(n));
  }
  arena_.swap(live);
  dead_units_ = 0;
}

}  // namespace VelkinData3
