/*
 * Gives a byte block its memory by one of two routes chosen by size: the heap below
 * kLargeBlockBytes, anonymous mappings from there on. ResizeLargeBlock moves a block between the
 * two when it crosses that size, and the mapped flag it leaves tells FreeLargeBlock and the next
 * resize how the memory has to be released.
 */
#include "platform/base/large_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velkin::memory {
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr uintptr_t kPage = 4096;
// The mask works because the page size is a power of two: 5 MB becomes 6 MB.
size_t RoundToHugePage(size_t n) { return (n + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void AdviseLargeBuffer(void* data, size_t size) {
  if (size < kLargeBlockBytes) return;
  // madvise wants a page-aligned start, so the range shrinks inward to the whole pages of the
  // buffer.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void FreeLargeBlock(LargeBlock& block) {
  if (block.mapped) {
    ::munmap(block.data, block.size);
  } else {
    std::free(block.data);
  }
  block = {};
}

bool ResizeLargeBlock(LargeBlock& block, size_t size, size_t keep) {
  keep = std::min({keep, block.size, size});
  if (size < kLargeBlockBytes) {
    if (block.mapped) {
      void* small = std::malloc(size);
      if (!small) return false;
      std::memcpy(small, block.data, keep);
      FreeLargeBlock(block);
      block.data = static_cast<uint8_t*>(small);
    } else {
      void* grown = std::realloc(block.data, size);
      if (!grown && size > 0) return false;
      block.data = static_cast<uint8_t*>(grown);
    }
    block.size = size;
    return true;
  }
  size = RoundToHugePage(size);
  void* mapped;
  if (block.mapped) {
    // mremap carries the contents over itself, and a failure leaves the old mapping in place.
    mapped = ::mremap(block.data, block.size, size, MREMAP_MAYMOVE);
    if (mapped == MAP_FAILED) return false;
  } else {
    mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    if (keep > 0) std::memcpy(mapped, block.data, keep);
    // Freed only once the new mapping holds the copy, so a failed mmap leaves the block unchanged.
    std::free(block.data);
  }
  AdviseLargeBuffer(mapped, size);
  block.data = static_cast<uint8_t*>(mapped);
  block.size = size;
  block.mapped = true;
  return true;
}

}  // namespace velkin::memory
