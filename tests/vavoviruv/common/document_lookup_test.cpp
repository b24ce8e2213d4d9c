/*
 * Checks how a channel row and a sample number lead to the events around them, and how table rows
 * are read into plain records. The lookups take a Document that ties together the channel, event,
 * bookmark and timeline tables. The bookmark is an index over the events that must be refreshed
 * after they are added, and it ends at a fixed second, so samples on both sides of that end are
 * tried. Rows outside a table are expected to give empty results, not errors.
 */
#include <gtest/gtest.h>

#include "vavoviruv/common/document_records.h"
#include "vavoviruv/common/mod_index.h"

namespace modIndex {
namespace {
using VelkinData3::EventRecord;

constexpr int32_t kSecond = 88200;
constexpr int32_t kLastIndexed = 2000 * kSecond;  // the channel index ends with second 2000

// Channel rows: 1 = 1/1/1 with four events (one past the index's end), 2 = 1/1/2 with only its
// initial event, 3 = 1/1/3 without events. The reserved channel's address 0/0/0 also has events,
// which a lookup must never return for another channel.
class EventLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows are asserted because the tests address channels by row number.
    ASSERT_EQ(channels.Add(1, 1, 1, "Arch", 1), 1);
    ASSERT_EQ(channels.Add(1, 1, 2, "Tree", 2), 2);
    ASSERT_EQ(channels.Add(1, 1, 3, "Star", 3), 3);
    channels.SetDeviceType(1, 6);
    channels.SetDeviceType(2, 12);
    // Event rows count from 0 in the order added: 0 and 1 belong to 0/0/0, 2 to 5 to 1/1/1, and 6
    // to 1/1/2. The indices expected below rest on this order.
    for (int32_t s : {-1, 5}) events.Add(0, 0, 0, s);
    for (int32_t s : {-1, 44100, 2 * kSecond, kLastIndexed + 5 * kSecond}) events.Add(1, 1, 1, s);
    events.Add(1, 1, 2, -1);
    ASSERT_EQ(events.GetBounds(), 6);
    // Row 3 is the event at 44100. Its fields get distinct values, so that a swapped pair shows
    // when whole records are compared.
    events.SetCommand(3, 34);
    events.SetStartIntensity(3, 1);
    events.SetEndIntensity(3, 240);
    events.SetShortInterval(3, 11);
    events.SetLongInterval(3, 22);
    events.SetSetting(3, 0, 7);
    timeline.Add(0);
    timeline.Add(kSecond);
    // Has to come last: the index is built from the channels and events present at this moment.
    bookmark.Refresh(channels, events);
  }

  VelkinData3::Channels channels;
  VelkinData3::Events events;
  VelkinData3::Bookmark bookmark;
  VelkinData3::Timeline timeline;
  // Declared after the four tables it is initialised from. It is built before SetUp fills them, so
  // the lookups work only because it refers to these members and holds no copies.
  Document doc{channels, events, bookmark, timeline};
};

