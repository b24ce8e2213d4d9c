// The built-in version 1 reader on files built byte by byte.

#include "vavoviruv/document/lms_import.h"

#include <gtest/gtest.h>

#include "data_model/file.h"
#include "tests/importers/import_test_util.h"
#include "tests/importers/lor_one/lms_fixture.h"

namespace {

using lms_test::ChannelField;
using lms_test::Field;
using lms_test::FieldList;
using lms_test::Records;
using velkin::test::ChannelRow;
using velkin::test::EventRow;

// The author is record 3 of the information part, and the title is built from record 7 first and
// record 6 second, so "Winter" as six and "Carol" as seven give "Carol; Winter".
std::string Info(const std::u16string& author, const std::u16string& six,
                 const std::u16string& seven) {
  return FieldList({Field(u"1"), Field(u"2"), Field(author), Field(u"4"), Field(u"5"), Field(six),
                    Field(seven)});
}

TEST(LmsReaders, BytesAndIntegersOutsideTheTextReadAsZero) {
  // The length 5 is passed because the text ends in a zero byte, which a plain literal constructor
  // would take as the end.
  const std::string t("\x01\xFF\x7F\x80\x00", 5);
  // Positions count from 1, so 0 and 6 are the nearest ones outside these five bytes.
  EXPECT_EQ(modImportLMS::ByteAt(t, 1), 1);
  EXPECT_EQ(modImportLMS::ByteAt(t, 0), 0);
  EXPECT_EQ(modImportLMS::ByteAt(t, 6), 0);
  // Low byte first: 01 then FF gives 0xFF01, which is -255 once signed.
  EXPECT_EQ(modImportLMS::ReadInt16(t, 1), static_cast<int16_t>(0xFF01));
  EXPECT_EQ(modImportLMS::ReadInt16(t, 5), 0);  // high byte missing reads as 0
  EXPECT_EQ(modImportLMS::ReadInt32(t, 2), static_cast<int32_t>(0x00807FFF));
  // Bytes 7F 80 00 alone would make 0x807F, so the 0 shows that one missing byte voids the whole
  // value instead of counting as zero.
  EXPECT_EQ(modImportLMS::ReadInt32(t, 3), 0);  // only three bytes left
  EXPECT_EQ(modImportLMS::ReadInt32("", 1), 0);
}

TEST(LmsReaders, RecordsBetweenSeparators) {
  const std::string part = FieldList({ChannelField(u"Arch", 3, 5), Field(u"Star")});
  const auto r = modImportLMS::SplitRecords(part);
  // Entry 0 stands for what comes before the first separator, so real records start at index 1.
  // The assertion stops the test before the indexing below could run past a shorter result.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text, "");
  EXPECT_EQ(r[1].text, "Arch");
  // Data positions also count from 1: byte 5 holds the device and byte 6 the channel.
  EXPECT_EQ(modImportLMS::ByteAt(r[1].data, 5), 3);
  EXPECT_EQ(modImportLMS::ByteAt(r[1].data, 6), 5);
  EXPECT_EQ(r[1].data.size(), 7u);  // the record's last byte is not data
  EXPECT_EQ(r[2].text, "Star");
  // No separator, or one: no records.
  EXPECT_EQ(modImportLMS::SplitRecords("plain").size(), 1u);
  // The length 6 keeps the zero byte and the z after it in the text.
  EXPECT_EQ(modImportLMS::SplitRecords(std::string("a\x11\x20\x01\x00z", 6)).size(), 1u);
}

TEST(LmsReaders, ARecordWhoseLengthDoesNotFitIsEmptyAndTheNextIsRead) {
  std::string bad = Field(u"Arch");
  // The first byte of a record is the length of its name.
  bad[0] = 100;  // the name runs past the record
  const auto r = modImportLMS::SplitRecords(FieldList({bad, std::string("\x01", 1), Field(u"Star")}));
  // Unreadable records keep their place as empty entries: the leading entry, two damaged ones,
  // then "Star" at index 3. Dropping them would shift the ordinals by which events name their
  // channels.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].text, "");
  EXPECT_EQ(r[1].data, "");
  EXPECT_EQ(r[2].text, "");
  EXPECT_EQ(r[3].text, "Star");
}

TEST(LmsReaders, FreeAddressesFromDevice160UpToDevice240) {
  VelkinData3::File file;
  auto& ch = *file.Channels();
  auto first = modImportLMS::FindFreeAddress(ch);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->device, 160);
  EXPECT_EQ(first->channel, 1);
  // Networks are not compared: 160/1 on network 2 is taken too.
  ch.Add(2, 160, 1, "a", 1);
  ch.Add(1, 160, 2, "b", 2);
  // 160/1 is taken on network 2 and 160/2 on network 1, so the search goes on to channel 3.
  auto next = modImportLMS::FindFreeAddress(ch);
  EXPECT_EQ(next->device, 160);
  EXPECT_EQ(next->channel, 3);
  // Fills the whole search range, 81 devices of 16 channels or 1296 addresses, so that the search
  // has to come back empty.
  std::set<std::pair<int32_t, int32_t>> used;
  for (int32_t d = 160; d <= 240; ++d) {
    for (int32_t c = 1; c <= 16; ++c) used.emplace(d, c);
  }
  EXPECT_FALSE(modImportLMS::FindFreeAddress(used));
  // Frees only the very last address, which shows that the search reaches the end of its range.
  used.erase({240, 16});
  EXPECT_EQ(modImportLMS::FindFreeAddress(used)->device, 240);
}

