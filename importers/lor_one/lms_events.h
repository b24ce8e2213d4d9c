#pragma once
// Turning the event records of a version 1 file into events and snap points.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "importers/lor_one/lms_file.h"

namespace velkin::importers {
class StagedEvents;
}

namespace LorOneIntake {

// Where a channel of the file was placed on network 1.
struct ChannelAddress {
  int32_t device = 0;
  int32_t channel = 0;
};

// One event and one snap point per record of a known type (CommandForEventType) at sample
// time x 882, on the address of the record's channel: `addresses` is indexed by the channel's
// place in the file and holds none for a channel that was left out. Records of such channels, of
// indexes the file has no channel for, or of times before 0 or past a 32-bit sample make
// nothing; at a time a channel already has an event, the first record wins. Levels in percent
// become intensities limited to 1..240. `progress` is called after every 1000th record.
void ConvertRecords(const std::vector<LmsRecord>& records,
                    const std::vector<std::optional<ChannelAddress>>& addresses,
                    velkin::importers::StagedEvents& staged,
                    const std::function<void(size_t done)>& progress = nullptr);

}  // namespace LorOneIntake
