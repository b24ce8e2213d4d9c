/*
 * Converts records to staged events, each with a snap point at the same sample. A record passes
 * only when its type, channel and time are all usable; the others are skipped without a message,
 * so one bad record costs nothing else.
 */
#include "importers/lor_one/lms_events.h"

#include <limits>

#include "importers/shared/channel_addresses.h"
#include "importers/shared/intensity.h"
#include "importers/shared/staged_events.h"

namespace LorOneIntake {
namespace imp = velkin::importers;

namespace {
// 88200 samples a second, over 100. Being 64-bit, it widens the product: time 2434788 is the last
// that fits 32 bits, and 2434789 is caught by the range check instead of wrapping.
constexpr int64_t kSamplesPerHundredth = 882;
}

void ConvertRecords(const std::vector<LmsRecord>& records,
                    const std::vector<std::optional<ChannelAddress>>& addresses,
                    imp::StagedEvents& staged, const std::function<void(size_t done)>& progress) {
  for (size_t n = 0; n < records.size(); ++n) {
    const LmsRecord& record = records[n];
    const int32_t command = CommandForEventType(record.type);
    const int64_t sample = record.time * kSamplesPerHundredth;
    // The sign is tested before the cast, which would turn -1 into a huge index.
    const bool known_channel = record.channel_index >= 0 &&
                               static_cast<size_t>(record.channel_index) < addresses.size() &&
                               addresses[record.channel_index].has_value();
    if (command != 0 && known_channel && sample >= 0 &&
        sample <= std::numeric_limits<int32_t>::max()) {
      const ChannelAddress& a = *addresses[record.channel_index];
      if (imp::StagedEvents::Event* e = staged.Add(imp::kImportNetwork, a.device, a.channel,
                                                   static_cast<int32_t>(sample), false)) {
        e->Command = command;
        e->StartIntensity = imp::PercentToClampedIntensity(record.start_level);
        e->EndIntensity = imp::PercentToClampedIntensity(record.end_level);
        staged.AddSnapPoint(static_cast<int32_t>(sample));
      }
    }
    if (progress && (n + 1) % 1000 == 0) progress(n + 1);
  }
}

}  // namespace LorOneIntake
