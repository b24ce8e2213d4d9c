#include "importers/shared/staged_events.h"

#include <algorithm>

#include "data_model/timeline.h"

namespace velkin::importers {

int32_t StagedEvents::LastSnapPoint() const {
  if (snap_points_.empty()) return 0;
  return *std::max_element(snap_points_.begin(), snap_points_.end());
}

void StagedEvents::Commit() {
  builder_.Commit();
  std::sort(snap_points_.begin(), snap_points_.end());
  snap_points_.erase(std::unique(snap_points_.begin(), snap_points_.end()), snap_points_.end());
  for (const int32_t s : snap_points_) timeline_.Add(s);
  snap_points_.clear();
}

}  // namespace velkin::importers
