#pragma once

// Finding the events around a sample on one channel.

#include <cstdint>

#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/event_record.h"
#include "data_model/events.h"
#include "data_model/timeline.h"

namespace modIndex {

// The channel's events at or before a sample and after it. LeftIndex 0 is also a real row:
// "not found" shows as RightIndex -1 (no event after) and LeftSample 0 with LeftIndex 0.
struct EventsAround {
  int32_t LeftIndex = 0;
  int32_t RightIndex = -1;
  int32_t LeftSample = 0;
  int32_t RightSample = -1;

  bool operator==(const EventsAround&) const = default;
};

// What the lookup reads of the current document.
struct Document {
  const VelkinData3::Channels& channels;
  const VelkinData3::Events& events;
  const VelkinData3::Bookmark& bookmark;
  const VelkinData3::Timeline& timeline;
};

// For a channel row above 0 the channel index's event row at or before the sample's second; for
// row 0 the snap point at or before the sample (the last one when none is). -1 when the index
// has nothing; 0 after any error.
int32_t FindIndexLeft(int32_t sample, int32_t channel_row, const Document& doc);

// The events of channel row `channel_row` around `sample`. Where the channel index has no entry
// (beyond its last second, or a channel it does not list) the channel's own events are searched;
// a channel without events, and row 0 or a row outside the table, give the not-found values.
// `current`, when given, receives the left event (or the first event after the sample when
// there is none at or before it; zeros when the channel has no events).
EventsAround FindEventsAround(int32_t channel_row, int32_t sample, const Document& doc,
                              VelkinData3::EventRecord* current = nullptr);

}  // namespace modIndex
