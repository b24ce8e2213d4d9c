/*
 * Checks how the bytes of a sequence become an LmsSequence, going from the inner steps outward:
 * cutting at markers into eight parts, splitting a part into fields, reading channel numbers and
 * fixed-size records, then ParseLms over the whole. Inputs are built in memory and the tests share
 * no state, so their order does not matter. Incomplete input has two outcomes: absent markers,
 * separators or fields leave values empty or unset, while a field too short for its own lengths
 * throws kBadFileFormat.
 */
#include "importers/lor_one/lms_file.h"

#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"
#include "tests/importers/lor_one/lms_fixture.h"

namespace {

using namespace LorOneIntake;
using lms_test::ChannelField;
using lms_test::Field;
using lms_test::FieldList;
using lms_test::Marker;
using lms_test::Record;
using lms_test::Records;

TEST(LmsCutParts, EightMarkersGiveTheStretchesAfterTheFirstSevenLessTheirHeads) {
  // The eighth marker only closes part 7, so the text behind it lands in no part. The empty third
  // text keeps its place and does not shift the later ones.
  const auto parts = CutParts(
      lms_test::File("head!", {"one", "two", "", "four", "5", "6", "seven", "after the eighth"}));
  const std::array<std::string, 8> expected = {"head!", "one", "two", "",
                                               "four",  "5",   "6",   "seven"};
  EXPECT_EQ(parts, expected);
}

TEST(LmsCutParts, MarkerCountsAndPlaces) {
  struct Case {
    const char* what;
    std::string file;
    std::array<std::string, 8> parts;
  };
  // Must equal the bytes the fixture puts between a marker and its text: when the file opens with
  // a marker, part 0 keeps this head, which the later parts lose.
  const std::string filler = "\x01\x02\x03\x04";
  // An empty {} for the parts means eight empty strings. Without a marker even part 0 stays empty,
  // whereas a single marker is enough to keep the bytes ahead of it.
  const Case cases[] = {
      {"no marker", "just some bytes", {}},
      {"empty file", "", {}},
      // The eighth part has no end marker; it stays empty.
      {"seven markers",
       lms_test::File("h", {"p1", "p2", "p3", "p4", "p5", "p6", "p7"}),
       {"h", "p1", "p2", "p3", "p4", "p5", "p6", ""}},
      // After two empty parts the cutting starts again at the file's start: part 7 repeats part 1.
      {"five markers",
       lms_test::File("h", {"p1", "p2", "p3", "p4", "p5"}),
       {"h", "p1", "p2", "p3", "p4", "", "", "p1"}},
      // Part 1 has no end marker; every later cut starts at the lone marker and finds no end.
      {"one marker", lms_test::File("h", {"p1"}), {"h", "", "", "", "", "", "", ""}},
      // The first search starts at the second byte, so part 0 runs to the second marker.
      {"marker at the first byte",
       lms_test::File("", {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}),
       {Marker() + filler + "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}},
      // A part shorter than its 24-byte head is empty; markers may sit at odd offsets.
      {"short parts and an odd offset",
       lms_test::File("odd", {"", "p2", "", "", "", "", "", ""}),
       {"odd", "", "p2", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CutParts(c.file), c.parts);
  }
}

TEST(LmsFields, NamesAndRestsOfEachField) {
  // Names are stored as UTF-16 and come back as UTF-8, so the third one covers a two-byte and a
  // three-byte result.
  const std::vector<LmsField> fields = SplitFields(FieldList({
      Field(u"Song.wav", "R1"),
      Field(u"", ""),
      Field(u"No\u00EBl \u4E2D", "xyz"),
  }));
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "Song.wav");
  EXPECT_EQ(fields[0].rest, "R1");  // the field's last byte is not part of the rest
  EXPECT_EQ(fields[1].name, "");
  EXPECT_EQ(fields[1].rest, "");
  EXPECT_EQ(fields[2].name, "No\xC3\xABl \xE4\xB8\xAD");
  EXPECT_EQ(fields[2].rest, "xyz");
}

TEST(LmsFields, PartsWithoutFields) {
  // The explicit length keeps the separator's final zero byte, which a plain C string would lose.
  const std::string sep("\x11\x20\x01\x00", 4);
  // A field needs a separator on both sides. Text ahead of the first one or behind the last one is
  // not a field, and is not an error either.
  EXPECT_TRUE(SplitFields("").empty());
  EXPECT_TRUE(SplitFields("no separator").empty());
  EXPECT_TRUE(SplitFields("head" + sep + Field(u"lost")).empty());  // one separator: no field
  // Nothing after the name but the last byte: an empty rest.
  const auto bare = SplitFields(FieldList({Field(u"")}));
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].name, "");
  EXPECT_EQ(bare[0].rest, "");
}

TEST(LmsFields, OddNameLengthsAreTakenByteByByte) {
  // The layout is a two-byte length with the low byte first, six skipped bytes, the name, the rest
  // and one last byte. Length 3 covers A, 0 and B, so the unpaired B must still become a
  // character, and the "!" is dropped as the last byte.
  const std::string odd = std::string("\x03\x00", 2) + "123456" + std::string("A\0B", 3) + "rest!";
  const auto fields = SplitFields(FieldList({odd}));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "AB");
  EXPECT_EQ(fields[0].rest, "rest");
}

