#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace VelkinData3 {

// Asks for huge pages behind a large, not yet touched buffer: long fields of a hundred
// megabytes otherwise cost one page fault per 4 KB when first written. Only a hint.
inline void AdviseLargeBuffer(void* data, size_t size) {
  constexpr size_t kWorthIt = size_t{4} << 20;
  constexpr uintptr_t kPage = 4096;
  if (size < kWorthIt) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reserves room for `count` elements and asks for huge pages behind it before it is touched.
template <typename Container>
void ReserveLarge(Container& c, size_t count) {
  c.reserve(count);
  AdviseLargeBuffer(c.data(), c.capacity() * sizeof(*c.data()));
}

}  // namespace VelkinData3
