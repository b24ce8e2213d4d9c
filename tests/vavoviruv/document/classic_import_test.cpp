// The classic sequence import and the record-set channel table, on record sets the tests make.

#include "vavoviruv/document/classic_import.h"

#include <gtest/gtest.h>

#include "data_model/draw_objects.h"
#include "data_model/file.h"
#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "platform/base/velkin_error.h"
#include "tests/importers/import_test_util.h"

namespace {

namespace doc = vavoviruv::document;
namespace sf = VelkinData3::modSequenceFile;
using velkin::test::ChannelRow;
using velkin::test::EventRow;

// There is no network here: the import puts every classic event on network 1, as the expected rows
// show.
struct ClassicEvent {
  int32_t sample, device, channel, command, start, end;
};

// Makes a record set in the classic layout, one record per event in the order given, so a test can
// hand over times out of order. All fields are appended before Open, and records are added after
// it.
VelkinData3::Recordset Classic(const std::vector<ClassicEvent>& events) {
  VelkinData3::Recordset rs;
  // Field names in another case: they are looked up without regard to it.
  for (const char* f : {"samplenumber", "DEVICE", "Channel", "Command", "StartIntensity",
                        "EndIntensity", "ShortInterval", "LongInterval", "Unread"}) {
    rs.AppendField(f, VelkinData3::adInteger, 4);
  }
  rs.Open();
  for (const ClassicEvent& e : events) {
    rs.AddNew();
    rs.SetValue("samplenumber", e.sample);
    rs.SetValue("DEVICE", e.device);
    rs.SetValue("Channel", e.channel);
    rs.SetValue("Command", e.command);
    rs.SetValue("StartIntensity", e.start);
    rs.SetValue("EndIntensity", e.end);
    rs.SetValue("ShortInterval", 0);
    rs.SetValue("LongInterval", 0);
    // A column the import has no use for, filled in to show that extra fields do no harm.
    rs.SetValue("Unread", 7);
  }
  return rs;
}

// The media length is in samples, like the event times, and competes with the last event time for
// the length of the sequence.
std::shared_ptr<VelkinData3::File> Import(const std::vector<ClassicEvent>& events, int32_t media) {
  auto f = std::make_shared<VelkinData3::File>();
  auto rs = Classic(events);
  doc::BuildClassicSequence(*f, rs, media);
  return f;
}

// The times arrive as 300, 100, 200 and must come out sorted. The three events gain an opening one
// at 0 and a closing one at 88200, which makes five, and the same five times become the snap
// points. The width is 8 times the length: 8 * 88200 = 705600.
TEST(ClassicImport, ThreeEventsWithLongerMediaGiveTheSummary) {
  const auto f = Import({{300, 1, 1, 33, 1, 1}, {100, 1, 1, 33, 1, 1}, {200, 1, 1, 34, 1, 240}},
                        88200);
  EXPECT_EQ(doc::ClassicSummary(*f), "Imported 5 events; 5 snap points; 1 channels.");
  EXPECT_EQ(velkin::test::SnapPoints(*f), (std::vector<int32_t>{0, 100, 200, 300, 88200}));
  EXPECT_EQ(f->Length, 88200);
  EXPECT_EQ(f->Width, 705600);
  EXPECT_EQ(f->Height, 32);
  EXPECT_EQ(velkin::test::EventRowsOf(*f, 1, 1),
            (std::vector<EventRow>{{1, 1, 1, 0, 33, 240, 240},
                                   {1, 1, 1, 100, 33, 1, 1},
                                   {1, 1, 1, 200, 34, 1, 240},
                                   {1, 1, 1, 300, 33, 1, 1},
                                   {1, 1, 1, 88200, 33, 240, 240}}));
}

// An address with a single event is easily lost where channels are found by watching the address
// change, so the very first one is made that way. The other five get two events each, 11 in all.
TEST(ClassicImport, OneChannelPerAddressTheFirstWithASingleEventIncluded) {
  std::vector<ClassicEvent> events{{500, 1, 1, 33, 1, 1}};  // the first address: one event
  for (int32_t d = 1; d <= 2; ++d) {
    // Device 1 starts at circuit 2 because circuit 1 already has its one event above.
    for (int32_t c = (d == 1 ? 2 : 1); c <= 3; ++c) {
      events.push_back({100 * c, d, c, 33, 1, 1});
      events.push_back({100 * c + 50, d, c, 33, 240, 240});
    }
  }
  const auto f = Import(events, 88200);
  const int32_t colour = doc::kClassicChannelColour;
  // A ChannelRow ends with the colour and then the device type, so the closing 1 is the type each
  // classic channel gets.
  EXPECT_EQ(velkin::test::ChannelRows(*f),
            (std::vector<ChannelRow>{{1, 1, 1, "ID 1 CH 1", colour, 1},
                                     {1, 1, 2, "ID 1 CH 2", colour, 1},
                                     {1, 1, 3, "ID 1 CH 3", colour, 1},
                                     {1, 2, 1, "ID 2 CH 1", colour, 1},
                                     {1, 2, 2, "ID 2 CH 2", colour, 1},
                                     {1, 2, 3, "ID 2 CH 3", colour, 1}}));
  // The first and last addresses are checked because they are the ends of the run: one must get
  // its opening event, the other its closing one.
  EXPECT_EQ(velkin::test::EventRowsOf(*f, 1, 1).front().sample, 0);
  EXPECT_EQ(velkin::test::EventRowsOf(*f, 2, 3).back().sample, 88200);
}

// The last event at 176400 lies past the media's 88200, so it sets the length, and the media's own
// end leaves no snap point.
TEST(ClassicImport, MediaShorterThanTheEventsTakesTheLastEventTime) {
  const auto f = Import({{100, 1, 1, 33, 1, 1}, {176400, 1, 1, 33, 240, 240}, {-50, 1, 1, 33, 1, 1}},
                        88200);
  EXPECT_EQ(f->Length, 176400);
  // A negative time adds no snap point, and the length is already one.
  EXPECT_EQ(velkin::test::SnapPoints(*f), (std::vector<int32_t>{0, 100, 176400}));
}

// SampleNumber is present, so Device is the first field found missing and the one the message
// names. The bound of -1 means an empty event table: the refusal comes before any event is
// written.
TEST(ClassicImport, ARecordSetWithoutTheClassicFieldsIsRefused) {
  VelkinData3::Recordset rs;
  rs.AppendField("SampleNumber", VelkinData3::adInteger, 4);
  rs.Open();
  VelkinData3::File f;
  try {
    doc::BuildClassicSequence(f, rs, 0);
    // Without this line an import that accepted the record set would pass unnoticed, since the
    // message is only checked inside the catch.
    ADD_FAILURE() << "accepted";
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.description(), "The file has no field Device: it is not a classic sequence");
  }
  EXPECT_EQ(f.Events()->GetBounds(), -1);
}

