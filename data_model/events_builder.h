#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "data_model/address_index.h"
#include "data_model/events.h"
#include "platform/base/large_block.h"

namespace VelkinData3 {

// Many events for one Events table, written in a single pass. Events::Add inserts a row by
// moving every later row, so events arriving channel by channel (an import, a paste, an undo)
// would cost time in proportion to the table for each one; staged here and committed in key
// order, the table is written once.
//
// Add and its refusals are exactly those of Events::Add on the table as it stands plus what
// was added before, so the committed table is the one adding straight to it would give. The
// table must not change between the builder's creation and its Commit.
class EventsBuilder {
 public:
  // An event's own fields, blank when added; the caller fills them in.
  struct Fields {
    int32_t Command = 0;
    int32_t StartIntensity = 0;
    int32_t EndIntensity = 0;
    int32_t ShortInterval = 0;
    int32_t LongInterval = 0;
    int32_t Setting = 0;  // Setting(0)
    bool operator==(const Fields&) const = default;
  };

  explicit EventsBuilder(Events& target);
  EventsBuilder(const EventsBuilder&) = delete;
  EventsBuilder& operator=(const EventsBuilder&) = delete;
  ~EventsBuilder();

  // As Events::Add: the fields of a new blank event, nullptr (refused) when the address and
  // sample cannot be stored, or when an event is there and `overwrite` is not set. With
  // `overwrite` an event there is replaced by a blank one (a channel's initial event at sample
  // -1 included: it is never doubled). Valid until the next change.
  Fields* Add(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
              bool overwrite = false) {
    // The usual adds of an import, inline: at the address added to last, a later event for an
    // empty table at a sample whose key is known to fit into room already there, or the last
    // event again.
    if (last_run_ >= 0 && Address{network, device, channel} == last_address_) {
      Run& run = runs_[static_cast<size_t>(last_run_)];
      if (run.size > 0) {
        Staged& last = Event(run, run.size - 1);
        if (sample_number == last.sample) {
          if (!overwrite) return nullptr;
          last.fields = Fields{};
          return &last.fields;
        }
        if (target_bounds_ < 0 && sample_number > last.sample && sample_number >= 0 &&
            sample_number <= last_fitting_sample_ && run.size < run.capacity) {
          ++count_;
          Staged& added = Event(run, run.size++);
          added = Staged{sample_number, Fields{}};
          return &added.fields;
        }
      }
    }
    return AddAnywhere(network, device, channel, sample_number, overwrite);
  }

  // Makes room for `addresses` more addresses and `events` more events in all, so that an
  // import that knows its channels and effects grows its storage once.
  void Reserve(size_t addresses, size_t events);

  // Makes room for `count` more events at the address, which are then added without moving
  // the ones before: an import knows how many effects a channel lists.
  void Reserve(int32_t network, int32_t device, int32_t channel, size_t count);

  // Gives the events added for one address to another, their rate bytes cleared as
  // Events::MoveGroup clears them; true when done or when there are none to move. False, with
  // nothing changed, when the destination has events (added or in the table) or cannot store one of
  // the samples. Rows already in the table do not move.
  bool MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel, int32_t dest_network,
                 int32_t dest_device, int32_t dest_channel);

  // Events added and not replaced since.
  size_t size() const { return count_; }

  // Writes the table in one pass (raising Refresh once when anything changed) and empties the
  // builder. Throws VelkinError, leaving the table as it was, when it cannot hold the rows.
  // `layout`, when given, gets the table's layout after the commit where the commit reads it
  // on the way (a few rows into a large table); else it is left incomplete.
  void Commit(Events::RowLayout* layout = nullptr);

 private:
  using Address = ChannelAddress;
  struct Staged {
    int32_t sample;
    Fields fields;
  };
  // One address's events, sorted by sample, in a slice of the pool: files list a channel's
  // events in time order, so nearly every add is an append. A slice outgrown moves to the
  // pool's end, leaving a hole, unless it is at the end already.
  struct Run {
    Address address;
    uint32_t begin = 0, size = 0, capacity = 0;
  };

  Staged& Event(const Run& run, size_t i) { return Pool()[run.begin + i]; }
  Staged* Pool() { return reinterpret_cast<Staged*>(pool_.data); }
  // The run of the address, made when there is none; its position in runs_.
  int32_t RunOf(const Address& address);
  int32_t FindRun(const Address& address) const;  // -1 when there is none
  // Gives the run room for `extra` more events.
  void Grow(Run& run, size_t extra);
  // Gives the pool room for `events` events, holes included.
  void GrowPool(size_t events);
  Fields* AddAnywhere(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
                      bool overwrite);
  // Runs in address order.
  std::vector<const Run*> Ordered() const;
  void Clear();

  Events& target_;
  int32_t target_bounds_;  // the table's bounds at creation, checked at Commit
  // Every address's run, in the order first staged; empty runs may stay behind. Imports stage
  // addresses in rising order: while that holds, runs are found by a binary search and need no
  // index.
  std::vector<Run> runs_;
  bool runs_rising_ = true;
  AddressIndex index_;  // position in runs_ by address, once runs_ stops rising
  // Every run's events in one block: a block per address cost an allocation and fresh pages
  // for each of an import's channels.
  velkin::memory::LargeBlock pool_;
  uint32_t pool_used_ = 0;  // in events, holes included
  // The run of the last add: an import adds a channel's events one after another.
  Address last_address_{};
  int32_t last_run_ = -1;
  // Every sample from 0 to this has keys that fit at the last run's address: key lengths grow
  // with the sample's digits alone.
  int32_t last_fitting_sample_ = -1;
  std::vector<int32_t> replaced_;  // table rows an overwriting Add replaced
  size_t count_ = 0;
};

}  // namespace VelkinData3
