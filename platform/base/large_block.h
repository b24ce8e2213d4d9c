#pragma once

#include <cstddef>
#include <cstdint>

// Memory for the large buffers of the suite (row stores, long fields, whole files): small blocks
// from the heap, large ones as mapped pages that grow by remapping without a copy, and a
// huge-page hint behind every large buffer so that first writes do not fault every 4 KB.
namespace velkin::memory {

// Blocks from this size on are mapped and advised.
inline constexpr size_t kLargeBlockBytes = size_t{4} << 20;

// Asks for huge pages behind a large, not yet touched buffer. Only a hint.
void AdviseLargeBuffer(void* data, size_t size);

// Reserves room for `count` elements and asks for huge pages behind it before it is touched.
template <typename Container>
void ReserveLarge(Container& c, size_t count) {
  c.reserve(count);
  AdviseLargeBuffer(c.data(), c.capacity() * sizeof(*c.data()));
}

// A growable block of bytes, owned by whoever holds it (free it with FreeLargeBlock).
struct LargeBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
  bool mapped = false;
};

// Gives `block` room for `size` bytes, keeping its first `keep` bytes (at most its old size).
// False, with the block unchanged, when the memory is not there.
bool ResizeLargeBlock(LargeBlock& block, size_t size, size_t keep);
void FreeLargeBlock(LargeBlock& block);

}  // namespace velkin::memory