// ---- Record-set channel table ----------------------------------------------------------------

struct LayoutChannel {
  // Written to the table's com, deviceid and channel fields, in that order.
  int32_t n, d, c;
  std::string name;
  int32_t type, colour;
};

// Builds a layout of one record whose fields hold whole tables turned into bytes. Without drawings
// the vectorgraphics field is left out altogether, not left empty, so the import has to cope with
// its absence.
VelkinData3::Recordset Layout(const std::vector<LayoutChannel>& channels, bool with_drawings) {
  VelkinData3::Recordset ch = sf::NewChannelsRecordset();
  for (const LayoutChannel& c : channels) {
    ch.AddNew();
    ch.SetValue("com", c.n);
    ch.SetValue("deviceid", c.d);
    ch.SetValue("channel", c.c);
    ch.SetValue("name", c.name);
    ch.SetValue("devicetype", c.type);
    ch.SetValue("color", c.colour);
    // The settings are 256 fields named "0" to "255". Only number 7 gets a value other than 0, so
    // a shift by one column would show when the test reads setting 7 back.
    for (int s = 0; s < 256; ++s) ch.SetValue(std::to_string(s), s == 7 ? 70 : 0);
  }
  VelkinData3::Recordset layout;
  layout.AppendField("channels", VelkinData3::adLongVarChar, 1 << 24);
  if (with_drawings) layout.AppendField("vectorgraphics", VelkinData3::adLongVarChar, 1 << 24);
  layout.AppendField("picture", VelkinData3::adVarChar, 255);
  layout.Open();
  layout.AddNew();
  layout.SetValue("channels", sf::TableToBytes(ch));
  layout.SetValue("picture", "/pictures/house.jpg");
  if (with_drawings) {
    VelkinData3::Recordset vg = sf::NewVectorRecordset();
    // Rows 0 (the reserved record, refused), 1, 2 and 3 of the channel table, and one past it.
    for (int32_t row : {0, 1, 2, 3, 9}) {
      vg.AddNew();
      vg.SetValue("channel", row);
      // x1 carries the row number times ten, so X1 of 20 proves that a drawing came from row 2.
      vg.SetValue("x1", 10 * row);
      vg.SetValue("x2", 20);
      vg.SetValue("y1", 30);
      vg.SetValue("y2", 40);
      vg.SetValue("style", 2);
      // Angles and aspect are stored in thousandths: 1500 becomes 1.5, 3142 becomes 3.142 and an
      // aspect of 500 becomes 0.5. The radius is taken as it is.
      vg.SetValue("arcstart", 1500);
      vg.SetValue("arcend", 3142);
      vg.SetValue("radius", 12);
      vg.SetValue("aspect", 500);
    }
    layout.SetValue("vectorgraphics", sf::TableToBytes(vg));
  }
  return layout;
}

