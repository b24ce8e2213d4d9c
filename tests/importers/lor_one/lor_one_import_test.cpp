/*
 * Runs the version 1 import on files put together by the byte builders of lms_test and compares
 * the tables it returns with exact rows. A typical test writes the bytes to a fresh folder, calls
 * Process() with a recording host, then looks at both the file and the messages the host
 * collected. One test skips the file and gives ConvertRecords() its records and addresses
 * directly, and the last one reaches the import through the plug-in loader. In the expected rows a
 * time unit is 882 samples, and levels 0 to 100 appear as 240 down to 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data_model/file.h"
#include "importers/lor_one/import.h"
#include "importers/lor_one/lms_events.h"
#include "importers/shared/staged_events.h"
#include "platform/object/plugin_loader.h"
#include "platform/object/prog_id_registry.h"
#include "tests/importers/import_test_util.h"
#include "tests/importers/lor_one/lms_fixture.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using lms_test::ChannelField;
using lms_test::Field;
using lms_test::FieldList;
using lms_test::Record;
using lms_test::Records;
using velkin::test::ChannelRow;
using velkin::test::EventRow;
using velkin::test::RecordingHost;

// The running count gives each call a folder of its own, so files prepared together in one test do
// not overwrite each other. The stream is a temporary that closes at the end of its statement, so
// the bytes are written out before the path is returned.
fs::path WriteFile(const std::string& bytes) {
  static int count = 0;
  const fs::path path = velkin::test::FreshDir("lms" + std::to_string(++count)) / "show.lms";
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The host is shared with the importer and outlives it, so its messages can still be read after
// Import() has returned.
struct Result {
  std::shared_ptr<VelkinData3::File> file;
  std::shared_ptr<RecordingHost> host;
};
Result Import(const fs::path& path) {
  LorOneIntake::Import import;
  auto host = std::make_shared<RecordingHost>();
  import.SetHost(host);
  return {import.Process(path.string()), host};
}
// A std::string is taken as file content, not as a path: pass an fs::path to import a file that
// already exists or one that is meant to be missing.
Result Import(const std::string& bytes) { return Import(WriteFile(bytes)); }

std::string Info(const std::vector<std::u16string>& names) {
  std::vector<std::string> fields;
  for (const auto& n : names) fields.push_back(Field(n));
  return FieldList(fields);
}

// Three of the seven fields reach the file: the third is the author, and the title joins the
// seventh and the sixth as "Beta; Alpha". The f names would show up in a result if a wrong field
// were read.
const std::string kInfo = Info({u"f1", u"f2", u"Santa", u"f4", u"f5", u"Alpha", u"Beta"});

TEST(LorOneImport, ChannelsEventsSnapPointsAndInfo) {
  // Records refer to these channels by position, counted from 0, so their order matters. The first
  // Arch keeps 1/2, Tree gets 1/1, Dup asks for 1/2 and gets 1/3, and the nameless channel gets
  // 1/4.
  const std::string channels = FieldList({
      ChannelField(u"Arch", 1, 2), ChannelField(u"Tree", 0, 5),  // no unit: the first free address
      ChannelField(u"Arch", 3, 4),                               // a name taken: made unique
      ChannelField(u"Dup", 1, 2),  // an address taken: the next free one
      ChannelField(u"", 0, 0),     // no name
  });
  // Each row is type, time, channel index, start level and end level. At 882 samples per unit,
  // time 150 becomes 132300, and the last time whose product fits an int32_t is 2434788, with
  // 2147483016 samples.
  const std::string events = Records({
      {5, 150, 0, 100, 0},    // set intensity, full on to off
      {5, 150, 0, 50, 50},    // same channel and time: the first record wins
      {4, 200, 1, 100, 100},  // twinkle
      {6, 300, 2, 0, 100},    // fade
      {7, 400, 3, 25, 75},    // shimmer
      {1, 500, 0, 0, 0},      // types that make nothing
      {2, 510, 0, 0, 0},
      {3, 520, 0, 0, 0},
      {8, 530, 0, 0, 0},
      {5, 600, 4, 150, -20},    // levels outside 0..100 limited to full on and off
      {5, 700, 5, 0, 0},        // no such channel
      {5, 710, -1, 0, 0},       // nor this
      {5, -1, 0, 0, 0},         // before the start
      {5, 2500000, 0, 0, 0},    // 2205000000 samples: more than a sample number holds
      {5, 2434845, 1, 0, 0},    // 2147533290 - still too large
      {5, 2434792, 1, 10, 10},  // 2147486544 - too large as well
      {5, 2434000, 1, 10, 10},  // 2146788000 fits
  });
  const Result r = Import(
      lms_test::Sequence(FieldList({Field(u"C:\\Shows\\song.wav")}), channels, events, kInfo));
  EXPECT_TRUE(r.host->Texts("ImportError").empty());
  EXPECT_EQ(r.file->AVFile, "C:\\Shows\\song.wav");
  EXPECT_EQ(r.file->Author, "Santa");
  EXPECT_EQ(r.file->Title, "Beta; Alpha");
  EXPECT_EQ(r.file->AlternateMediaFile, "");
  EXPECT_TRUE(r.file->AutoRefresh);
  // Channels stay in the order of the file's list; they are not sorted by the address they end up
  // with.
  const std::vector<ChannelRow> expected_channels = {
      {1, 1, 2, "Arch", 0x80FF, 1},     {1, 1, 1, "Tree", 0x80FF, 1},
      {1, 3, 4, "Arch (2)", 0x80FF, 1}, {1, 1, 3, "Dup", 0x80FF, 1},
      {1, 1, 4, "Unknown", 0x80FF, 1},
  };
  EXPECT_EQ(velkin::test::ChannelRows(*r.file), expected_channels);
  // Six of the seventeen records survive, sorted by address and then by time, so Tree at 1/1 comes
  // before the first Arch at 1/2. Record types 4, 5, 6 and 7 become commands 36, 33, 34 and 37.
  // Levels run backwards: the shimmer from 25 to 75 comes out as 180 to 61, and level 10 as 216.
  const std::vector<EventRow> expected_events = {
      {1, 1, 1, 176400, 36, 1, 1},   {1, 1, 1, 2146788000, 33, 216, 216},
      {1, 1, 2, 132300, 33, 1, 240}, {1, 1, 3, 352800, 37, 180, 61},
      {1, 1, 4, 529200, 33, 1, 240}, {1, 3, 4, 264600, 34, 240, 1},
  };
  EXPECT_EQ(velkin::test::EventRows(*r.file), expected_events);
  // The six kept events give one snap point each, in rising order; a record that makes no event
  // leaves none.
  EXPECT_EQ(velkin::test::SnapPoints(*r.file),
            (std::vector<int32_t>{132300, 176400, 264600, 352800, 529200, 2146788000}));
  // GetBounds() is the last row, not a count, hence the <= here; a table without events reports
  // -1.
  for (int32_t row = 0; row <= r.file->Events()->GetBounds(); ++row) {
    EXPECT_EQ(r.file->Events()->Setting(row, 0), 0);
  }
}

TEST(LorOneRecords, RecordsOfALeftOutChannelDoNotShiftToTheNextOne) {
  // Channel 1 of the file was left out (network 1 was full): its records make nothing, and
  // channel 2's records stay on channel 2's address.
  const std::vector<std::optional<LorOneIntake::ChannelAddress>> addresses = {
      LorOneIntake::ChannelAddress{1, 1}, std::nullopt, LorOneIntake::ChannelAddress{241, 1}};
  // Indexes 0 and 2 have an address, index 1 has none, and index 3 is past the end of the list.
  // That leaves times 10 and 30, which become samples 8820 and 26460.
  std::vector<LorOneIntake::LmsRecord> records = {
      {5, 10, 0, 0, 0}, {5, 20, 1, 0, 0}, {5, 30, 2, 100, 100}, {5, 40, 3, 0, 0}};
  VelkinData3::File file;
  velkin::importers::StagedEvents staged(*file.Events(), *file.Timeline());
  LorOneIntake::ConvertRecords(records, addresses, staged);
  staged.Commit();
  EXPECT_EQ(velkin::test::EventRows(file),
            (std::vector<EventRow>{{1, 1, 1, 8820, 33, 240, 240}, {1, 241, 1, 26460, 33, 1, 1}}));
  EXPECT_EQ(velkin::test::SnapPoints(file), (std::vector<int32_t>{8820, 26460}));
}

// A file without a single part marker is another format: refused with the message every
// plug-in gives for a file that is not its own, never a success with an empty show.
TEST(LorOneImport, FilesWithoutAnyMarkerAreRefused) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a version 2 sequence",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
       "<sequence saveFileVersion=\"14\" musicFilename=\"song.wav\"><channels><channel "
       "name=\"Arch\" unit=\"1\" circuit=\"1\"/></channels></sequence>\r\n"},
      {"other bytes", std::string("\x01\x02 no markers here", 18)},
      {"an empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Import(c.bytes);
    // Comparing the whole list also proves that the error is reported just once.
    EXPECT_EQ(r.host->Texts("ImportError"),
              std::vector<std::string>{LorOneIntake::Import::kNotAVersionOneFile});
    EXPECT_TRUE(r.file->AutoRefresh);
    // This is how an empty file looks: the channel table still has its row 0, while the event
    // table has no row at all.
    EXPECT_EQ(r.file->Channels()->GetBounds(), 0);
    EXPECT_EQ(r.file->Events()->GetBounds(), -1);
  }
}

// A damaged author and title part costs only the author and title; the host is told.
TEST(LorOneImport, ADamagedInformationPartKeepsTheShow) {
  std::string long_name = Field(u"Santa");
  // The low byte of the name length now claims 60 bytes, but the whole field has 19: 2 for the
  // length, 6 unread, 10 of name and the last byte.
  long_name[0] = 60;
  const Result r = Import(lms_test::Sequence(
      FieldList({Field(u"song.wav")}), FieldList({ChannelField(u"A", 1, 1)}),
      Records({{5, 1, 0, 100, 100}}), FieldList({Field(u"a"), long_name, Field(u"c")})));
  EXPECT_TRUE(r.host->Texts("ImportError").empty());
  const auto warnings = r.host->Texts("ImportWarning");
  // The test must stop here on a wrong count, because warnings[0] is read next.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("author and title"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("The information part: field 2 is"), std::string::npos) << warnings[0];
  EXPECT_EQ(r.file->AVFile, "song.wav");
  // Field 3, the author's place in kInfo, is intact here and holds "c", yet it is not used either:
  // one bad field costs the whole part.
  EXPECT_EQ(r.file->Author, "");
  EXPECT_EQ(r.file->Title, "");
  EXPECT_EQ(velkin::test::ChannelRows(*r.file),
            (std::vector<ChannelRow>{{1, 1, 1, "A", 0x80FF, 1}}));
  EXPECT_EQ(velkin::test::EventRows(*r.file), (std::vector<EventRow>{{1, 1, 1, 882, 33, 1, 1}}));
  EXPECT_TRUE(r.file->AutoRefresh);
}

TEST(LorOneImport, FilesWithFewMarkersImportWhatTheyHold) {
  // Seven markers: media, channels and events, but no information part.
  const Result seven = Import(
      lms_test::File("h", {FieldList({Field(u"song.mp3")}), FieldList({ChannelField(u"A", 2, 3)}),
                           "", Records({{5, 1, 0, 100, 100}}), "", "", kInfo}));
  EXPECT_TRUE(seven.host->Texts("ImportError").empty());
  EXPECT_EQ(seven.file->AVFile, "song.mp3");
  EXPECT_EQ(velkin::test::EventRows(*seven.file),
            (std::vector<EventRow>{{1, 2, 3, 882, 33, 1, 1}}));
  // kInfo does stand in the seventh part, yet author and title stay empty. In the layout of
  // Sequence() the same part has another one after it.
  EXPECT_EQ(seven.file->Author, "");
  EXPECT_EQ(seven.file->Title, "");
}

TEST(LorOneImport, DamagedOrUnreadableFilesEndWithOneImportErrorAndAnEmptyFile) {
  std::string long_name = Field(u"song.wav");
  // The same damage as in the test above: 60 bytes of name claimed in a field of 25.
  long_name[0] = 60;
  const std::string good_channels = FieldList({ChannelField(u"A", 1, 1)});
  const std::string good_events = Records({{5, 1, 0, 100, 100}});
  const fs::path folder = velkin::test::FreshDir("a folder");
  const fs::path huge = velkin::test::FreshDir("huge") / "huge.lms";
  // resize_file() needs an existing file, so one byte is written first. The size set next is
  // 268435457 bytes, a single byte over 256 MB, which puts the case right at the limit.
  std::ofstream(huge).put('x');
  fs::resize_file(huge, (size_t{256} << 20) + 1);  // sparse: nothing is written
  struct Case {
    const char* what;
    fs::path path;
    std::string says;
  };
  // The damaged files are written while this table is built, so their paths are ready before the
  // loop starts. In the short field case a good channel comes before the bad one, and the checks
  // below make sure that it is not kept.
  const Case cases[] = {
      {"media name past its field",
       WriteFile(lms_test::Sequence(FieldList({long_name}), good_channels, good_events, kInfo)),
       "The media part: field 1 is"},
      {"channel field too short",
       WriteFile(lms_test::Sequence(FieldList({}), FieldList({ChannelField(u"A", 1, 1), "abc"}),
                                    good_events, kInfo)),
       "The channel part: field 2 is 3 bytes long"},
      {"missing file", velkin::test::TempHome() / "missing.lms", "File not found"},
      {"a folder", folder, "It is not a file."},
      {"larger than any sequence", huge, "larger than 256 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Import(c.path);
    const auto errors = r.host->Texts("ImportError");
    ASSERT_EQ(errors.size(), 1u);
    // rfind() with position 0 can only match at the start, so this tests a prefix; the reason that
    // differs from case to case is looked for separately below.
    EXPECT_EQ(errors[0].rfind("The file '" + c.path.string() +
                                  "' could not be imported as a Light-O-Rama version 1 file.  "
                                  "The import has been cancelled.\r\n",
                              0),
              0u)
        << errors[0];
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    EXPECT_TRUE(r.file->AutoRefresh);
    EXPECT_EQ(r.file->Channels()->GetBounds(), 0);
    EXPECT_EQ(r.file->Events()->GetBounds(), -1);
    EXPECT_EQ(r.file->Timeline()->GetBounds(), -1);
    EXPECT_EQ(r.file->AVFile, "");
  }
}

TEST(LorOneImport, StatusAndProgressOfEachPhase) {
  // Each record needs a time of its own, since of two records with the same channel and time only
  // the first is kept. The level is 0 throughout, and still all 2500 events stay, so the last row
  // is 2499.
  std::vector<Record> records(2500, Record{5, 0, 0, 0, 0});
  for (int i = 0; i < 2500; ++i) records[i].time = i;
  const Result r = Import(lms_test::Sequence(FieldList({}), FieldList({ChannelField(u"A", 1, 1)}),
                                             Records(records), ""));
  EXPECT_EQ(r.host->Texts("Status"),
            (std::vector<std::string>{"Opening LMS File", "Reading LMS File", "Importing Channels",
                                      "Importing Events", "Importing Info", "Converting Events",
                                      "Updating Bookmarks"}));
  // Out of 2500 records, 1000 are 40 percent and 2000 are 80 percent. The run 0, 40, 80 appears
  // twice, so a change to the reporting step changes this list in two places.
  EXPECT_EQ(r.host->Progress(), (std::vector<double>{0, 0, 40, 80, 0, 40, 80}));
  EXPECT_EQ(r.file->Events()->GetBounds(), 2499);
}

TEST(LorOneImport, NoHostOrAFailingHostImportsTheSame) {
  const fs::path path = WriteFile(lms_test::Sequence(
      FieldList({Field(u"m.wav")}), FieldList({ChannelField(u"A", 1, 1), ChannelField(u"B", 0, 0)}),
      Records({{5, 1, 0, 100, 100}, {6, 2, 1, 0, 100}}), kInfo));
  const Result reference = Import(path);
  LorOneIntake::Import silent;
  LorOneIntake::Import failing;
  failing.SetHost(std::make_shared<velkin::test::ThrowingHost>());
  // Both imports finish while this list is built, before the first comparison. The silent one
  // never had SetHost() called.
  for (const auto& file : {silent.Process(path.string()), failing.Process(path.string())}) {
    EXPECT_EQ(velkin::test::ChannelRows(*file), velkin::test::ChannelRows(*reference.file));
    EXPECT_EQ(velkin::test::EventRows(*file), velkin::test::EventRows(*reference.file));
    EXPECT_EQ(velkin::test::SnapPoints(*file), velkin::test::SnapPoints(*reference.file));
    EXPECT_EQ(file->Title, reference.file->Title);
  }
}

TEST(LorOneImport, PluginLibraryRegistersItsClass) {
  // The loader is built on the registry, so the registry is declared first and destroyed last.
  velkin::object::ProgIdRegistry registry;
  velkin::object::PluginLoader loader(registry);
  EXPECT_EQ(loader.RegisterLibrary("LorOneIntake"),
            (std::vector<std::string>{"LorOneIntake.Import"}));
  auto importer = registry.Create<velkin::importers::Importer>("LorOneIntake.Import");
  ASSERT_TRUE(importer);
  // Empty event and information parts do not stop the import: the channel still arrives with its
  // own address.
  const auto file = importer->Process(
      WriteFile(lms_test::Sequence(FieldList({}), FieldList({ChannelField(u"A", 7, 8)}), "", ""))
          .string());
  EXPECT_EQ(velkin::test::ChannelRows(*file), (std::vector<ChannelRow>{{1, 7, 8, "A", 0x80FF, 1}}));
}

}  // namespace
