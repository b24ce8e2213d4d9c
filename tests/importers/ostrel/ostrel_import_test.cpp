/*
 * Runs the Ostrel importer on small archives and checks the resulting File together with what the
 * host was told. The XML helpers nest as Show, Controller, Channel and Interval; WriteArchive
 * compresses the result into a file, and ImportArchive processes it with a RecordingHost attached.
 * Tests then compare channels, events and snap points with lists worked out by hand. Failures are
 * expected as one ImportError text on the host and a File without content, not as an exception.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "data_model/file.h"
#include "importers/ostrel/import.h"
#include "platform/app/app_paths.h"
#include "platform/object/plugin_loader.h"
#include "platform/object/prog_id_registry.h"
#include "tests/importers/import_test_util.h"
#include "tests/importers/ostrel/gzip_fixture.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using velkin::test::ChannelRow;
using velkin::test::EventRow;
using velkin::test::RecordingHost;

// XML pieces of an archive.
std::string Interval(const std::string& position, int effect, int in, int out) {
  // Positions are text so that tests can pass values such as "300000.9" or "x".
  return "<TimeInterval><PositionInSamples>" + position + "</PositionInSamples><Effect>" +
         std::to_string(effect) + "</Effect><IntensityIn>" + std::to_string(in) +
         "</IntensityIn><IntensityOut>" + std::to_string(out) + "</IntensityOut></TimeInterval>";
}
std::string Channel(int number, const std::string& name, const std::string& color,
                    const std::string& intervals = "") {
  // Names go in without XML escaping, so they must not hold characters such as & or <.
  return "<Channel><ChannelNumber>" + std::to_string(number) + "</ChannelNumber><Name>" + name +
         "</Name><TrackColorName>" + color + "</TrackColorName><TimeIntervals>" + intervals +
         "</TimeIntervals></Channel>";
}
std::string Controller(int id, const std::string& name, const std::string& channels) {
  return "<Controller><ControllerID>" + std::to_string(id) + "</ControllerID><ControllerName>" +
         name + "</ControllerName><Channels>" + channels + "</Channels></Controller>";
}
std::string Show(const std::string& controllers) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><OstrelShow><AudioFile><Title>Jingle</Title>"
         "<Artist>Band</Artist><FilePath>/music/jingle.mp3</FilePath></AudioFile><Controllers>" +
         controllers + "</Controllers></OstrelShow>";
}

fs::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path path = velkin::test::FreshDir("in_" + name) / name;
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the path is returned. Binary mode keeps compressed bytes from being changed as line
  // ends.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}
fs::path WriteArchive(const std::string& xml) {
  return WriteFile("show.lsa", ostrel_test::Gzip(xml));
}

struct Result {
  std::shared_ptr<VelkinData3::File> file;
  std::shared_ptr<RecordingHost> host;
};
Result ImportArchive(const fs::path& path) {
  OstrelIntake::Import import;
  // The host is shared, so its record can be read after the importer is gone.
  auto host = std::make_shared<RecordingHost>();
  import.SetHost(host);
  return {import.Process(path.string()), host};
}

TEST(OstrelImport, IntervalsMakeOneEventPerChangeAndFadesAlways) {
  // Levels 1 (full on) to 240 (off) are used as read; effect 4 is forced off.
  const std::string intervals = Interval("0", 3, 1, 1) + Interval("44100", 3, 1, 1) +
                                Interval("88200", 4, 17, 99) + Interval("132300", 1, 240, 1) +
                                Interval("176400", 2, 240, 1) +
                                // No event, and the previous triple stays (34, 240, 1):
                                Interval("200000", 7, 5, 5) + Interval("210000", 0, 5, 5) +
                                Interval("220000", -1, 5, 5) + Interval("264600", 5, 100, 100) +
                                Interval("300000.9", 5, 100, 100) + Interval("352800", 6, 50, 60);
  const Result r = ImportArchive(
      WriteArchive(Show(Controller(2, "Mega", Channel(4, "Arch", "Red", intervals)))));
  EXPECT_TRUE(r.host->Texts("ImportError").empty());
  // A row ends in position, effect code and two levels. The interval at 44100 repeats (33, 1, 1)
  // and makes no event; at 88200 effect 4 turns 17 and 99 into 240 and 240. Effects 1 and 2 both
  // give 34, and 176400 gets its event though the triple equals the previous one. With code 36 a
  // repeat is dropped, so 300000.9 adds nothing.
  const std::vector<EventRow> expected = {
      {1, 2, 4, 0, 33, 1, 1},        {1, 2, 4, 88200, 33, 240, 240},  {1, 2, 4, 132300, 34, 240, 1},
      {1, 2, 4, 176400, 34, 240, 1}, {1, 2, 4, 264600, 36, 100, 100}, {1, 2, 4, 352800, 37, 50, 60},
  };
  EXPECT_EQ(velkin::test::EventRows(*r.file), expected);
  EXPECT_EQ(velkin::test::SnapPoints(*r.file),
            (std::vector<int32_t>{0, 88200, 132300, 176400, 264600, 352800}));
  EXPECT_EQ(r.file->Length, 0);  // the host sets the length from the media
  EXPECT_TRUE(r.file->AutoRefresh);
  EXPECT_EQ(r.file->Events()->Setting(0, 0), 0);
}

TEST(OstrelImport, ChannelsAudioDeviceTypesColoursAndProgress) {
  const std::string xml = Show(
      Controller(0, "Spare", Channel(1, "Never", "Red", Interval("0", 3, 1, 1))) +
      Controller(3, "PL16 porch", Channel(1, "Arch", "LightCoral") + Channel(2, "Tree", "red")) +
      Controller(5, "pl16 lower", Channel(16, "Star", "Transparent")) +
      Controller(6, "QB16", Channel(7, "Bush", "DarkSeaGreen", Interval("10.9", 3, 9, 9))));
  const Result r = ImportArchive(WriteArchive(xml));
  EXPECT_EQ(r.file->Title, "Jingle - Band");
  EXPECT_EQ(r.file->AVFile, "/music/jingle.mp3");
  // Controller 0 is left out. The last column follows the controller's name, and case counts:
  // "PL16 porch" gives 6, but "pl16 lower" gives 1. Colours hold red in the low byte, so
  // LightCoral, F08080, becomes 0x8080F0. Case counts there too: "red" is not taken as Red and
  // gets 0xAAEEFF.
  const std::vector<ChannelRow> expected = {
      {1, 3, 1, "Arch", 0x8080F0, 6},
      {1, 3, 2, "Tree", 0xAAEEFF, 6},
      {1, 5, 16, "Star", 0xFFFFFF, 1},
      {1, 6, 7, "Bush", 0x8BBC8F, 7},
  };
  EXPECT_EQ(velkin::test::ChannelRows(*r.file), expected);
  EXPECT_TRUE(velkin::test::NonZeroSettings(*r.file).empty());
  // Position 10.9 is cut to 10, not rounded to 11.
  EXPECT_EQ(velkin::test::EventRows(*r.file), (std::vector<EventRow>{{1, 6, 7, 10, 33, 9, 9}}));

  EXPECT_EQ(r.host->Texts("Status"),
            (std::vector<std::string>{"Decompressing Ostrel Archive", "Reading Audio Information",
                                      "Determining The Number Of Channels", "Reading Device 'Arch'",
                                      "Reading Device 'Tree'", "Reading Device 'Star'",
                                      "Reading Device 'Bush'", "Bookmarking"}));
  // The skipped controller's channel is not counted: four channels, 25 % each.
  EXPECT_EQ(r.host->Progress(), (std::vector<double>{0, 0, 0, 25, 50, 75, 100, 0}));
}

TEST(OstrelImport, RepeatedNamesAndAddresses) {
  const std::string xml = Show(Controller(
      1, "X",
      Channel(1, "Flood", "Red", Interval("0", 3, 1, 1)) +
          // Same name, own address: a row of its own under a name of its own, with its events.
          Channel(2, "Flood", "Blue", Interval("0", 3, 2, 2)) +
          // Same address as the first: no row; its intervals join the first one's events, an
          // event already at a position stays, and every snap point is still made.
          Channel(1, "Other", "Lime", Interval("0", 3, 3, 3) + Interval("4410", 3, 4, 4))));
  const Result r = ImportArchive(WriteArchive(xml));
  // Red is 0x0000FF and Blue 0xFF0000. The third channel shares its address with the first, so its
  // name and its Lime colour appear nowhere.
  EXPECT_EQ(velkin::test::ChannelRows(*r.file),
            (std::vector<ChannelRow>{{1, 1, 1, "Flood", 0x0000FF, 1},
                                     {1, 1, 2, "Flood (2)", 0xFF0000, 1}}));
  // At position 0 the first channel keeps levels 1 and 1 over the later 3 and 3, while 4410 was
  // free and takes 4 and 4.
  EXPECT_EQ(velkin::test::EventRows(*r.file),
            (std::vector<EventRow>{
                {1, 1, 1, 0, 33, 1, 1}, {1, 1, 1, 4410, 33, 4, 4}, {1, 1, 2, 0, 33, 2, 2}}));
  EXPECT_EQ(velkin::test::SnapPoints(*r.file), (std::vector<int32_t>{0, 4410}));
}

TEST(OstrelImport, ArchiveWithoutControllersKeepsTitleAndMedia) {
  const Result r = ImportArchive(WriteArchive(Show("")));
  EXPECT_TRUE(r.host->Texts("ImportError").empty());
  EXPECT_EQ(r.file->Title, "Jingle - Band");
  // A failed import shows the same two bounds; the title and the absence of an ImportError are
  // what set this case apart.
  EXPECT_EQ(r.file->Channels()->GetBounds(), 0);
  EXPECT_EQ(r.file->Events()->GetBounds(), -1);
}

// Every file below the program folder, to see that an import leaves nothing behind.
std::set<fs::path> FilesUnder(const fs::path& folder) {
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) files.insert(entry.path());
  return files;
}

TEST(OstrelImport, BadArchivesEndWithOneImportErrorAndAnEmptyFile) {
  const std::string refusal =
      "The file specified was not a valid Ostrel file.  The import has been cancelled.";
  auto failure = [](const std::string& code) {
    return "The import has been cancelled.\r\nCode: " + code + " OstrelIntake\r\n";
  };
  const std::string good = Show(Controller(1, "X", Channel(1, "A", "Red", Interval("0", 3, 1, 1))));
  const std::vector<uint8_t> gz = ostrel_test::Gzip(good);
  std::vector<uint8_t> bomb = ostrel_test::GzipZeros(1024);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string says;
  };
  // Input that is not gzip, or not well-formed XML inside, is refused without a code. Later
  // failures carry a number: 91 without an AudioFile, 13 for the position "x", 321 when expanding
  // fails. Half of gz still has its 10-byte header, so it counts as a damaged archive and not as a
  // foreign file.
  const Case cases[] = {
      {"plain XML, not gzip", std::vector<uint8_t>(good.begin(), good.end()), refusal},
      {"empty file", {}, refusal},
      {"gzip of text that is no XML", ostrel_test::Gzip("hello, world"), refusal},
      {"gzip of XML that is not well-formed", ostrel_test::Gzip("<OstrelShow><AudioFile>"),
       refusal},
      {"no AudioFile", ostrel_test::Gzip("<OstrelShow><Controllers/></OstrelShow>"), failure("91")},
      {"interval not a number",
       ostrel_test::Gzip(Show(Controller(1, "X", Channel(1, "A", "Red", Interval("x", 3, 1, 1))))),
       failure("13")},
      {"truncated archive", std::vector<uint8_t>(gz.begin(), gz.begin() + gz.size() / 2),
       failure("321")},
      {"a gigabyte of zeros", bomb, failure("321")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = WriteFile("bad.lsa", c.bytes);
    // Taken after the input is written, so the import is the step between the two listings.
    const std::set<fs::path> before = FilesUnder(velkin::test::TempHome());
    const Result r = ImportArchive(path);
    const auto errors = r.host->Texts("ImportError");
    // An ASSERT, because errors[0] below needs the entry to exist.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    // Coded messages must also open with the file's path; rfind limited to position 0 succeeds
    // only for a prefix.
    if (c.says != refusal) {
      EXPECT_EQ(errors[0].rfind(
                    "An error occurred while importing the file '" + path.string() + "'.  ", 0),
                0u);
    }
    EXPECT_TRUE(r.file->AutoRefresh);
    // Even the interval failure leaves nothing: its title and channel come before the bad position
    // in the XML, yet neither may stay in the File.
    EXPECT_EQ(r.file->Channels()->GetBounds(), 0);
    EXPECT_EQ(r.file->Events()->GetBounds(), -1);
    EXPECT_EQ(r.file->Timeline()->GetBounds(), -1);
    EXPECT_EQ(r.file->Title, "");
    EXPECT_EQ(FilesUnder(velkin::test::TempHome()), before);
  }
  // A file that is not there, and a folder.
  const Result missing = ImportArchive(velkin::test::TempHome() / "no such archive.lsa");
  // Paths that cannot be read as a file are also reported through the host, with codes of their
  // own: 53 for a missing file and 75 for a folder.
  ASSERT_EQ(missing.host->Texts("ImportError").size(), 1u);
  EXPECT_NE(missing.host->Texts("ImportError")[0].find("Code: 53 "), std::string::npos);
  const Result folder = ImportArchive(velkin::test::FreshDir("a folder.lsa"));
  ASSERT_EQ(folder.host->Texts("ImportError").size(), 1u);
  EXPECT_NE(folder.host->Texts("ImportError")[0].find("Code: 75 OstrelIntake"), std::string::npos);
}

TEST(OstrelImport, NoHostOrAFailingHostImportsTheSame) {
  const fs::path path = WriteArchive(Show(Controller(
      1, "PL8", Channel(1, "A", "Red", Interval("0", 3, 1, 1)) + Channel(2, "B", "Navy"))));
  const Result reference = ImportArchive(path);
  // No SetHost call is made here, so this importer has nobody to report to. Both runs read the
  // same archive as the reference, which leaves the host as the one thing that varies.
  OstrelIntake::Import silent;
  const auto alone = silent.Process(path.string());
  OstrelIntake::Import failing_host;
  failing_host.SetHost(std::make_shared<velkin::test::ThrowingHost>());
  const auto with_failing = failing_host.Process(path.string());
  for (const auto& file : {alone, with_failing}) {
    EXPECT_EQ(velkin::test::ChannelRows(*file), velkin::test::ChannelRows(*reference.file));
    EXPECT_EQ(velkin::test::EventRows(*file), velkin::test::EventRows(*reference.file));
    EXPECT_EQ(velkin::test::SnapPoints(*file), velkin::test::SnapPoints(*reference.file));
  }
}

TEST(OstrelImport, PluginLibraryRegistersItsClass) {
  // Locals are destroyed in reverse order, so the importer and file are released before the loader
  // and the registry they came through.
  velkin::object::ProgIdRegistry registry;
  velkin::object::PluginLoader loader(registry);
  EXPECT_EQ(loader.RegisterLibrary("OstrelIntake"),
            (std::vector<std::string>{"OstrelIntake.Import"}));
  auto importer = registry.Create<velkin::importers::Importer>("OstrelIntake.Import");
  ASSERT_TRUE(importer);
  auto host = std::make_shared<RecordingHost>();
  importer->SetHost(host);
  const auto file = importer->Process(
      WriteArchive(Show(Controller(9, "PL8", Channel(3, "A", "Red", Interval("0", 3, 1, 1)))))
          .string());
  EXPECT_TRUE(host->Texts("ImportError").empty());
  // The name PL8 gives 5 in the last column, next to 6 for PL16 and 7 for QB16 in the channel test
  // above.
  EXPECT_EQ(velkin::test::ChannelRows(*file),
            (std::vector<ChannelRow>{{1, 9, 3, "A", 0x0000FF, 5}}));
}

}  // namespace
