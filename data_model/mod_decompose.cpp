#include "data_model/mod_decompose.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>
#include <vector>

#include "data_model/event_command.h"
#include "platform/base/large_block.h"
#include "data_model/events.h"
#include "platform/base/vb_math.h"

namespace VelkinData3::modDecompose {
namespace {
constexpr const char* kFields[] = {"SampleNumber", "Network",       "Device",
                                   "Channel",      "Command",       "StartIntensity",
                                   "EndIntensity", "ShortInterval", "LongInterval"};
// The devices of compiled data, numbered as they first appear: a small open-addressed table,
// since every record looks its device up twice.
class DeviceNumbers {
 public:
  uint32_t Of(int32_t network, int32_t device) {
    const uint64_t key = (uint64_t{static_cast<uint32_t>(network)} << 32) | static_cast<uint32_t>(device);
    if ((addresses_.size() + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.number == kFree) {
        s = {key, static_cast<uint32_t>(addresses_.size())};
        addresses_.emplace_back(network, device);
        return s.number;
      }
      if (s.key == key) return s.number;
    }
  }
  // Network and device of each number.
  const std::vector<std::pair<int32_t, int32_t>>& addresses() const { return addresses_; }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint64_t key = 0;
    uint32_t number = kFree;
  };
  size_t Home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = std::max<size_t>(64, old.size() * 2);
    slots_.assign(size, Slot{});
    shift_ = 64 - std::countr_zero(size);
    for (const Slot& s : old) {
      if (s.number == kFree) continue;
      size_t i = Home(s.key);
      while (slots_[i].number != kFree) i = (i + 1) & (size - 1);
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  int shift_ = 64;
  std::vector<std::pair<int32_t, int32_t>> addresses_;
};

// A device's channels as events can name them: 1 to 16, and 9 to 24 from the older records.
constexpr size_t kChannelsPerDevice = 24;

// Where each channel's events go, from a first pass over the records: counted per channel,
// then each channel's first place, channels in address order.
struct Plan {
  DeviceNumbers devices;
  std::vector<size_t> next;   // per device channel: its next place
  std::vector<size_t> first;  // each channel's first place, kept only when a sort follows
  std::vector<uint32_t> device_of;  // [record]: its device's number (records with events)
  size_t total = 0;
  bool in_time_order = true;
  bool repeats = false;  // two events of one channel at one sample
};

template <typename Read>
void Count(size_t count, const Read& read, Plan& plan) {
  std::vector<size_t>& next = plan.next;
  std::vector<int32_t> last_of_channel;  // the sample of each channel's latest event
  int32_t last_sample = std::numeric_limits<int32_t>::min();
  plan.device_of.resize(count);
  for (size_t j = 0; j < count; ++j) {
    const EventRecord r = read(j);
    const auto mask = static_cast<uint16_t>(r.Channel);
    if (r.Command <= 0 || mask == 0) continue;
    if (r.SampleNumber < last_sample) plan.in_time_order = false;
    last_sample = r.SampleNumber;
    const size_t device = plan.devices.Of(r.Network, r.Device);
    plan.device_of[j] = static_cast<uint32_t>(device);
    if (next.size() <= device * kChannelsPerDevice) {
      next.resize(next.size() + kChannelsPerDevice);
      last_of_channel.resize(next.size(), std::numeric_limits<int32_t>::min());
    }
    // Channels 9 to 16, the command below the real one.
    const size_t base = device * kChannelsPerDevice +
                        (r.Command < EventCommand::kHighCircuitsBelow ? 8 : 0);
    for (unsigned m = mask; m != 0; m &= m - 1) {
      const size_t c = base + static_cast<size_t>(std::countr_zero(m));
      ++next[c];
      if (last_of_channel[c] == r.SampleNumber) plan.repeats = true;
      last_of_channel[c] = r.SampleNumber;
      ++plan.total;  // counted here: std::popcount can be a library call
    }
  }

  const auto& address = plan.devices.addresses();
  std::vector<uint32_t> order(address.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](uint32_t x, uint32_t y) { return address[x] < address[y]; });
  size_t at = 0;
  for (const uint32_t device : order) {
    for (size_t c = 0; c < kChannelsPerDevice; ++c) {
      size_t& n = next[device * kChannelsPerDevice + c];
      const size_t events = n;
      n = at;
      at += events;
    }
  }
  if (!plan.in_time_order) plan.first = next;
}

// One editing event per channel bit, each handed to `put(place, event, channel)` with its
// place in the sorted table; a channel's events come in record order.
template <typename Read, typename Put>
void Place(size_t count, const Read& read, Plan& plan, const Put& put,
           const std::function<void(double)>& progress) {
  double last_raised = 0;
  const auto last = static_cast<double>(count) - 1;
  // A single record has no progress to show. The value rises with j, so the record that next
  // passes the last value raised by more than 10 is sought, not worked out for every record.
  const bool shows_progress = last > 0 && progress;
  auto value_at = [&](size_t j) {
    return static_cast<double>(velkin::vb::CLng(static_cast<double>(j) / last * 70));
  };
  auto next_raise = [&](size_t from) {
    size_t lo = from, hi = count;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (value_at(mid) > last_raised + 10) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  size_t raise_at = shows_progress ? next_raise(0) : count;
  for (size_t j = 0; j < count; ++j) {
    const EventRecord r = read(j);
    const auto mask = static_cast<uint16_t>(r.Channel);
    if (r.Command > 0 && mask != 0) {
      const bool legacy = r.Command < EventCommand::kHighCircuitsBelow;
      int32_t command = legacy ? r.Command + EventCommand::kHighCircuitsOffset : r.Command;
      if (command > EventCommand::kShortFadeOffset) command -= EventCommand::kShortFadeOffset;
      const size_t base = plan.device_of[j] * kChannelsPerDevice + (legacy ? 8 : 0);
      for (unsigned m = mask; m != 0; m &= m - 1) {
        const int b = std::countr_zero(m);
        // Built whole rather than copied and patched: the patched fields would reach the
        // writer's wide reads only after the stores drain, a stall per event.
        const EventRecord e{r.SampleNumber,   r.Network,      r.Device,
                            legacy ? b + 9 : b + 1, command, r.StartIntensity,
                            r.EndIntensity,   r.ShortInterval, r.LongInterval,
                            r.Setting};
        const size_t channel = base + static_cast<size_t>(b);
        put(plan.next[channel]++, e, channel);
      }
    }
    if (j == raise_at) {
      last_raised = value_at(j);
      progress(last_raised);
      raise_at = next_raise(j + 1);
    }
  }
}

// One editing event per channel bit, stably sorted by network, device, channel and sample,
// from `count` records `read(j)` gives. Each event is written straight to its place; only
// records out of time order need a sort, within each channel.
template <typename Read>
std::vector<EventRecord> Decompose(size_t count, const Read& read,
                                   const std::function<void(double)>& progress) {
  Plan plan;
  Count(count, read, plan);
  std::vector<EventRecord> events;
  velkin::memory::ReserveLarge(events, plan.total);
  events.resize(plan.total);
  Place(
      count, read, plan, [&](size_t at, const EventRecord& e, size_t) { events[at] = e; },
      progress);
  if (!plan.in_time_order) {
    for (size_t c = 0; c < plan.first.size(); ++c) {
      std::stable_sort(events.begin() + static_cast<ptrdiff_t>(plan.first[c]),
                       events.begin() + static_cast<ptrdiff_t>(plan.next[c]),
                       [](const EventRecord& a, const EventRecord& b) {
                         return a.SampleNumber < b.SampleNumber;
                       });
    }
  }
  return events;
}
}  // namespace

Recordset NewEventsRecordset() {
  Recordset rs;
  for (const char* f : kFields) rs.AppendField(f, adInteger, 4);
  for (int s = 0; s <= Events::MaxSetting; ++s) {
    rs.AppendField("Setting" + std::to_string(s), adInteger, 4);
  }
  rs.Open();
  for (const char* f : {"SampleNumber", "Network", "Device", "Channel"}) rs.SetOptimize(f, true);
  return rs;
}

std::vector<EventRecord> CompiledToEvents(std::span<const EventRecord> records,
                                          const std::function<void(double)>& progress) {
  return Decompose(records.size(), [&](size_t j) { return records[j]; }, progress);
}

std::vector<EventRecord> CompiledToEvents(std::string_view bytes, size_t record_size,
                                          const std::function<void(double)>& progress) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  return Decompose(
      bytes.size() / record_size,
      [&](size_t j) { return EventRecord::ReadFrom(in + j * record_size); }, progress);
}

