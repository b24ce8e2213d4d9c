/*
 * Carries the events and drawings of one channel address over to another and leaves the channel
 * table alone. The events go as a whole block if the event table accepts that, otherwise one at a
 * time. The drawings follow in both cases, even when the channel has no events.
 */
#include "vavoviruv/channels/channel_moves.h"

#include <vector>

#include "data_model/event_record.h"

namespace vavoviruv::channels {

void MoveChannelData(VelkinData3::File& file, const Address& from, const Address& to) {
  // Without this, the fallback could remove and re-add a channel's own events.
  if (from == to) return;
  auto& events = *file.Events();
  const int32_t first = events.FindBegin(from.network, from.device, from.channel);
  if (first >= 0 &&
      events.MoveGroup(from.network, from.device, from.channel, to.network, to.device,
                       to.channel) < 0) {
    // The destination holds events already, so the block cannot go in whole: event by event.
    const int32_t last = events.FindEnd(from.network, from.device, from.channel);
    // Copies are taken before RemoveGroup, because first and last are row numbers of the table as
    // it stands now.
    std::vector<VelkinData3::EventRecord> moved;
    for (int32_t r = first; r <= last; ++r) moved.push_back(events.Record(r));
    events.RemoveGroup(from.network, from.device, from.channel);
    for (const auto& e : moved) {
      // The row number is used at once, since a later Add may shift the rows.
      const int32_t r = events.Add(to.network, to.device, to.channel, e.SampleNumber, true);
      if (r < 0) continue;
      events.SetCommand(r, e.Command);
      events.SetStartIntensity(r, e.StartIntensity);
      events.SetEndIntensity(r, e.EndIntensity);
      events.SetShortInterval(r, e.ShortInterval);
      events.SetLongInterval(r, e.LongInterval);
      events.SetSetting(r, 0, e.Setting);
    }
  }
  file.DrawObjects()->MoveGroup(from.network, from.device, from.channel, to.network, to.device,
                                to.channel);
}

}  // namespace vavoviruv::channels
