#include "data_model/events_builder.h"

#include <algorithm>
#include <stdexcept>

#include "data_model/event_record.h"
#include "data_model/events.h"

namespace VelkinData3 {

EventsBuilder::EventsBuilder(Events& target)
    : target_(target), target_bounds_(target.GetBounds()) {}

EventsBuilder::Run& EventsBuilder::RunOf(const Address& address) {
  if (!last_run_ || address != last_address_) {
    // Imports stage channels in rising address order: a new last address needs no search.
    if (staged_.empty() || staged_.rbegin()->first < address) {
      last_run_ = &staged_.emplace_hint(staged_.end(), address, Run{})->second;
    } else {
      last_run_ = &staged_[address];
    }
    last_address_ = address;
    const auto& [n, d, c] = address;
    last_fitting_sample_ = Events::LargestFittingSample(n, d, c);
  }
  return *last_run_;
}

EventsBuilder::Fields* EventsBuilder::AddAnywhere(int32_t network, int32_t device, int32_t channel,
                                                  int32_t sample_number, bool overwrite) {
  if (!Events::KeysFit(network, device, channel, sample_number)) return nullptr;
  Run& run = RunOf(Address{network, device, channel});
  // Files and pastes list a channel's events in time order, so the usual add is an append.
  const bool after_all = run.empty() || sample_number > run.back().first;
  const auto it = after_all ? run.end()
                            : std::lower_bound(run.begin(), run.end(), sample_number,
                                               [](const auto& e, int32_t s) { return e.first < s; });
  if (it != run.end() && it->first == sample_number) {
    if (!overwrite) return nullptr;
    it->second = Fields{};  // the initial event too: cleared in place, never doubled
    return &it->second;
  } else if (target_bounds_ >= 0) {
    const int32_t row = target_.ExactRow(network, device, channel, sample_number);
    if (row >= 0) {
      if (!overwrite) return nullptr;
      replaced_.push_back(row);  // a blank row in its place, as Events::Add leaves one
    }
  }
  ++count_;
  return &run.emplace(it, sample_number, Fields{})->second;
}

void EventsBuilder::Reserve(int32_t network, int32_t device, int32_t channel, size_t count) {
  Run& run = RunOf(Address{network, device, channel});
  run.reserve(run.size() + count);
}

bool EventsBuilder::MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                              int32_t dest_network, int32_t dest_device, int32_t dest_channel) {
  const Address from{src_network, src_device, src_channel};
  const Address to{dest_network, dest_device, dest_channel};
  // Events::MoveGroup carries no rate bytes, not even to the same address: they belong to the
  // old neighbours.
  auto clear_rates = [](Run& run) {
    for (auto& [sample, fields] : run) fields.ShortInterval = fields.LongInterval = 0;
  };
  if (from == to) {
    if (const auto it = staged_.find(from); it != staged_.end()) clear_rates(it->second);
    return true;
  }
  const auto dest = staged_.find(to);
  if (dest != staged_.end() && !dest->second.empty()) return false;
  if (target_bounds_ >= 0 && target_.FindBegin(dest_network, dest_device, dest_channel) >= 0) {
    return false;
  }
  const auto source = staged_.find(from);
  if (source == staged_.end() || source->second.empty()) return true;
  for (const auto& [sample, fields] : source->second) {
    if (!Events::KeysFit(dest_network, dest_device, dest_channel, sample)) return false;
  }
  clear_rates(source->second);
  if (dest != staged_.end()) staged_.erase(dest);
  auto node = staged_.extract(source);
  node.key() = to;
  staged_.insert(std::move(node));
  last_run_ = nullptr;  // the remembered run may have moved or gone
  return true;
}

void EventsBuilder::Commit() {
  if (target_.GetBounds() != target_bounds_) {
    throw std::logic_error("The event table changed while events were being built for it");
  }
  if (count_ == 0 && replaced_.empty()) {
    staged_.clear();
    last_run_ = nullptr;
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
    for (const auto& [address, run] : staged_) {
      for (const auto& [sample, fields] : run) {
        block.push_back(record(address, sample, fields));
        if (block.size() == block.capacity()) flush();
      }
    }
    flush();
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
    for (const auto& [address, run] : staged_) {
      for (const auto& [sample, fields] : run) {
        const EventRecord r = record(address, sample, fields);
        take_table_until(&r);
        rows.push_back(r);
      }
    }
    take_table_until(nullptr);
    target_.ResizeForRewrite(rows.size());
    target_.WriteRows(0, rows);
  }
  staged_.clear();
  last_run_ = nullptr;
  replaced_.clear();
  count_ = 0;
  target_bounds_ = target_.GetBounds();
  target_.Refresh.Raise();
}

}  // namespace VelkinData3
