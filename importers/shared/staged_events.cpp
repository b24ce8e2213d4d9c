#include "importers/shared/staged_events.h"

#include <algorithm>
#include <utility>

#include "data_model/timeline.h"

namespace velkin::importers {
namespace {
// Sorts and drops repeats. An import gives every channel's times again, so the points are many
// and mostly repeats: three radix passes of 11 bits cost less than a comparison sort's log n,
// and their counts fit in 16 KB instead of the fresh pages that 16-bit digits would need.
void SortUnique(std::vector<int32_t>& points) {
  const size_t n = points.size();
  if (n < 4096) {
    std::sort(points.begin(), points.end());
  } else {
    // As unsigned numbers with the sign bit flipped, the order is that of the signed ones.
    auto key = [](int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; };
    std::vector<int32_t> other(n);
    std::vector<size_t> start(size_t{1} << 11);
    for (const int shift : {0, 11, 22}) {
      std::fill(start.begin(), start.end(), 0);
      for (const int32_t v : points) ++start[(key(v) >> shift) & 0x7FF];
      size_t sum = 0;
      for (size_t& s : start) sum += std::exchange(s, sum);
      for (const int32_t v : points) other[start[(key(v) >> shift) & 0x7FF]++] = v;
      points.swap(other);
    }
  }
  points.erase(std::unique(points.begin(), points.end()), points.end());
}
}  // namespace

int32_t StagedEvents::LastSnapPoint() const {
  if (snap_points_.empty()) return 0;
  return *std::max_element(snap_points_.begin(), snap_points_.end());
}

void StagedEvents::Commit() {
  builder_.Commit();
  SortUnique(snap_points_);
  for (const int32_t s : snap_points_) timeline_.Add(s);
  snap_points_.clear();
}

}  // namespace velkin::importers
