/*
 * Tests the version 2 import from outside, by running the import_host program on fixture files.
 * After a successful run the saved file is loaded and compared with the same fixture imported
 * directly in the test, so a difference points to the plug-in route, saving or loading and not to
 * the import rules. The exit code carries the outcome: 0 for a saved file, 3 for a refused input
 * and 2 for a refused library.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "importers/lor_two/import.h"
#include "platform/process/process.h"
#include "tests/importers/import_test_util.h"
#include "tests/support/temp_home.h"

namespace LorTwoIntake {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(VELKIN_TEST_FIXTURES) + "/" + name;
}

// Returns the exit code of the program. The order of the arguments is fixed: library name, ProgID,
// input file, output file.
int32_t RunHost(const std::string& input, const std::filesystem::path& output) {
  return velkin::process::ExecAndWait({std::string(VELKIN_BIN_DIR) + "/import_host", "LorTwoIntake",
                                       "LorTwoIntake.Import", input, output.string()});
}

// Through the plug-in loaded by ProgID and a saved sequence file, each fixture comes back as
// the import made it.
TEST(LorTwoThroughTheHost, SavedImportsLoadBackEqual) {
  for (const char* name : {"effects.xml", "channels.xml", "order.xml", "rgb.xml", "skips.xml"}) {
    const auto out = velkin::test::FreshDir("host") / "imported.qvs";
    // A failed run ends the whole test here, since there would be no saved file to load and
    // compare.
    ASSERT_EQ(RunHost(Fixture(name), out), 0) << name;

    VelkinData3::File loaded;
    loaded.Load(out.string(), VelkinData3::FileTypeQVS);
    const auto direct = Import().Process(Fixture(name));
    EXPECT_EQ(velkin::test::ChannelRows(loaded), velkin::test::ChannelRows(*direct)) << name;
    EXPECT_EQ(velkin::test::EventRows(loaded), velkin::test::EventRows(*direct)) << name;
    EXPECT_EQ(velkin::test::SnapPoints(loaded), velkin::test::SnapPoints(*direct)) << name;
    EXPECT_EQ(loaded.Title, direct->Title) << name;
    EXPECT_EQ(loaded.AVFile, direct->AVFile) << name;
    EXPECT_EQ(loaded.Length, direct->Length) << name;
  }
}

// Names in any language come back from the saved file as the import made them: two names
// Windows-1252 cannot hold no longer become one, so no channel is lost on reopening.
TEST(LorTwoThroughTheHost, NamesInAnyLanguageSurviveTheSavedFile) {
  const auto out = velkin::test::FreshDir("languages") / "imported.qvs";
  ASSERT_EQ(RunHost(Fixture("four_scripts.las"), out), 0);
  VelkinData3::File loaded;
  loaded.Load(out.string(), VelkinData3::FileTypeQVS);
  std::vector<std::string> names;
  // Row 0 is the reserved channel, so the names start at row 1, and GetBounds() is itself the last
  // row to read.
  for (int32_t r = 1; r <= loaded.Channels()->GetBounds(); ++r) {
    names.push_back(loaded.Channels()->Name(r));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Ель ★", "Ель ☆", "Łuk", "Noël arch"}));
  EXPECT_EQ(loaded.RenamedChannels(), 0);
  EXPECT_EQ(loaded.Title, "Święta 雪");
  EXPECT_EQ(loaded.AVFile, "/home/ana/Музыка/Noël.wav");
  const auto direct = Import().Process(Fixture("four_scripts.las"));
  EXPECT_EQ(velkin::test::EventRows(loaded), velkin::test::EventRows(*direct));
}

// Events on circuits above 16 have no place in a sequence file: the import keeps them in the
// document and says how many there are; the host warns on standard error and saves the rest.
TEST(LorTwoThroughTheHost, EventsAboveCircuitSixteenAreReportedNotLostSilently) {
  auto host = std::make_shared<velkin::test::RecordingHost>();
  Import import;
  import.SetHost(host);
  const auto direct = import.Process(Fixture("circuits.xml"));
  int32_t high_events = 0;
  // Each comparison adds 0 or 1, so the sum is the number of events above circuit 16.
  for (int32_t i = 0; i <= direct->Events()->GetBounds(); ++i) {
    high_events += direct->Events()->Channel(i) > 16;
  }
  // Without this check, a fixture that lost its high circuits would leave the rest of the test
  // with nothing to prove.
  ASSERT_GT(high_events, 0);
  // The event count is taken from the imported table, while the 2 channels are a fact of the
  // fixture and must change with it.
  const std::string expected = std::to_string(high_events) +
                               " events on 2 channels use circuits above 16: they cannot be "
                               "played or saved";
  EXPECT_EQ(host->Texts("ImportWarning"), std::vector<std::string>{expected});
  EXPECT_TRUE(host->Texts("ImportError").empty());

  const auto dir = velkin::test::FreshDir("circuits");
  const auto out = dir / "imported.qvs";
  // Unlike RunHost(), this goes through a shell for its redirections: standard error goes to a
  // file and standard output is dropped. The single quotes keep paths with spaces whole, but a
  // path that contains a single quote would break the command.
  const std::string command = std::string(VELKIN_BIN_DIR) +
                              "/import_host LorTwoIntake LorTwoIntake.Import '" +
                              Fixture("circuits.xml") + "' '" + out.string() + "' 2> '" +
                              (dir / "stderr.txt").string() + "' > /dev/null";
  ASSERT_EQ(velkin::process::ExecAndWait({"/bin/sh", "-c", command}), 0);
  std::ifstream err(dir / "stderr.txt");
  const std::string printed((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  // An exact match, so the warning must also be the only thing printed on standard error.
  EXPECT_EQ(printed, "Warning: " + expected + "\n");
  VelkinData3::File loaded;
  loaded.Load(out.string(), VelkinData3::FileTypeQVS);
  // The channels above circuit 16 are themselves saved; only their events are left out.
  EXPECT_EQ(loaded.Channels()->GetBounds(), direct->Channels()->GetBounds());
  bool low_kept = false;
  for (int32_t i = 0; i <= loaded.Events()->GetBounds(); ++i) {
    EXPECT_LE(loaded.Events()->Channel(i), 16);
    // An opening off event at sample -1 does not count here: only an event at sample 0 or later
    // shows that real content was kept.
    low_kept = low_kept || (loaded.Events()->Channel(i) == 1 && loaded.Events()->SampleNumber(i) >= 0);
  }
  EXPECT_TRUE(low_kept) << "the playable channel's events are saved";
}

TEST(LorTwoThroughTheHost, RefusedFilesSaveNothing) {
  for (const char* name : {"truncated.xml", "empty.xml", "not_xml.txt", "no_sequence.xml",
                           "control_char.xml", "bad_utf8.xml"}) {
    const auto out = velkin::test::FreshDir("refused") / "imported.qvs";
    // Code 3 sets a refused input apart from the refused library below, and the missing output
    // shows that no empty sequence is left behind.
    EXPECT_EQ(RunHost(Fixture(name), out), 3) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
  // A library outside the plug-in folder is never loaded.
  const auto out = velkin::test::FreshDir("outside") / "imported.qvs";
  // The input is a fixture that imports with code 0 in the first test, so the library name with a
  // path in it is the only reason left for code 2.
  EXPECT_EQ(velkin::process::ExecAndWait({std::string(VELKIN_BIN_DIR) + "/import_host",
                                          "../plugins/LorTwoIntake", "LorTwoIntake.Import",
                                          Fixture("effects.xml"), out.string()}),
            2);
}

}  // namespace
}  // namespace LorTwoIntake
