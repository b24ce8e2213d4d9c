#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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

int32_t RunHost(const std::string& input, const std::filesystem::path& output) {
  return velkin::process::ExecAndWait({std::string(VELKIN_BIN_DIR) + "/import_host", "LorTwoIntake",
                                       "LorTwoIntake.Import", input, output.string()});
}

// Through the plug-in loaded by ProgID and a saved sequence file, each fixture comes back as
// the import made it.
TEST(LorTwoThroughTheHost, SavedImportsLoadBackEqual) {
  for (const char* name : {"effects.xml", "channels.xml", "order.xml", "rgb.xml", "skips.xml"}) {
    const auto out = velkin::test::FreshDir("host") / "imported.qvs";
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

TEST(LorTwoThroughTheHost, RefusedFilesSaveNothing) {
  for (const char* name : {"truncated.xml", "empty.xml", "not_xml.txt", "no_sequence.xml",
                           "control_char.xml", "bad_utf8.xml"}) {
    const auto out = velkin::test::FreshDir("refused") / "imported.qvs";
    EXPECT_EQ(RunHost(Fixture(name), out), 3) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
  // A library outside the plug-in folder is never loaded.
  const auto out = velkin::test::FreshDir("outside") / "imported.qvs";
  EXPECT_EQ(velkin::process::ExecAndWait({std::string(VELKIN_BIN_DIR) + "/import_host",
                                          "../plugins/LorTwoIntake", "LorTwoIntake.Import",
                                          Fixture("effects.xml"), out.string()}),
            2);
}

}  // namespace
}  // namespace LorTwoIntake
