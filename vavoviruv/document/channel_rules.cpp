#include "vavoviruv/document/channel_rules.h"

#include <algorithm>
#include <string>

#include "data_model/device_type.h"
#include "data_model/events_builder.h"

namespace vavoviruv::document {

namespace {

constexpr int32_t kOffCommand = 33;
constexpr int32_t kFullIntensity = 240;

// Turns AutoRefresh off for a bulk change and rebuilds the bookmark once at the end, also when
// the change throws; not at all when nothing changed (an open's check, mostly).
class BulkChange {
 public:
  explicit BulkChange(VelkinData3::File& file) : file_(file) { file_.AutoRefresh = false; }
  ~BulkChange() {
    try {
      file_.UpdateBookmark();
    } catch (...) {
    }
    file_.AutoRefresh = true;
  }
  BulkChange(const BulkChange&) = delete;
  BulkChange& operator=(const BulkChange&) = delete;

 private:
  VelkinData3::File& file_;
};

// The last snap point, where every channel ends; 0 for an empty timeline.
int32_t LastSnapPoint(VelkinData3::File& file) {
  auto& timeline = *file.Timeline();
  const int32_t tb = timeline.GetBounds();
  return tb >= 0 ? timeline.SampleNumber(tb) : 0;
}

// Asks `add_off` for the off events channel `i` lacks at -1 and at `snap`, given the channel's
// first and last rows `b` and `e` in the table as it stands: none when the channel runs from -1
// to `snap` already. `add_off` adds one unless the channel has an event there.
template <typename AddOff>
void FixChannel(VelkinData3::File& file, int32_t i, int32_t b, int32_t e, int32_t snap,
                const AddOff& add_off) {
  auto& channels = *file.Channels();
  auto& events = *file.Events();
  const int32_t n = channels.Network(i), d = channels.Device(i), c = channels.Channel(i);
  if (b >= 0 && e >= 0 && events.SampleNumber(b) == -1 && events.SampleNumber(e) == snap) return;
  for (int32_t sample : {-1, snap}) add_off(n, d, c, sample);
}

}  // namespace

void MakeOffEvent(VelkinData3::Events& events, int32_t index) {
  events.SetCommand(index, kOffCommand);
  events.SetStartIntensity(index, kFullIntensity);
  events.SetEndIntensity(index, kFullIntensity);
}

void CheckFixChannel(VelkinData3::File& file, int32_t i) {
  auto& events = *file.Events();
  auto& channels = *file.Channels();
  const int32_t network = channels.Network(i), device = channels.Device(i);
  const int32_t channel = channels.Channel(i);
  FixChannel(file, i, events.FindBegin(network, device, channel),
             events.FindEnd(network, device, channel), LastSnapPoint(file),
             [&](int32_t n, int32_t d, int32_t c, int32_t sample) {
               const int32_t added = events.Add(n, d, c, sample, false);
               if (added >= 0) MakeOffEvent(events, added);
             });
}

void CheckFixChannels(VelkinData3::File& file) {
  BulkChange bulk(file);
  // The snap points first, so every channel closes on the last point the sequence keeps: after
  // an open has set the length from the song, that is the song's end, and the next open of the
  // saved file finds nothing to add.
  auto& timeline = *file.Timeline();
  timeline.Add(0);
  timeline.Add(file.Length);
  const int32_t snap = LastSnapPoint(file);
  // Staged and written in one pass: a channel's closing event goes in the middle of the table,
  // and inserting one per channel moved every later row each time. The builder refuses what
  // Events::Add refuses, events staged for an earlier channel of the same address included, so
  // the table ends as adding channel by channel leaves it.
  VelkinData3::EventsBuilder builder(*file.Events());
  // Each channel's ends from the bookmark: a seek for each in a large table costs more than
  // the rest of the check.
  file.UpdateBookmark();
  const auto& bookmark = *file.Bookmark();
  const int32_t count = file.Channels()->GetBounds();
  for (int32_t i = 1; i <= count; ++i) {
    int32_t b = -1, e = -1;
    bookmark.ChannelRows(i, b, e);
    FixChannel(file, i, b, e, snap, [&](int32_t n, int32_t d, int32_t c, int32_t sample) {
      if (auto* added = builder.Add(n, d, c, sample, false)) {
        added->Command = kOffCommand;
        added->StartIntensity = added->EndIntensity = kFullIntensity;
      }
    });
  }
  VelkinData3::Events::RowLayout layout;
  builder.Commit(&layout);
  file.UpdateBookmark(layout);
}

int32_t DragDestination(int32_t source, int32_t pointer_row) {
  return pointer_row >= source ? pointer_row + 1 : pointer_row;
}

bool MoveChannel(VelkinData3::File& file, int32_t source, int32_t destination) {
  auto& channels = *file.Channels();
  const int32_t bound = channels.GetBounds();
  if (destination > bound || source > bound || destination < 1 || source < 1) return false;
  channels.Move(source, destination);
  return true;
}

bool DeleteChannel(VelkinData3::File& file, int32_t index) {
  auto& channels = *file.Channels();
  if (index > channels.GetBounds() || index < 1) return false;
  const int32_t n = channels.Network(index), d = channels.Device(index), c = channels.Channel(index);
  BulkChange bulk(file);
  channels.Remove(index);
  if (auto drawings = file.DrawObjects()) drawings->RemoveGroup(n, d, c);
  file.Events()->RemoveGroup(n, d, c);
  return true;
}

int32_t ContextChannelFor(const VelkinData3::File& file, int32_t pointer_row) {
  const int32_t limit = file.Channels()->GetBounds() + 1;
  return pointer_row > limit ? limit : pointer_row;
}

bool IsNewChannelName(std::string_view name) {
  const std::string_view base = kNewChannelName;
  if (name.substr(0, base.size()) != base) return false;
  const std::string_view rest = name.substr(base.size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest.front() != ' ') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int32_t PendingNewChannel(const VelkinData3::File& file) {
  // Only the unassigned address marks it: a channel of that name at a real address (a file may
  // bring one) is somebody's channel.
  const auto& channels = *file.Channels();
  for (int32_t i = 1; i <= channels.GetBounds(); ++i) {
    if (channels.Network(i) == -1 && channels.Device(i) == 0 &&
        IsNewChannelName(channels.Name(i))) {
      return i;
    }
  }
  return -1;
}

int32_t AddNewChannel(VelkinData3::File& file, int32_t position) {
  auto& channels = *file.Channels();
  // A channel kept at the unassigned address under another name moves the new one along.
  int32_t free_channel = 0;
  while (channels.Find(-1, 0, free_channel) >= 0) ++free_channel;
  std::string name = kNewChannelName;
  for (int32_t n = 2; channels.HasName(name); ++n) {
    name = std::string(kNewChannelName) + " " + std::to_string(n);
  }
  file.AutoRefresh = false;
  const int32_t index = channels.Add(-1, 0, free_channel, name, position);
  if (index < 0) {
    file.AutoRefresh = true;
    return -1;
  }
  BulkChange bulk(file);
  channels.SetColor(index, 0xFFFFFF);
  // A fresh row's type is whatever its storage held; the options dialog shows no type and no
  // address for an unknown one, so the new channel starts as a generic controller channel.
  channels.SetDeviceType(index, VelkinData3::DeviceType::kGenericLor1);
  auto& events = *file.Events();
  for (int32_t sample : {file.Length, -1}) {
    const int32_t added = events.Add(-1, 0, free_channel, sample, false);
    if (added >= 0) MakeOffEvent(events, added);
  }
  return index;
}

}  // namespace vavoviruv::document