// Every input the reader refuses, each with the reason it gives.
TEST(LmsParse, DamagedFilesAreRefusedWithTheirReason) {
  const std::string channels = FieldList({ChannelField(u"A", 1, 1)});
  // A record lists type, time in hundredths of a second, channel ordinal from 0, and start and end
  // percentages.
  const std::string one = Records({{5, 100, 0, 100, 100}});
  const std::string info = Info(u"Au", u"six", u"seven");
  // Seven parts where the reader wants eight; the one after the information part is left out.
  std::string seven_parts = lms_test::File("head", {"m", channels, "3", one, "5", "6", info});
  std::string short_part = lms_test::Sequence("", channels, one, info);
  // Part 3 and two bytes of its marker space gone: 22 bytes from its marker to the next.
  short_part.erase(short_part.find("\x03\x04part 3"), 8);
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  };
  // Messages count event records from 1 but channels from 0, so with one channel the ordinal 1 is
  // already too high. A record takes 32 bytes, hence the 31 bytes that hold none. Times are
  // multiplied by 882: 2434789 gives 2147483898, just above the 32-bit limit of 2147483647, while
  // 2434788 gives 2147483016 and fits.
  const Case cases[] = {
      {"seven markers", seven_parts, "it holds 7 of the 8 part markers"},
      {"part shorter than its marker", short_part, "part 3 is shorter than its marker"},
      {"no whole event record", lms_test::Sequence("", channels, std::string(31, 'e'), info),
       "it holds no event record"},
      {"event type 256", lms_test::Sequence("", channels, Records({{256, 1, 0, 0, 0}}), info),
       "event record 1 has the unknown type 256"},
      {"negative event type", lms_test::Sequence("", channels, Records({{-1, 1, 0, 0, 0}}), info),
       "event record 1 has the unknown type -1"},
      {"ordinal past the channels",
       lms_test::Sequence("", channels, Records({{5, 1, 0, 0, 0}, {5, 1, 1, 0, 0}}), info),
       "event record 2 names channel 1"},
      {"negative ordinal", lms_test::Sequence("", channels, Records({{5, 1, -1, 0, 0}}), info),
       "event record 1 names channel -1"},
      {"time past 32 bits",
       lms_test::Sequence("", channels, Records({{5, 2434789, 0, 0, 0}}), info),
       "event record 1 lies beyond"},
  };
  for (const Case& c : cases) {
    try {
      modImportLMS::ParseFile(c.file);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const modImportLMS::LmsFormatError& e) {
      // Searching backwards from position 0 can match only at the start, so the reason has to open
      // the message but more text may follow it.
      EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << c.name << ": " << e.what();
    }
  }
  // The largest time that fits is taken.
  EXPECT_NO_THROW(modImportLMS::ParseFile(
      lms_test::Sequence("", channels, Records({{5, 2434788, 0, 0, 0}}), info)));
}

TEST(LmsParse, EmptyPartsThreeFiveAndSixAndTheInformationPart) {
  // Parts 3, 5 and 6 are empty here, and six stray bytes follow the only event record; neither is
  // a reason to refuse the file.
  const std::string file = lms_test::File(
      "head", {FieldList({Field(u"/music/song.wav")}), FieldList({ChannelField(u"A", 1, 1)}), "",
               Records({{5, 1, 0, 0, 0}}) + "123456", "", "", Info(u"Pat", u"", u"Carol"), "x"});
  const auto c = modImportLMS::ParseFile(file);
  EXPECT_EQ(c.media, "/music/song.wav");
  EXPECT_EQ(c.events.size(), 1u);  // 38 bytes: one record, 6 left over
  EXPECT_EQ(c.author, "Pat");
  // The separator stays even when the second half of the title is empty.
  EXPECT_EQ(c.title, "Carol; ");
  // Too few information records: empty texts.
  const auto bare = modImportLMS::ParseFile(
      lms_test::Sequence("", FieldList({ChannelField(u"A", 1, 1)}), Records({{5, 1, 0, 0, 0}}), ""));
  EXPECT_EQ(bare.author, "");
  EXPECT_EQ(bare.title, "; ");
}

