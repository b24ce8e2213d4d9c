#include "importers/shared/staged_events.h"

#include <algorithm>

#include "data_model/events.h"
#include "data_model/timeline.h"

namespace velkin::importers {

StagedEvents::Event* StagedEvents::Add(int32_t network, int32_t device, int32_t channel,
                                       int32_t sample_number, bool overwrite) {
  auto& run = events_[Address{network, device, channel}];
  // Files list a channel's effects in time order, so the usual insert is at the end.
  if (run.empty() || sample_number > run.rbegin()->first) {
    ++event_count_;
    return &run.emplace_hint(run.end(), sample_number, Event{})->second;
  }
  const auto it = run.lower_bound(sample_number);
  if (it != run.end() && it->first == sample_number) {
    if (!overwrite) return nullptr;
    it->second = Event{};
    return &it->second;
  }
  ++event_count_;
  return &run.emplace_hint(it, sample_number, Event{})->second;
}

bool StagedEvents::MoveAddress(int32_t network, int32_t device, int32_t channel, int32_t to_network,
                               int32_t to_device, int32_t to_channel) {
  const Address from{network, device, channel};
  const Address to{to_network, to_device, to_channel};
  if (from == to) return true;
  const auto dest = events_.find(to);
  if (dest != events_.end() && !dest->second.empty()) return false;
  auto node = events_.extract(from);
  if (node.empty()) return true;
  if (dest != events_.end()) events_.erase(dest);
  node.key() = to;
  events_.insert(std::move(node));
  return true;
}

int32_t StagedEvents::LastSnapPoint() const {
  if (snap_points_.empty()) return 0;
  return *std::max_element(snap_points_.begin(), snap_points_.end());
}

void StagedEvents::CommitTo(VelkinData3::Events& events, VelkinData3::Timeline& timeline) {
  for (const auto& [address, run] : events_) {
    const auto& [network, device, channel] = address;
    for (const auto& [sample, e] : run) {
      const int32_t row = events.Add(network, device, channel, sample, false);
      if (row < 0) continue;  // a key the table cannot hold
      events.SetCommand(row, e.command);
      events.SetStartIntensity(row, e.start_intensity);
      events.SetEndIntensity(row, e.end_intensity);
    }
  }
  std::sort(snap_points_.begin(), snap_points_.end());
  snap_points_.erase(std::unique(snap_points_.begin(), snap_points_.end()), snap_points_.end());
  for (const int32_t s : snap_points_) timeline.Add(s);
}

}  // namespace velkin::importers
