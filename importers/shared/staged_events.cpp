#include "importers/shared/staged_events.h"

#include <algorithm>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/events.h"
#include "data_model/timeline.h"
#include "platform/base/velkin_error.h"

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
  if (!BulkLoad(events)) AddEach(events);
  std::sort(snap_points_.begin(), snap_points_.end());
  snap_points_.erase(std::unique(snap_points_.begin(), snap_points_.end()), snap_points_.end());
  for (const int32_t s : snap_points_) timeline.Add(s);
}

bool StagedEvents::BulkLoad(VelkinData3::Events& events) const {
  // A bulk load replaces the table, so it serves only an empty one.
  if (events.GetBounds() >= 0) return false;
  std::vector<VelkinData3::EventRecord> records;
  records.reserve(event_count_);
  for (const auto& [address, run] : events_) {
    const auto& [network, device, channel] = address;
    for (const auto& [sample, e] : run) {
      VelkinData3::EventRecord r;
      r.SampleNumber = sample;
      r.Network = network;
      r.Device = device;
      r.Channel = channel;
      r.Command = e.command;
      r.StartIntensity = e.start_intensity;
      r.EndIntensity = e.end_intensity;
      records.push_back(r);
    }
  }
  try {
    events.BulkCreate(records);
  } catch (const VelkinError& e) {
    // A key too long for the table refuses the whole load and leaves the table as it was;
    // adding one by one then drops just that event, as Events::Add does.
    if (e.number() != err::kOverflow) throw;
    return false;
  }
  return true;
}

void StagedEvents::AddEach(VelkinData3::Events& events) const {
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
}

}  // namespace velkin::importers
