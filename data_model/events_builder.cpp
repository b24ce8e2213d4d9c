#include "data_model/events_builder.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "data_model/event_record.h"
#include "data_model/events.h"

namespace VelkinData3 {

namespace {
// Up to one new row for this many of the table's, they go in by moving rows, not rewriting them.
constexpr size_t kFewPerRow = 8;
}  // namespace

EventsBuilder::EventsBuilder(Events& target)
    : target_(target), target_bounds_(target.GetBounds()) {}

EventsBuilder::~EventsBuilder() { velkin::memory::FreeLargeBlock(pool_); }

int32_t EventsBuilder::FindRun(const Address& address) const {
  if (!runs_rising_) return index_.find(address);
  const auto it = std::lower_bound(runs_.begin(), runs_.end(), address,
                                   [](const Run& r, const Address& a) { return r.address < a; });
  return it != runs_.end() && it->address == address ? static_cast<int32_t>(it - runs_.begin())
                                                     : -1;
}

int32_t EventsBuilder::RunOf(const Address& address) {
  if (last_run_ < 0 || address != last_address_) {
    // Imports stage channels in rising address order: a new last address needs no search.
    const bool new_last = runs_rising_ && (runs_.empty() || runs_.back().address < address);
    int32_t found = new_last ? -1 : FindRun(address);
    if (found < 0) {
      found = static_cast<int32_t>(runs_.size());
      if (runs_rising_ && !runs_.empty() && !(runs_.back().address < address)) {
        runs_rising_ = false;
        index_.reserve(std::max(runs_.size() + 1, runs_.capacity()));
        for (size_t i = 0; i < runs_.size(); ++i) {
          index_.insert(runs_[i].address, static_cast<int32_t>(i));
        }
      }
      runs_.push_back(Run{address});
      if (!runs_rising_) index_.insert(address, found);
    }
    last_run_ = found;
    last_address_ = address;
    const auto& [n, d, c] = address;
    last_fitting_sample_ = Events::LargestFittingSample(n, d, c);
  }
  return last_run_;
}

void EventsBuilder::GrowPool(size_t events) {
  // Positions are 32 bits: a table holds fewer rows than that anyway.
  if (events > UINT32_MAX) throw std::bad_alloc();
  if (events * sizeof(Staged) <= pool_.size) return;
  const size_t bytes = std::max(events, 2 * pool_.size / sizeof(Staged)) * sizeof(Staged);
  if (!velkin::memory::ResizeLargeBlock(pool_, bytes, size_t{pool_used_} * sizeof(Staged))) {
    throw std::bad_alloc();
  }
}

void EventsBuilder::Grow(Run& run, size_t extra) {
  if (run.capacity - run.size >= extra) return;
  const bool at_end = run.begin + run.capacity == pool_used_ && run.capacity > 0;
  // Doubling keeps the holes left behind no larger than the events themselves.
  const size_t capacity = std::max({run.size + extra, size_t{2} * run.capacity, size_t{4}});
  const size_t begin = at_end ? run.begin : pool_used_;
  GrowPool(begin + capacity);
  if (!at_end) std::copy_n(Pool() + run.begin, run.size, Pool() + begin);
  run.begin = static_cast<uint32_t>(begin);
  run.capacity = static_cast<uint32_t>(capacity);
  pool_used_ = static_cast<uint32_t>(begin + capacity);
}

void EventsBuilder::Reserve(size_t addresses, size_t events) {
  runs_.reserve(runs_.size() + addresses);
  GrowPool(size_t{pool_used_} + events);
}

EventsBuilder::Fields* EventsBuilder::AddAnywhere(int32_t network, int32_t device, int32_t channel,
                                                  int32_t sample_number, bool overwrite) {
  if (!Events::KeysFit(network, device, channel, sample_number)) return nullptr;
  Run& run = runs_[static_cast<size_t>(RunOf(Address{network, device, channel}))];
  Staged* const first = Pool() + run.begin;
  // Files and pastes list a channel's events in time order, so the usual add is an append.
  const bool after_all = run.size == 0 || sample_number > first[run.size - 1].sample;
  size_t at = after_all
                  ? run.size
                  : static_cast<size_t>(
                        std::lower_bound(first, first + run.size, sample_number,
                                         [](const Staged& e, int32_t s) { return e.sample < s; }) -
                        first);
  if (at < run.size && first[at].sample == sample_number) {
    if (!overwrite) return nullptr;
    first[at].fields = Fields{};  // the initial event too: cleared in place, never doubled
    return &first[at].fields;
  } else if (target_bounds_ >= 0) {
    const int32_t row = target_.ExactRow(network, device, channel, sample_number);
    if (row >= 0) {
      if (!overwrite) return nullptr;
      replaced_.push_back(row);  // a blank row in its place, as Events::Add leaves one
    }
  }
  Grow(run, 1);
  Staged* const events = Pool() + run.begin;
  std::copy_backward(events + at, events + run.size, events + run.size + 1);
  ++run.size;
  ++count_;
  events[at] = Staged{sample_number, Fields{}};
  return &events[at].fields;
}

void EventsBuilder::Reserve(int32_t network, int32_t device, int32_t channel, size_t count) {
  Grow(runs_[static_cast<size_t>(RunOf(Address{network, device, channel}))], count);
}

std::vector<const EventsBuilder::Run*> EventsBuilder::Ordered() const {
  std::vector<const Run*> order;
  order.reserve(runs_.size());
  for (const Run& run : runs_) order.push_back(&run);
  if (!runs_rising_) {
    std::sort(order.begin(), order.end(),
              [](const Run* x, const Run* y) { return x->address < y->address; });
  }
  return order;
}

void EventsBuilder::Clear() {
  runs_.clear();
  runs_rising_ = true;
  index_.clear();
  velkin::memory::FreeLargeBlock(pool_);
  pool_used_ = 0;
  last_run_ = -1;
  replaced_.clear();
  count_ = 0;
}

bool EventsBuilder::MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                              int32_t dest_network, int32_t dest_device, int32_t dest_channel) {
  const Address from{src_network, src_device, src_channel};
  const Address to{dest_network, dest_device, dest_channel};
  // Events::MoveGroup carries no rate bytes, not even to the same address: they belong to the
  // old neighbours.
  auto clear_rates = [this](Run& run) {
    for (size_t i = 0; i < run.size; ++i) {
      Fields& f = Event(run, i).fields;
      f.ShortInterval = f.LongInterval = 0;
    }
  };
  const int32_t source = FindRun(from);
  if (from == to) {
    if (source >= 0) clear_rates(runs_[static_cast<size_t>(source)]);
    return true;
  }
  const int32_t dest = FindRun(to);
  if (dest >= 0 && runs_[static_cast<size_t>(dest)].size > 0) return false;
  if (target_bounds_ >= 0 && target_.FindBegin(dest_network, dest_device, dest_channel) >= 0) {
    return false;
  }
  if (source < 0 || runs_[static_cast<size_t>(source)].size == 0) return true;
  {
    const Run& run = runs_[static_cast<size_t>(source)];
    for (size_t i = 0; i < run.size; ++i) {
      if (!Events::KeysFit(dest_network, dest_device, dest_channel, Event(run, i).sample)) {
        return false;
      }
    }
  }
  clear_rates(runs_[static_cast<size_t>(source)]);
  // The destination's run takes the source's slice, which leaves an empty one behind.
  const int32_t target = dest >= 0 ? dest : RunOf(to);
  Run& src = runs_[static_cast<size_t>(source)];
  Run& dst = runs_[static_cast<size_t>(target)];
  std::swap(src.begin, dst.begin);
  std::swap(src.size, dst.size);
  std::swap(src.capacity, dst.capacity);
  last_run_ = -1;  // the remembered run's slice may have moved
  return true;
}