// Left is the last event at or before the sample, right the next one after it. A missing left
// gives index 0 and sample 0, a missing right gives -1 for both. A sample of -1 can also be real:
// for sample -5 the right event is row 2, which lies at -1.
TEST_F(EventLookup, EventsAroundASample) {
  const int32_t beyond = kLastIndexed + 5 * kSecond;
  struct Case {
    const char* what;
    int32_t row, sample;
    EventsAround expected;  // LeftIndex, RightIndex, LeftSample, RightSample
  } cases[] = {
      {"start", 1, 0, {2, 3, -1, 44100}},
      {"on an event", 1, 44100, {3, 4, 44100, 2 * kSecond}},
      {"between events", 1, 100000, {3, 4, 44100, 2 * kSecond}},
      {"before the initial event", 1, -5, {0, 2, 0, -1}},
      {"past the index's last second", 1, kLastIndexed + 2 * kSecond, {4, 5, 2 * kSecond, beyond}},
      {"after the last event", 1, beyond + 10, {5, -1, beyond, -1}},
      {"largest sample", 1, INT32_MAX, {5, -1, beyond, -1}},
      {"only the initial event", 2, 500000, {6, -1, -1, -1}},
      {"only the initial event, far out", 2, kLastIndexed + kSecond, {6, -1, -1, -1}},
      {"channel without events", 3, 500000, {0, -1, 0, -1}},
      {"channel without events, far out", 3, kLastIndexed + kSecond, {0, -1, 0, -1}},
      {"reserved row", 0, 10, {0, -1, 0, -1}},
      {"row outside the table", 4, 10, {0, -1, 0, -1}},
      {"negative row", -1, 10, {0, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    const EventsAround got = FindEventsAround(c.row, c.sample, doc);
    EXPECT_EQ(got.LeftIndex, c.expected.LeftIndex) << c.what;
    EXPECT_EQ(got.RightIndex, c.expected.RightIndex) << c.what;
    EXPECT_EQ(got.LeftSample, c.expected.LeftSample) << c.what;
    EXPECT_EQ(got.RightSample, c.expected.RightSample) << c.what;
  }
}

TEST_F(EventLookup, CurrentEventIsTheLeftEvent) {
  EventRecord current;
  FindEventsAround(1, 100000, doc, &current);
  EXPECT_EQ(current, (EventRecord{44100, 1, 1, 1, 34, 1, 240, 11, 22, 7}));

  FindEventsAround(1, -5, doc, &current);  // nothing at or before: the first event after
  EXPECT_EQ(current.SampleNumber, -1);
  // The sample number alone would not do: the reserved channel's first event also lies at -1, but
  // its channel is 0.
  EXPECT_EQ(current.Channel, 1);

  FindEventsAround(3, 10, doc, &current);
  // The record still held the event from the call before, so an unsuccessful lookup must clear it.
  EXPECT_EQ(current, EventRecord{});
}

TEST_F(EventLookup, FindIndexLeftUsesTheIndexOrTheSnapPoints) {
  EXPECT_EQ(FindIndexLeft(100000, 1, doc), bookmark.FindLeft(1, 100000));
  // Unlike FindEventsAround, this lookup does not search on past the end of the index. Row 0
  // selects the snap points instead of a channel.
  EXPECT_EQ(FindIndexLeft(kLastIndexed + kSecond, 1, doc), -1);
  EXPECT_EQ(FindIndexLeft(kSecond + 1, 0, doc), 1);
  EXPECT_EQ(FindIndexLeft(-5, 0, doc), 1);  // before every snap point: the last one
}

TEST_F(EventLookup, RecordsAndDeviceTypes) {
  // The Load functions fill a shared current record, which CurrentEvent then returns; the Read
  // functions return the record directly. Row 7 below is one past the last event.
  modTypes::LoadEventRecord(events, 3);
  EXPECT_EQ(modTypes::CurrentEvent().Command, 34);
  EXPECT_EQ(modTypes::ReadEventRecord(events, 7), EventRecord{});
  EXPECT_EQ(modTypes::ReadEventRecord(events, -1), EventRecord{});

  EXPECT_EQ(modTypes::DeviceTypeOf(channels, 1, 1, 1), 6);
  EXPECT_EQ(modTypes::DeviceTypeOf(channels, 1, 1, 2), 12);
  EXPECT_EQ(modTypes::DeviceTypeOf(channels, 9, 9, 9), 1);  // no such channel: generic
}

TEST(DrawObjectRecord, ReadsEveryFieldAndZerosOutside) {
  VelkinData3::DrawObjects objects;
  const int32_t row = objects.Add(1, 2, 3);
  ASSERT_GE(row, 0);
  // Each field gets a different value, so a getter wired to the wrong column would show.
  objects.SetX1(row, 100);
  objects.SetY1(row, 200);
  objects.SetX2(row, 300);
  objects.SetY2(row, 400);
  objects.SetArcStart(row, 1.5);
  objects.SetArcEnd(row, 3.25);
  objects.SetRadius(row, 50);
  objects.SetAspect(row, 0.5);
  objects.SetStyle(row, 7);
  modTypes::LoadDrawObjectRecord(objects, row);
  EXPECT_EQ(modTypes::CurrentDrawObject(),
            (vavoviruv::DrawObjectRecord{100, 200, 300, 400, 1.5, 3.25, 50, 0.5, 7}));
  EXPECT_EQ(modTypes::ReadDrawObjectRecord(objects, row + 1), vavoviruv::DrawObjectRecord{});
}

}  // namespace
}  // namespace modIndex