TEST(LmsFields, FieldsTooShortForTheirLengthsAreDamage) {
  std::string past_end = Field(u"Abc");  // 6 name bytes
  past_end[0] = 7;                       // one more than the field holds before its last byte
  std::string huge = Field(u"Abc");
  // The length's high byte makes it 0xFF06, or 65286. Read as a signed 16-bit number it would be
  // -250 and could slip past a check of the upper limit alone.
  huge[1] = '\xff';
  // The smallest valid field has 9 bytes: two for the length, six skipped and the last one. Eight
  // zero bytes therefore fall one short even with a name length of 0. An empty field between
  // separators is damage too, not something to skip.
  const std::string cases[] = {"", "x", std::string(8, '\0'), past_end, huge};
  for (const std::string& field : cases) {
    try {
      SplitFields(FieldList({Field(u"fine"), field}), "The channel part");
      ADD_FAILURE() << "no error for a field of " << field.size() << " bytes";
    } catch (const velkin::VelkinError& e) {
      EXPECT_EQ(e.number(), velkin::err::kBadFileFormat);
      // Fields are counted from 1, so the damaged one behind "fine" is field 2. Searching
      // backwards from position 0 can match only at the start, which makes this a prefix check
      // that leaves the rest of the message free.
      EXPECT_EQ(e.description().rfind("The channel part: field 2 is ", 0), 0u) << e.description();
    }
  }
}

TEST(LmsFields, ChannelUnitAndCircuitAreTheRestsFifthAndSixthBytes) {
  const LmsChannel full =
      ChannelFromField(SplitFields(FieldList({ChannelField(u"Arch", 3, 12)}))[0]);
  EXPECT_EQ(full.name, "Arch");
  EXPECT_EQ(full.unit, 3);
  EXPECT_EQ(full.circuit, 12);
  EXPECT_EQ(ChannelFromField(LmsField{"a", "12345"}).circuit, 0);
  // The numbers are raw byte values, not digits: the character '5' gives unit 53. A rest that ends
  // before a byte gives 0 for it instead of an error.
  EXPECT_EQ(ChannelFromField(LmsField{"a", "12345"}).unit, '5');
  EXPECT_EQ(ChannelFromField(LmsField{"a", "1234"}).unit, 0);
}

