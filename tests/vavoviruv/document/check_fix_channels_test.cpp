// The channel check over whole shows: the event table it leaves is, row for row, the one
// checking channel by channel leaves, and it is written in one change.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/file.h"
#include "vavoviruv/document/channel_rules.h"

namespace {

namespace doc = vavoviruv::document;
using VelkinData3::EventRecord;
using VelkinData3::File;

struct Address {
  int32_t network, device, channel;
};

struct Show {
  const char* name;
  int32_t length;
  std::vector<int32_t> snaps;
  std::vector<Address> channels;  // in the bar's order
  std::vector<EventRecord> events;
};

// An event of the address: sample, command, start and end intensity.
EventRecord At(Address a, int32_t sample, int32_t command = 33, int32_t start = 240,
               int32_t end = 240) {
  EventRecord r;
  r.SampleNumber = sample;
  r.Network = a.network;
  r.Device = a.device;
  r.Channel = a.channel;
  r.Command = command;
  r.StartIntensity = start;
  r.EndIntensity = end;
  r.ShortInterval = 3;
  r.LongInterval = 4;
  return r;
}

std::unique_ptr<File> Build(const Show& show) {
  auto f = std::make_unique<File>();
  f->Length = show.length;
  for (const Address& a : show.channels) {
    const int32_t row = f->Channels()->GetBounds() + 1;
    EXPECT_EQ(f->Channels()->Add(a.network, a.device, a.channel, "C" + std::to_string(row), row),
              row);
  }
  f->Events()->BulkCreate(show.events);
  for (int32_t s : show.snaps) f->Timeline()->Add(s);
  f->UpdateBookmark();
  return f;
}

// What the check did before it staged its events: the snap points, then each channel's missing
// events added to the table one at a time.
void CheckChannelByChannel(File& f) {
  f.AutoRefresh = false;
  f.Timeline()->Add(0);
  f.Timeline()->Add(f.Length);
  for (int32_t i = 1; i <= f.Channels()->GetBounds(); ++i) doc::CheckFixChannel(f, i);
  f.UpdateBookmark();
  f.AutoRefresh = true;
}

std::vector<EventRecord> Rows(const File& f) {
  std::vector<EventRecord> rows;
  for (int32_t i = 0; i <= f.Events()->GetBounds(); ++i) rows.push_back(f.Events()->Record(i));
  return rows;
}

std::vector<int32_t> SnapPoints(const File& f) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i <= f.Timeline()->GetBounds(); ++i) {
    out.push_back(f.Timeline()->SampleNumber(i));
  }
  return out;
}

// Where each channel's run of rows begins and ends, as the seeks report it.
std::vector<std::pair<int32_t, int32_t>> Runs(const File& f) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  const auto& ch = *f.Channels();
  for (int32_t i = 1; i <= ch.GetBounds(); ++i) {
    const int32_t n = ch.Network(i), d = ch.Device(i), c = ch.Channel(i);
    runs.emplace_back(f.Events()->FindBegin(n, d, c), f.Events()->FindEnd(n, d, c));
  }
  return runs;
}

// A show of many channels on three networks, listed on the bar out of address order, each
// ending somewhere else: before, at or after the length, or with no events at all.
Show ManyChannels() {
  Show show{"many channels out of address order", 60000, {0, 20000}, {}, {}};
  for (int32_t k = 0; k < 48; ++k) {
    const Address a{3 - k % 3, 1 + k / 16, 1 + (k * 7) % 16};
    show.channels.push_back(a);
    if (k % 5 == 4) continue;  // no events
    if (k % 7 != 3) show.events.push_back(At(a, -1, 33, 0, 0));
    const int32_t last = 1000 * (k % 9) * 10;  // 0 to 80000
    for (int32_t s = 500; s < last; s += 7000) show.events.push_back(At(a, s, 34, 240, 1));
    show.events.push_back(At(a, last, k % 2 ? 33 : 34));
  }
  return show;
}

