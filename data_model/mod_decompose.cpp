#include "data_model/mod_decompose.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <tuple>
#include <unordered_map>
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
struct Address {
  int32_t n, d, c;
  bool operator==(const Address&) const = default;
  auto operator<=>(const Address&) const = default;
};
struct AddressHash {
  size_t operator()(const Address& a) const {
    return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(a.n)) << 42) ^
                                 (static_cast<uint64_t>(static_cast<uint32_t>(a.d)) << 21) ^
                                 static_cast<uint32_t>(a.c));
  }
};

// Stable sort by network, device, channel and sample. Compiled data comes in time order, so
// then a stable spread over the channels gives the same order without a full sort.
std::vector<EventRecord> SortByChannel(std::vector<EventRecord> events) {
  auto before = [](const EventRecord& a, const EventRecord& b) {
    return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) <
           std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
  };
  const bool in_time_order = std::is_sorted(
      events.begin(), events.end(),
      [](const EventRecord& a, const EventRecord& b) { return a.SampleNumber < b.SampleNumber; });
  if (!in_time_order) {
    std::stable_sort(events.begin(), events.end(), before);
    return events;
  }
  std::unordered_map<Address, uint32_t, AddressHash> ids;
  std::vector<Address> addresses;
  std::vector<uint32_t> id_of(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const Address a{events[i].Network, events[i].Device, events[i].Channel};
    const auto [it, added] = ids.try_emplace(a, static_cast<uint32_t>(addresses.size()));
    if (added) addresses.push_back(a);
    id_of[i] = it->second;
  }
  // Each channel's first place in the output, channels in address order.
  std::vector<uint32_t> order(addresses.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](uint32_t x, uint32_t y) { return addresses[x] < addresses[y]; });
  std::vector<size_t> count(addresses.size(), 0), next(addresses.size(), 0);
  for (const uint32_t id : id_of) ++count[id];
  size_t at = 0;
  for (const uint32_t id : order) {
    next[id] = at;
    at += count[id];
  }
  std::vector<EventRecord> sorted;
  velkin::memory::ReserveLarge(sorted, events.size());
  sorted.resize(events.size());
  for (size_t i = 0; i < events.size(); ++i) sorted[next[id_of[i]]++] = events[i];
  return sorted;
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
  std::vector<EventRecord> events;
  size_t count = 0;
  for (const EventRecord& r : records) {
    if (r.Command > 0)
      count += static_cast<size_t>(std::popcount(static_cast<uint16_t>(r.Channel)));
  }
  velkin::memory::ReserveLarge(events, count);
  double last_raised = 0;
  const auto last = static_cast<double>(records.size()) - 1;
  for (size_t j = 0; j < records.size(); ++j) {
    const EventRecord& r = records[j];
    if (r.Command > 0) {
      // Channels 9 to 16, the command below the real one.
      const bool legacy = r.Command < EventCommand::kHighCircuitsBelow;
      int32_t command = legacy ? r.Command + EventCommand::kHighCircuitsOffset : r.Command;
      if (command > EventCommand::kShortFadeOffset) command -= EventCommand::kShortFadeOffset;
      for (int32_t b = 0; b < 16; ++b) {
        if (!TestChannelBit(r.Channel, b)) continue;
        EventRecord e = r;
        e.Channel = legacy ? b + 9 : b + 1;
        e.Command = command;
        events.push_back(e);
      }
    }
    // A single record has no progress to show.
    if (last > 0 && progress) {
      const double value = velkin::vb::CLng(static_cast<double>(j) / last * 70);
      if (value > last_raised + 10) {
        last_raised = value;
        progress(value);
      }
    }
  }
  return SortByChannel(std::move(events));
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