bool CompiledToTable(std::string_view bytes, size_t record_size, Events& events,
                     const std::function<void(double)>& progress, Events::RowLayout* layout) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto read = [&](size_t j) { return EventRecord::ReadFrom(in + j * record_size); };
  const size_t count = bytes.size() / record_size;
  Plan plan;
  Count(count, read, plan);
  // Out of time order, or with repeats, the events need the sort and the dropping of repeats
  // that the general build does.
  if (!plan.in_time_order || plan.repeats) return false;
  Events::RowWriter rows(events, plan.total, plan.next.size());
  bool fits = true;
  Place(
      count, read, plan,
      [&](size_t at, const EventRecord& e, size_t channel) {
        if (fits && !rows.Put(at, e, channel)) fits = false;
      },
      progress);
  if (!fits) return false;
  rows.Commit();
  if (layout) *layout = rows.TakeLayout();
  return true;
}

Recordset CompiledToRecordset(std::span<const EventRecord> records,
                              const std::function<void(double)>& progress) {
  const std::vector<EventRecord> events = CompiledToEvents(records, progress);
  Recordset rs = NewEventsRecordset();
  std::vector<FieldInfo> fields = rs.Fields();
  std::vector<std::vector<RecordValue>> rows(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const EventRecord& e = events[i];
    rows[i] = {e.SampleNumber,   e.Network,      e.Device,        e.Channel,      e.Command,
               e.StartIntensity, e.EndIntensity, e.ShortInterval, e.LongInterval, e.Setting};
  }
  rs.Assign(std::move(fields), std::move(rows));
  return rs;
}

}  // namespace VelkinData3::modDecompose
