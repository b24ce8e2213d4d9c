#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data_model/events_builder.h"

namespace VelkinData3 {
class Events;
class Timeline;
}  // namespace VelkinData3

namespace velkin::importers {

// Events and snap points of an import, kept apart until the end and then written to the
// sequence in one pass each. Events go through the data model's EventsBuilder, so they follow
// Events::Add exactly while costing an append each.
class StagedEvents {
 public:
  using Event = VelkinData3::EventsBuilder::Fields;

  StagedEvents(VelkinData3::Events& events, VelkinData3::Timeline& timeline)
      : builder_(events), timeline_(timeline) {}

  // As Events::Add: the fields of a new blank event, or nullptr (refused). Valid until the next
  // change.
  Event* Add(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
             bool overwrite) {
    return builder_.Add(network, device, channel, sample_number, overwrite);
  }
  // Room for `addresses` more addresses and `events` more events in all (a hint).
  void Reserve(size_t addresses, size_t events) { builder_.Reserve(addresses, events); }
  // Room for `count` more events at the address (a hint: adds work without it).
  void Reserve(int32_t network, int32_t device, int32_t channel, size_t count) {
    builder_.Reserve(network, device, channel, count);
  }
  // Gives the events of one address to another that has none; false, with nothing changed,
  // when the destination has events.
  bool MoveAddress(int32_t network, int32_t device, int32_t channel, int32_t to_network,
                   int32_t to_device, int32_t to_channel) {
    return builder_.MoveGroup(network, device, channel, to_network, to_device, to_channel);
  }

  void AddSnapPoint(int32_t sample_number) {
    // A repeat of the last one changes nothing: they are made unique at the commit.
    if (snap_points_.empty() || snap_points_.back() != sample_number) {
      snap_points_.push_back(sample_number);
    }
  }
  // The greatest snap point; 0 when there is none.
  int32_t LastSnapPoint() const;

  size_t EventCount() const { return builder_.size(); }

  // Writes every event (key order) and snap point (time order) into the tables.
  void Commit();

 private:
  VelkinData3::EventsBuilder builder_;
  VelkinData3::Timeline& timeline_;
  std::vector<int32_t> snap_points_;
};

}  // namespace velkin::importers