// Long channels, most ending before the length: their few closing events go in by moving the
// table's rows, and the bookmark comes from what the move read.
Show LongChannels() {
  Show show{"long channels closed by moving the rows", 900000, {0, 450000}, {}, {}};
  for (int32_t k = 0; k < 40; ++k) {
    const Address a{1 + k % 2, 1 + k / 16, 1 + k % 16};
    show.channels.push_back(a);
    if (k % 9 != 4) show.events.push_back(At(a, -1));
    const int32_t count = 20 + (k * 37) % 180;
    const int32_t step = k % 5 == 0 ? 6000 : 3000;  // some run past the length
    for (int32_t j = 1; j <= count; ++j) show.events.push_back(At(a, j * step, 34, 240, 1));
  }
  return show;
}

TEST(CheckFixChannelsTest, AShowEndsAsCheckingChannelByChannelLeavesIt) {
  const Address a{1, 1, 1}, b{1, 1, 2}, c{1, 2, 1}, d{2, 1, 16}, orphan{1, 1, 9};
  const Address unassigned0{-1, 0, 0}, unassigned1{-1, 0, 1};
  const Show shows[] = {
      {"channels ending before, at and after the length",
       5000,
       {0, 3000},
       {a, b, c},
       {At(a, -1), At(a, 2000, 34), At(b, -1), At(b, 100, 34), At(b, 5000), At(c, -1),
        At(c, 4000, 34), At(c, 8000)}},
      {"empty channels and one with only its opening event",
       5000,
       {0, 5000},
       {a, b, c},
       {At(b, -1, 7, 1, 2)}},
      {"an on left open at the end", 5000, {0}, {a, b}, {At(a, -1), At(a, 4000, 34, 240, 240)}},
      {"no opening event", 5000, {0}, {a}, {At(a, 100, 34), At(a, 5000)}},
      {"a song shorter than the show",
       5000,
       {0, 7000},
       {a, b},
       {At(a, -1), At(a, 7000), At(b, -1), At(b, 6000)}},
      {"an empty timeline and no length", 0, {}, {a, b}, {At(b, -1), At(b, 0)}},
      {"events of no channel stay where they are",
       5000,
       {0},
       {b, a, d},
       {At(a, -1), At(orphan, -1), At(orphan, 9000), At(d, 200, 34)}},
      {"the unassigned address of a new channel",
       5000,
       {0},
       {unassigned1, a, unassigned0},
       {At(unassigned0, -1), At(unassigned0, 5000), At(a, 300)}},
      {"nothing to add", 5000, {0, 5000}, {a, b}, {At(a, -1), At(a, 5000), At(b, -1), At(b, 5000)}},
      ManyChannels(),
      LongChannels(),
  };
  for (const Show& show : shows) {
    SCOPED_TRACE(show.name);
    const auto expected = Build(show);
    CheckChannelByChannel(*expected);
    const auto f = Build(show);
    const auto before = Rows(*f);
    int refreshes = 0;
    f->Events()->Refresh.Connect([&] { ++refreshes; });

    doc::CheckFixChannels(*f);

    EXPECT_EQ(f->Events()->GetBounds(), expected->Events()->GetBounds());
    EXPECT_EQ(Rows(*f), Rows(*expected));
    EXPECT_EQ(Runs(*f), Runs(*expected));
    EXPECT_EQ(SnapPoints(*f), SnapPoints(*expected));
    EXPECT_TRUE(*f->Bookmark() == *expected->Bookmark()) << "the bookmark is not rebuilt";
    EXPECT_TRUE(f->AutoRefresh);
    // One change for the table's listeners, none when nothing was missing.
    EXPECT_EQ(refreshes, Rows(*f) == before ? 0 : 1);

    // A second check finds every channel whole.
    const auto checked = Rows(*f);
    doc::CheckFixChannels(*f);
    EXPECT_EQ(Rows(*f), checked);
  }
}

}  // namespace
