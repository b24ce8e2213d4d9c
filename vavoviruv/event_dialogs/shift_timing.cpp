/*
 * Turns a typed number of milliseconds into a signed sample offset and moves a whole sequence by
 * it. One function filters single keys while the amount is typed, and another checks the finished
 * text again before converting it. The shift itself reads the file's present marks and events,
 * builds fresh tables beside them and hands both to the file at the end.
 */
#include "vavoviruv/event_dialogs/shift_timing.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "data_model/file.h"

namespace vavoviruv::events {

std::optional<int32_t> ShiftSamples(const std::string& milliseconds, bool earlier) {
  // The length limit also keeps std::stoi and the conversion in range: the largest text, "99999",
  // gives 8819911.8, rounded to 8819912, which fits in 32 bits.
  if (milliseconds.empty() || milliseconds.size() > kShiftAmountDigits) return std::nullopt;
  for (char c : milliseconds) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const auto delta = static_cast<int32_t>(std::nearbyint(std::stoi(milliseconds) * 88.2));
  return earlier ? -delta : delta;
}

bool ShiftKeyAccepted(const std::string& text, int16_t key_ascii) {
  if (key_ascii == 8) return true;
  if (key_ascii < '0' || key_ascii > '9') return false;
  return text.size() < kShiftAmountDigits;
}

void ShiftDocument(VelkinData3::File& file, int32_t delta,
                   const std::function<void(int32_t)>& progress) {
  file.AutoRefresh = false;
  const auto& old_marks = *file.Timeline();
  auto marks = std::make_shared<VelkinData3::Timeline>();
  for (int32_t i = 0; i <= old_marks.GetBounds(); ++i) {
    // Widened to 64 bits so that adding delta cannot overflow. With delta -441 a mark at 442 lands
    // on 1 and is dropped, while one at 443 is kept at 2.
    const int64_t s = old_marks.SampleNumber(i);
    if (s + delta <= 1) continue;
    marks->Add(s == file.Length ? static_cast<int32_t>(s) : static_cast<int32_t>(s + delta));
  }
  // A later shift carries the old mark at 0 away with the others and an earlier one drops it, so
  // the start mark is put back here.
  marks->Add(0);

  const auto& old_events = *file.Events();
  std::vector<VelkinData3::EventRecord> moved;
  moved.reserve(static_cast<size_t>(old_events.GetBounds() + 1));
  const int32_t last = old_events.GetBounds();
  int32_t shown = -1;
  // Per channel, the last event shifted off the start: it was still lighting the channel at the
  // new start, so it goes to sample 0 instead of vanishing with the rest of its span.
  std::map<std::tuple<int32_t, int32_t, int32_t>, VelkinData3::EventRecord> cut;
  for (int32_t i = 0; i <= last; ++i) {
    const int64_t s = static_cast<int64_t>(old_events.SampleNumber(i)) + delta;
    if (s <= 1 && old_events.SampleNumber(i) >= 0) {
      auto& kept = cut[{old_events.Network(i), old_events.Device(i), old_events.Channel(i)}];
      // The largest original sample wins, and on a tie the later index does. With delta -441,
      // events of one channel at 100 and then 300 are both cut, and the one from 300 ends up at
      // sample 0.
      if (old_events.SampleNumber(i) >= kept.SampleNumber) {
        kept = {old_events.SampleNumber(i), old_events.Network(i), old_events.Device(i),
                old_events.Channel(i), old_events.Command(i), old_events.StartIntensity(i),
                old_events.EndIntensity(i), old_events.ShortInterval(i),
                old_events.LongInterval(i), old_events.Setting(i, 0)};
      }
    }
    // The upper bound drops events pushed past what a 32-bit sample number can hold.
    if (s > 1 && s <= INT32_MAX) {
      // Keys shift together, so no two moved events meet; the table is loaded in one go.
      moved.push_back({static_cast<int32_t>(s), old_events.Network(i), old_events.Device(i),
                       old_events.Channel(i), old_events.Command(i),
                       old_events.StartIntensity(i), old_events.EndIntensity(i),
                       old_events.ShortInterval(i), old_events.LongInterval(i),
                       old_events.Setting(i, 0)});
    }
    // Dividing by last + 2 keeps the result below 100 while the tables are still to be built: two
    // events report 0 and 33.
    const auto percent = static_cast<int32_t>(static_cast<double>(i) / (last + 2) * 100);
    if (percent != shown) {
      shown = percent;
      if (progress) progress(percent);
    }
  }
  for (auto& [address, record] : cut) {
    record.SampleNumber = 0;
    moved.push_back(record);
  }
  auto events = std::make_shared<VelkinData3::Events>();
  events->BulkCreate(moved);
  // The file's tables are replaced only after the last read through old_marks and old_events,
  // which refer to the old ones. An exception before this point, from the progress callback for
  // instance, leaves both old tables in place.
  file.SetTimeline(marks->Clone());
  file.SetEvents(events->Clone());
}

}  // namespace vavoviruv::events