// The old channel at 1/9/9 must be gone afterwards, since the table replaces the channels and does
// not add to them. The second Arch keeps its address and settings and changes only its name.
TEST(RecordsetChannels, ReplacesChannelsAndDrawingsWithThousandthsConverted) {
  VelkinData3::File f;
  f.Length = 88200;
  f.Channels()->Add(1, 9, 9, "Old", 1);
  auto layout = Layout({{0, 0, 0, "", 0, 0},
                        {1, 1, 1, "Arch", 1, 255},
                        {1, 1, 2, "Arch", 1, 255},  // the name is taken: kept, renamed
                        {1, 1, 3, "Star", 2, 65535}},
                       true);
  EXPECT_EQ(doc::ImportChannelsFromRecordset(f, layout), 1);
  EXPECT_EQ(velkin::test::ChannelRows(f),
            (std::vector<ChannelRow>{{1, 1, 1, "Arch", 255, 1},
                                     {1, 1, 2, "Arch (2)", 255, 1},
                                     {1, 1, 3, "Star", 65535, 2}}));
  EXPECT_EQ(f.Channels()->Setting(2, 7), 70);
  EXPECT_EQ(f.Picture, "/pictures/house.jpg");
  const auto& dr = *f.DrawObjects();
  // The refused record's drawing and the one past the table are skipped; the others stay with
  // their channels.
  ASSERT_EQ(dr.GetBounds(), 2);
  // Drawings count from 0 and channels from 1, so drawing 0 belongs to circuit 1. Skipping a
  // refused record must not shift this pairing.
  EXPECT_EQ(dr.Channel(0), 1);
  EXPECT_EQ(dr.X1(0), 10);
  EXPECT_EQ(dr.Channel(1), 2);
  EXPECT_EQ(dr.X1(1), 20);
  EXPECT_EQ(dr.Channel(2), 3);
  EXPECT_EQ(dr.X1(2), 30);
  EXPECT_DOUBLE_EQ(dr.ArcStart(2), 1.5);
  EXPECT_DOUBLE_EQ(dr.ArcEnd(2), 3.142);
  EXPECT_DOUBLE_EQ(dr.Aspect(2), 0.5);
  EXPECT_EQ(dr.Radius(2), 12);
  // Every record's address gets its off events, the reserved one too.
  EXPECT_EQ(velkin::test::EventRowsOf(f, 0, 0),
            (std::vector<EventRow>{{0, 0, 0, -1, 33, 240, 240}, {0, 0, 0, 88200, 33, 240, 240}}));
  // Just the opening and closing events, under the address of the renamed channel.
  EXPECT_EQ(velkin::test::EventRowsOf(f, 1, 2).size(), 2u);
}

// The drawing added beforehand must go even though the layout says nothing about drawings; kept,
// it would belong to a channel set-up that has been replaced.
TEST(RecordsetChannels, WithoutDrawingsTheDocumentHasNone) {
  VelkinData3::File f;
  f.DrawObjects()->Add(1, 1, 1);
  auto layout = Layout({{0, 0, 0, "", 0, 0}, {1, 1, 1, "Arch", 1, 255}}, false);
  doc::ImportChannelsFromRecordset(f, layout);
  EXPECT_EQ(f.DrawObjects()->GetBounds(), -1);
  EXPECT_EQ(f.Channels()->GetBounds(), 1);
}

// Both fields are there, so the failure comes from the contents of channels. The table has to be
// decoded before the old channels are cleared, or Old would be lost when the error is thrown.
TEST(RecordsetChannels, ADamagedTableChangesNothing) {
  VelkinData3::File f;
  f.Channels()->Add(1, 9, 9, "Old", 1);
  VelkinData3::Recordset layout;
  layout.AppendField("channels", VelkinData3::adLongVarChar, 1 << 20);
  layout.AppendField("picture", VelkinData3::adVarChar, 255);
  layout.Open();
  layout.AddNew();
  layout.SetValue("channels", "not a table");
  layout.SetValue("picture", "");
  EXPECT_THROW(doc::ImportChannelsFromRecordset(f, layout), velkin::VelkinError);
  EXPECT_EQ(f.Channels()->Name(1), "Old");
  // Still empty: not even the off events were added before the error.
  EXPECT_EQ(f.Events()->GetBounds(), -1);
}

}  // namespace
