#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/events.h"
#include "data_model/recordset.h"

// The decomposer: compiled playback records back to editing events.
namespace VelkinData3::modDecompose {

// True when the bit of value 2^bit is set in the mask.
inline bool TestChannelBit(int32_t mask, int32_t bit) { return ((mask >> bit) & 1) != 0; }

// An empty, open events table with the fields Events::BulkCreate takes.
Recordset NewEventsRecordset();

// One editing event per channel bit of every record with a positive command, sorted by
// network, device, channel and sample (records in file order among equals). Records below
// command 30 are the older form for channels 9 to 16. `progress` gets 0 to 70.
std::vector<EventRecord> CompiledToEvents(std::span<const EventRecord> records,
                                          const std::function<void(double)>& progress);
// The same from records stored as bytes, `record_size` bytes each (at least 40, the first
// setting at byte 36), read in place; the size of `bytes` is a whole number of records.
std::vector<EventRecord> CompiledToEvents(std::string_view bytes, size_t record_size,
                                          const std::function<void(double)>& progress);
// The same built straight into `events`, emptied first, with no list of events in between:
// for records in time order with no two events of a channel at one sample and every address
// storable, which is what a compile writes. False, leaving `events` empty, for any other
// records; CompiledToEvents then gives the sorted events, repeats included. `layout`, when
// given, receives the rows' layout for a Bookmark.
bool CompiledToTable(std::string_view bytes, size_t record_size, Events& events,
                     const std::function<void(double)>& progress,
                     Events::RowLayout* layout = nullptr);
// The same as an events table.
Recordset CompiledToRecordset(std::span<const EventRecord> records,
                              const std::function<void(double)>& progress);

}  // namespace VelkinData3::modDecompose
