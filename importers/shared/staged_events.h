#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace VelkinData3 {
class Events;
class Timeline;
}  // namespace VelkinData3

namespace velkin::importers {

// Events and snap points of an import, kept apart until the end and then written to the
// sequence in key order. The event table inserts a row by moving every later row, so events
// arriving channel by channel in file order would cost time in proportion to the table size
// for each event; written in key order every insert is an append. Add and the refusals follow
// Events::Add exactly, so the result is the same as adding straight to the table.
class StagedEvents {
 public:
  struct Event {
    int32_t command = 0;
    int32_t start_intensity = 0;
    int32_t end_intensity = 0;
  };

  // As Events::Add: the event at that address and sample, new and blank, or replacing the
  // existing one when `overwrite` is set; nullptr (refused) when one exists and it is not.
  // The pointer is valid until the next change.
  Event* Add(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
             bool overwrite);
  // Gives the events of one address to another address that has none; false, with nothing
  // changed, when the destination has events.
  bool MoveAddress(int32_t network, int32_t device, int32_t channel, int32_t to_network,
                   int32_t to_device, int32_t to_channel);

  void AddSnapPoint(int32_t sample_number) {
    // A repeat of the last one changes nothing: they are made unique at the commit.
    if (snap_points_.empty() || snap_points_.back() != sample_number) {
      snap_points_.push_back(sample_number);
    }
  }
  // The greatest snap point; 0 when there is none.
  int32_t LastSnapPoint() const;

  size_t EventCount() const { return event_count_; }

  // Writes every event (key order) and snap point (time order) into the tables.
  void CommitTo(VelkinData3::Events& events, VelkinData3::Timeline& timeline);

 private:
  // Writes the events into an empty table in one load; false, with the table unchanged, when
  // the table has rows or holds a key it cannot store.
  bool BulkLoad(VelkinData3::Events& events) const;
  void AddEach(VelkinData3::Events& events) const;

  using Address = std::tuple<int32_t, int32_t, int32_t>;
  std::map<Address, std::map<int32_t, Event>> events_;
  std::vector<int32_t> snap_points_;
  size_t event_count_ = 0;
};

}  // namespace velkin::importers