void EventsBuilder::Commit(Events::RowLayout* layout) {
  if (layout) *layout = {};
  if (target_.GetBounds() != target_bounds_) {
    throw std::logic_error("The event table changed while events were being built for it");
  }
  if (count_ == 0 && replaced_.empty()) {
    Clear();
    return;
  }
  auto record = [](const Address& a, int32_t sample, const Fields& f) {
    const auto& [n, d, c] = a;
    return EventRecord{sample,
                       n,
                       d,
                       c,
                       f.Command,
                       f.StartIntensity,
                       f.EndIntensity,
                       f.ShortInterval,
                       f.LongInterval,
                       f.Setting};
  };
  const size_t existing = static_cast<size_t>(target_bounds_ + 1);
  if (existing == 0) {
    // An empty table (an import): the rows in key order, straight in.
    target_.ResizeForRewrite(count_);
    // A small block of records at a time, so the keys are built once per address.
    std::vector<EventRecord> block;
    block.reserve(1024);
    int32_t row = 0;
    auto flush = [&] {
      target_.WriteRows(row, block);
      row += static_cast<int32_t>(block.size());
      block.clear();
    };
    for (const Run* run : Ordered()) {
      for (size_t i = 0; i < run->size; ++i) {
        const Staged& e = Event(*run, i);
        block.push_back(record(run->address, e.sample, e.fields));
        if (block.size() == block.capacity()) flush();
      }
    }
    flush();
  } else if (replaced_.empty() && count_ * kFewPerRow <= existing) {
    // A few rows into a large table (a channel check's closing events): the table's rows move
    // once, without being read and written again; each new row goes where Add would put it.
    std::vector<int32_t> at;
    std::vector<EventRecord> rows;
    at.reserve(count_);
    rows.reserve(count_);
    for (const Run* run : Ordered()) {
      const auto& [n, d, c] = run->address;
      for (size_t i = 0; i < run->size; ++i) {
        const Staged& e = Event(*run, i);
        at.push_back(target_.RowAfter(n, d, c, e.sample));
        rows.push_back(record(run->address, e.sample, e.fields));
      }
    }
    target_.InsertRows(at, rows, layout);
  } else {
    // Merge with the table's rows, which are in key order too; at one key (only ever -1) the
    // table's rows come first, as Add puts a new row after them.
    std::sort(replaced_.begin(), replaced_.end());
    std::vector<EventRecord> rows;
    rows.reserve(existing - replaced_.size() + count_);
    auto key = [](const EventRecord& r) {
      return std::tuple(r.Network, r.Device, r.Channel, r.SampleNumber);
    };
    auto next_replaced = replaced_.begin();
    int32_t t = 0;
    auto take_table_until = [&](const EventRecord* limit) {
      for (; t <= target_bounds_; ++t) {
        if (next_replaced != replaced_.end() && *next_replaced == t) {
          ++next_replaced;
          continue;
        }
        EventRecord r = target_.Record(t);
        if (limit && key(*limit) < key(r)) return;
        rows.push_back(r);
      }
    };
    for (const Run* run : Ordered()) {
      for (size_t i = 0; i < run->size; ++i) {
        const Staged& e = Event(*run, i);
        const EventRecord r = record(run->address, e.sample, e.fields);
        take_table_until(&r);
        rows.push_back(r);
      }
    }
    take_table_until(nullptr);
    target_.ResizeForRewrite(rows.size());
    target_.WriteRows(0, rows);
  }
  Clear();
  target_bounds_ = target_.GetBounds();
  target_.Refresh.Raise();
}

}  // namespace VelkinData3
