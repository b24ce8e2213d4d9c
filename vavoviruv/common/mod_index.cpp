/*
 * Finds the events on either side of a sample on one channel. FindIndexLeft supplies a starting
 * row from the channel index, and FindEventsAround checks it, falls back to searching the event
 * table and then walks forward to the exact neighbours.
 */
#include "vavoviruv/common/mod_index.h"

#include "vavoviruv/common/document_records.h"

namespace modIndex {

int32_t FindIndexLeft(int32_t sample, int32_t channel_row, const Document& doc) {
  try {
    if (channel_row > 0) return doc.bookmark.FindLeft(channel_row, sample);
    const int32_t snap = doc.timeline.FindLeft(sample);
    return snap == -1 ? doc.timeline.GetBounds() : snap;
  } catch (...) {
    // 0 is also a real event row, so FindEventsAround compares the row's address with the channel
    // before using it.
    return 0;
  }
}

EventsAround FindEventsAround(int32_t channel_row, int32_t sample, const Document& doc,
                              VelkinData3::EventRecord* current) {
  EventsAround found;
  if (current) *current = {};
  if (channel_row <= 0 || channel_row > doc.channels.GetBounds()) return found;

  const int32_t network = doc.channels.Network(channel_row);
  const int32_t device = doc.channels.Device(channel_row);
  const int32_t channel = doc.channels.Channel(channel_row);
  const VelkinData3::Events& events = doc.events;

  auto on_channel = [&](int32_t row) {
    return events.Network(row) == network && events.Device(row) == device &&
           events.Channel(row) == channel;
  };
  int32_t i = FindIndexLeft(sample, channel_row, doc);
  // The index has no entry (or one of another address): search the channel itself instead of
  // walking from row -1, which would read another address's events.
  if (i >= 0 && !on_channel(i)) i = -1;
  // The search to the right runs only when nothing lies at or before the sample; the walk below
  // then stops at its first row with just the right side filled.
  if (i < 0) i = events.FindLeft(network, device, channel, sample);
  if (i < 0) i = events.FindRight(network, device, channel, sample);
  if (i < 0) return found;

  if (current) *current = modTypes::ReadEventRecord(events, i);
  const int32_t last = events.GetBounds();
  // The walk relies on a channel's rows being adjacent and in sample order. With events at 100,
  // 200 and 300, sample 200 gives 200 as left and 300 as right, because an event exactly at the
  // sample counts as left.
  for (; i <= last; ++i) {
    if (!on_channel(i)) break;
    const int32_t s = events.SampleNumber(i);
    if (sample < s) {
      found.RightSample = s;
      found.RightIndex = i;
      break;
    }
    found.LeftSample = s;
    found.LeftIndex = i;
    if (current) *current = modTypes::ReadEventRecord(events, i);
  }
  return found;
}

}  // namespace modIndex