// Runs the whole path from file bytes to document with a fixed information part. The times that
// BuildSequence returns are handed out only when the caller passes a place for them.
std::shared_ptr<VelkinData3::File> Build(const std::string& channels, const std::string& records,
                                         std::vector<int32_t>* times = nullptr) {
  auto f = std::make_shared<VelkinData3::File>();
  const auto c = modImportLMS::ParseFile(
      lms_test::Sequence("", channels, records, Info(u"Pat", u"Winter", u"Carol")));
  auto t = modImportLMS::BuildSequence(*f, c);
  if (times) *times = t;
  return f;
}

TEST(LmsBuild, ChannelsEventsAndTitle) {
  std::vector<int32_t> times;
  const auto f =
      Build(FieldList({ChannelField(u"Arch", 3, 5), ChannelField(u"Roof", 0, 0),
                       ChannelField(u"Star", 0, 7)}),
            Records({{5, 100, 0, 100, 100},
                     {6, 200, 1, 0, 100},
                     {5, 300, 2, 50, 50},
                     {8, 400, 0, 0, 0},
                     {7, 200, 1, 100, 0},  // same channel and time: the first wins
                     {4, -5, 0, 10, 10}}),
            &times);
  // Roof and Star have device 0, so they get the first free addresses from 160/1 on. Star's own
  // channel number 7 is not kept.
  EXPECT_EQ(velkin::test::ChannelRows(*f),
            (std::vector<ChannelRow>{{1, 3, 5, "Arch", 0x80FF, 1},
                                     {1, 160, 1, "Roof", 0x80FF, 1},
                                     {1, 160, 2, "Star", 0x80FF, 1}}));
  // Times become ticks of 88200 a second, so 100 turns into 88200 and -5 into -4410. Types 4, 5, 6
  // and 8 become commands 36, 33, 34 and 0. Intensity runs the other way from the percentage, 240
  // less 2.4 for each percent: 10 gives 216, 50 gives 120, 0 gives 240, and 100 would give 0 but
  // is held at 1.
  EXPECT_EQ(velkin::test::EventRows(*f),
            (std::vector<EventRow>{{1, 3, 5, -4410, 36, 216, 216},
                                   {1, 3, 5, 88200, 33, 1, 1},
                                   {1, 3, 5, 352800, 0, 240, 240},
                                   {1, 160, 1, 176400, 34, 240, 1},
                                   {1, 160, 2, 264600, 33, 120, 120}}));
  // Snap points come from times of 0 and up only.
  EXPECT_EQ(times, (std::vector<int32_t>{88200, 176400, 264600, 352800}));
  EXPECT_EQ(f->Title, "Carol; Winter");
  EXPECT_EQ(f->Author, "Pat");
}

// A record whose name is taken adds no channel, and its events are dropped rather than moved
// onto the next record's channel.
TEST(LmsBuild, EventsStayOnTheirOwnChannelRecord) {
  // The second record repeats the name A, so ordinal 1 has no channel. Ordinal 2 must still mean
  // B: counting only the channels that were added would put the event of ordinal 1 on B.
  const auto f = Build(
      FieldList({ChannelField(u"A", 1, 1), ChannelField(u"A", 1, 2), ChannelField(u"B", 1, 3)}),
      Records({{5, 100, 0, 100, 100}, {5, 100, 1, 100, 100}, {6, 200, 2, 0, 100}}));
  EXPECT_EQ(velkin::test::ChannelRows(*f),
            (std::vector<ChannelRow>{{1, 1, 1, "A", 0x80FF, 1}, {1, 1, 3, "B", 0x80FF, 1}}));
  EXPECT_EQ(velkin::test::EventRows(*f), (std::vector<EventRow>{{1, 1, 1, 88200, 33, 1, 1},
                                                                 {1, 1, 3, 176400, 34, 240, 1}}));
}

TEST(LmsBuild, PercentagesOutsideTheRangeStayInsideTheIntensities) {
  const auto f = Build(FieldList({ChannelField(u"A", 1, 1)}),
                                    Records({{6, 100, 0, -20, 300}}));
  // By the same formula -20 percent would give 288 and 300 percent -480; they are held at 240 and
  // 1.
  EXPECT_EQ(velkin::test::EventRows(*f), (std::vector<EventRow>{{1, 1, 1, 88200, 34, 240, 1}}));
}

}  // namespace