TEST(LmsRecords, WholeRecordsAtTheirOffsets) {
  // The values are chosen to expose a wrong width or sign: 70000 does not fit in 16 bits, the
  // negative ones need sign extension, and 0x7fffffff is the largest signed 32-bit number.
  std::string part =
      Records({{5, 150, 0, 100, 0}, {-2, -1, 70000, -5, 300}, {6, 0x7fffffff, 2, 0, 0}});
  part += "tail";  // 100 bytes: three records and 4 ignored bytes
  ASSERT_EQ(part.size(), 100u);
  const std::vector<LmsRecord> records = ReadRecords(part);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].type, 5);
  EXPECT_EQ(records[0].time, 150);
  EXPECT_EQ(records[0].channel_index, 0);
  EXPECT_EQ(records[0].start_level, 100);
  EXPECT_EQ(records[0].end_level, 0);
  EXPECT_EQ(records[1].type, -2);
  EXPECT_EQ(records[1].time, -1);
  EXPECT_EQ(records[1].channel_index, 70000);
  EXPECT_EQ(records[1].start_level, -5);
  EXPECT_EQ(records[1].end_level, 300);
  EXPECT_EQ(records[2].time, 0x7fffffff);
  // A record takes 32 bytes, so 31 bytes hold none.
  EXPECT_TRUE(ReadRecords(part.substr(0, 31)).empty());
}

TEST(LmsRecords, ProgressAfterEveryThousandth) {
  std::vector<size_t> calls;
  // The callback receives the number of records done. With 2500 records it runs at 1000 and 2000,
  // and there is no closing call for the remaining 500.
  ReadRecords(std::string(2500 * 32, '\0'), [&](size_t done) { calls.push_back(done); });
  EXPECT_EQ(calls, (std::vector<size_t>{1000, 2000}));
}

TEST(LmsParse, MediaChannelsRecordsAuthorAndTitle) {
  std::vector<std::string> info;
  // Distinct names reveal a value taken from the wrong position: the author is field 3, and the
  // title joins fields 7 and 6.
  for (const char16_t* name : {u"f1", u"f2", u"Santa", u"f4", u"f5", u"Alpha", u"Beta", u"f8"}) {
    info.push_back(Field(name));
  }
  const LmsSequence s = ParseLms(
      lms_test::Sequence(FieldList({Field(u"C:\\Shows\\song.wav"), Field(u"other")}),
                         FieldList({ChannelField(u"Arch", 1, 2), ChannelField(u"Tree", 0, 5)}),
                         Records({{5, 150, 0, 100, 0}}), FieldList(info)));
  EXPECT_EQ(s.media, "C:\\Shows\\song.wav");
  ASSERT_EQ(s.channels.size(), 2u);
  EXPECT_EQ(s.channels[1].name, "Tree");
  // Unit 0 passes through unchanged; parsing does not replace it with a default.
  EXPECT_EQ(s.channels[1].unit, 0);
  EXPECT_EQ(s.channels[1].circuit, 5);
  ASSERT_EQ(s.records.size(), 1u);
  EXPECT_EQ(s.author, "Santa");
  EXPECT_EQ(s.title, "Beta; Alpha");  // field 7 first
}

TEST(LmsParse, MissingFieldsLeaveValuesUnset) {
  // Six info fields: an author but no title. No media field.
  std::vector<std::string> info(6, Field(u"x"));
  // Field 3 is present, so the author is set, but the list ends before field 7 and the title stays
  // unset, which differs from an empty string.
  info[2] = Field(u"Santa");
  const LmsSequence s =
      ParseLms(lms_test::Sequence(FieldList({}), FieldList({}), "", FieldList(info)));
  EXPECT_FALSE(s.media.has_value());
  EXPECT_EQ(s.author, "Santa");
  EXPECT_FALSE(s.title.has_value());
  // Bytes without any marker are no error here: the result is a sequence with nothing set, so a
  // caller cannot rely on an exception to recognise a foreign file.
  const LmsSequence none = ParseLms("not a sequence at all");
  EXPECT_FALSE(none.media || none.author || none.title);
  EXPECT_TRUE(none.channels.empty() && none.records.empty());
}

TEST(LmsTables, EventTypesToCommands) {
  // The index is the event type: 4 to 7 give 36, 33, 34 and 37. The other types tried, including
  // the negative one below, give 0.
  const int32_t expected[] = {0, 0, 0, 0, 36, 33, 34, 37, 0, 0};
  for (int32_t type = 0; type < 10; ++type) EXPECT_EQ(CommandForEventType(type), expected[type]);
  EXPECT_EQ(CommandForEventType(-1), 0);
}

}  // namespace
