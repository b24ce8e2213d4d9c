/*
 * Pins the texts the server leaves behind and the way it reads its arguments. The log tests write
 * through AdapterLog with a fixed time and compare the whole file; the others call pure functions
 * and compare their results. None of them needs an adapter or a running server.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "servers/lor_server/adapter_log.h"
#include "servers/lor_server/command_line.h"
#include "servers/lor_server/log_text.h"
#include "servers/lor_server/protocol.h"
#include "tests/support/temp_home.h"

namespace {

using velkin::lor_server::AdapterLog;
using velkin::lor_server::CommandLine;
using velkin::lor_server::ParseCommandLine;
namespace log_text = velkin::lor_server::log_text;

// Binary mode keeps the "\r\n" line ends as written; a missing file reads as an empty string.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name column is 22 characters wide, followed by a space: "Quellport1" (10) gets 12 spaces of
// padding, and the long name is cut after "In". Three logs share one path, so a log that truncated
// the file would lose the earlier lines.
TEST(AdapterLog, LinesHaveTimeNameColumnAndMessageAndAreAppended) {
  const auto path = velkin::test::FreshDir("log") / "adapters_log.txt";
  const auto at = [] { return std::string("2026-12-14 09:05:07"); };
  AdapterLog ten(path, "Quellport1", at);
  AdapterLog server(path, "VelkinSvrKestroLOR", at);
  AdapterLog long_name(path, "AVeryLongProgramNameIndeed.exe", at);
  ten.LogLine(log_text::Started("A1B2C3D4"));
  server.LogLine(log_text::Terminated("A1B2C3D4"));
  long_name.LogLine(log_text::Stopped("A1B2C3D4", 4, log_text::StopKind::kUnplugged));
  EXPECT_EQ(ReadAll(path),
            "2026-12-14 09:05:07 Quellport1" + std::string(12, ' ') +
                " 00 Velkin COM Service  A1B2C3D4 started.\r\n"
                "2026-12-14 09:05:07 VelkinSvrKestroLOR     02 Velkin COM Service A1B2C3D4  "
                "terminated.\r\n"
                "2026-12-14 09:05:07 AVeryLongProgramNameIn 01 Velkin COM Service  A1B2C3D4 "
                "stopped (adapter unplugged) with code 4\r\n");
}

TEST(AdapterLog, MessagesKeepTheirTexts) {
  EXPECT_EQ(log_text::Stopped("S1", 0, log_text::StopKind::kNormal),
            "01 Velkin COM Service  S1 stopped with code 0");
  EXPECT_EQ(log_text::DebugMode(""),
            "20 Velkin COM Service   protocol server configured for detailed debugging mode.");
  // The index passed in counts from 0 and the text counts from 1, so 0 of 2 prints as "1 of 2".
  // ScanResult prints its index unchanged, -1 included.
  EXPECT_EQ(log_text::Scanning(0, 2, "S1"), "31.04 Sacnning adapter 1 of 2 for serial number S1");
  EXPECT_EQ(log_text::ScanResult("S1", "", -1), "32 Adapter S1 scans as '' at index -1");
  EXPECT_EQ(log_text::ConfigurationError(), "38 COM configuration errow");
}

// Unknown words are skipped, so "-Network 9" leaves network at 4. A missing value, trailing
// letters ("96k") or a number beyond 32 bits sets the error and leaves that number at 0, while a
// serial already read is kept.
TEST(CommandLine, OptionsAreCaseExactLastWinsAndValuesMustBeThere) {
  const struct {
    std::vector<std::string> words;
    std::string serial;
    int32_t network, baud;
    bool debug, error;
  } cases[] = {
      {{"-adapter", "A1B2C3D4", "-network", "3"}, "A1B2C3D4", 3, 0, false, false},
      {{"-network", "3", "-baud", "57600", "-debug", "-adapter", "X"}, "X", 3, 57600, true, false},
      {{"-network", "3", "-network", "4", "junk", "-Network", "9"}, "", 4, 0, false, false},
      {{"-adapter", "A1", "-network"}, "A1", 0, 0, false, true},
      {{"-network", "three"}, "", 0, 0, false, true},
      {{"-baud", "96k"}, "", 0, 0, false, true},
      {{"-network", "99999999999"}, "", 0, 0, false, true},
      {{}, "", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    const CommandLine cl = ParseCommandLine(c.words);
    const std::string where = ::testing::PrintToString(c.words);
    EXPECT_EQ(cl.adapter_serial, c.serial) << where;
    EXPECT_EQ(cl.network, c.network) << where;
    EXPECT_EQ(cl.baud, c.baud) << where;
    EXPECT_EQ(cl.debug, c.debug) << where;
    EXPECT_EQ(!cl.error.empty(), c.error) << where;
  }
}

// The callback runs as each -debug is met, with the serial read so far: nothing at the first, "A1"
// at the second.
TEST(CommandLine, DebugSeesOnlyTheSerialGivenBeforeIt) {
  std::vector<std::string> seen;
  ParseCommandLine({"-debug", "-adapter", "A1", "-debug"},
                   [&](const std::string& s) { seen.push_back(s); });
  EXPECT_EQ(seen, (std::vector<std::string>{"", "A1"}));
}

// Dots and slashes drop out, so "../../etc/x" becomes "etcx" and the name stays a single path
// component.
TEST(DebugDump, FileNameKeepsOnlyLettersAndDigitsOfTheSerial) {
  using velkin::lor_server::Protocol;
  EXPECT_EQ(Protocol::DebugFileName("A1B2C3D4", 3), "A1B2C3D4_Network_3_debug.txt");
  EXPECT_EQ(Protocol::DebugFileName("../../etc/x", 12), "etcx_Network_12_debug.txt");
}

}  // namespace
