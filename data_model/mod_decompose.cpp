#include "data_model/mod_decompose.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <vector>

#include "data_model/adtg/large_buffer.h"
#include "data_model/events.h"
#include "platform/base/vb_math.h"

namespace VelkinData3::modDecompose {
namespace {
constexpr const char* kFields[] = {"SampleNumber", "Network",       "Device",
                                   "Channel",      "Command",       "StartIntensity",
                                   "EndIntensity", "ShortInterval", "LongInterval"};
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
    if (r.Command > 0) count += static_cast<size_t>(std::popcount(static_cast<uint16_t>(r.Channel)));
  }
  adtg::ReserveLarge(events, count);
  double last_raised = 0;
  const auto last = static_cast<double>(records.size()) - 1;
  for (size_t j = 0; j < records.size(); ++j) {
    const EventRecord& r = records[j];
    if (r.Command > 0) {
      const bool legacy = r.Command < 30;  // channels 9 to 16, command 10 below the real one
      int32_t command = legacy ? r.Command + 10 : r.Command;
      if (command > 10000) command -= 10000;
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
  std::stable_sort(events.begin(), events.end(), [](const EventRecord& a, const EventRecord& b) {
    return std::tie(a.Network, a.Device, a.Channel, a.SampleNumber) <
           std::tie(b.Network, b.Device, b.Channel, b.SampleNumber);
  });
  return events;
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
