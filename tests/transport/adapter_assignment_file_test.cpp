/*
 * Checks how adapter assignments (a serial and a rate for each of 32 networks, plus an engine
 * flag) are read from and written to one binary file. The reading tests hand byte vectors straight
 * to the parsers; the writing tests go through a file in a fresh folder and look at raw offsets.
 * Together they pin the layout: the flag in bytes 0 and 1, ten-byte serials from offset 9 and
 * four-byte rates from offset 1009, both ten bytes apart. A writer may change its own fields and
 * must leave the other bytes as they were.
 */
#include "transport/adapter_assignment_file.h"

#include <gtest/gtest.h>

#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "tests/support/temp_home.h"

namespace velkin::transport {
namespace {

using File = AdapterAssignmentFile;

// Builds an otherwise zeroed full-size file with one serial field filled. The text must fit the
// ten-byte field, since the copy has no bound of its own.
std::vector<uint8_t> WithSerial(int network, const std::string& field10) {
  std::vector<uint8_t> bytes(File::kFullSize, 0);
  std::copy(field10.begin(), field10.end(), bytes.begin() + File::SerialOffset(network));
  return bytes;
}

TEST(AdapterAssignmentFile, ShortFileReadsAsNoAdapterAndDefaultRate) {
  const std::vector<uint8_t> two = {0xFF, 0xFF};
  EXPECT_EQ(File::EngineFlag(two), kEngineUsb);
  for (int n = 1; n <= kNetworkCount; ++n) {
    const auto a = File::Network(two, n);
    EXPECT_EQ(a.serial, "") << n;
    EXPECT_EQ(a.rate, 0) << n;
    EXPECT_EQ(a.EffectiveRate(), 115200) << n;
  }
  // Too short to hold a flag: the caller keeps its default, as for a missing file.
  EXPECT_FALSE(File::EngineFlag(std::vector<uint8_t>{}).has_value());
  EXPECT_FALSE(File::EngineFlag(std::vector<uint8_t>{0}).has_value());
  // Networks count from 1, so 0 and 33 are the nearest numbers outside the range, and they throw
  // however short the file is.
  EXPECT_THROW(File::Network(two, 0), VelkinError);
  EXPECT_THROW(File::Network(two, 33), VelkinError);
}

TEST(AdapterAssignmentFile, SerialFieldsReadBack) {
  struct Case {
    std::string field;
    std::string serial;
    bool rejected;
  };
  // Spaces are trimmed at both ends and a NUL inside is dropped, but an escape character rejects
  // the whole serial: it reads as empty with serial_rejected set, which tells it from a blank
  // field.
  const Case cases[] = {
      {"A6008XYZ  ", "A6008XYZ", false},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", false},  // all ten characters, not the first eight
      {"ABC12     ", "ABC12", false},
      {"          ", "", false},
      {std::string("AB\0CD     ", 10), "ABCD", false},
      {"  XY      ", "XY", false},
      {"A\x1B[2J    ", "", true},
  };
  for (int network : {1, 17, 32}) {
    for (const auto& c : cases) {
      const auto a = File::Network(WithSerial(network, c.field), network);
      EXPECT_EQ(a.serial, c.serial) << network << " " << c.field;
      EXPECT_EQ(a.serial_rejected, c.rejected) << c.field;
    }
  }
  // A field cut by the end of the file reads as far as it goes.
  auto cut = WithSerial(1, "ABCDEFGH  ");
  // Leaves four of the field's ten bytes, so ABCDEFGH reads as ABCD.
  cut.resize(File::SerialOffset(1) + 4);
  EXPECT_EQ(File::Network(cut, 1).serial, "ABCD");
}

TEST(AdapterAssignmentFile, WrittenLayoutIsExactAndKeepsTheRest) {
  const auto path = test::FreshDir("aaf") / "ftdinets.dat";
  std::vector<uint8_t> old(1400, 0x5A);  // longer than written, with bytes no writer owns
  le::PutI16(old.data(), kEngineCom);
  app::WriteFileAtomic(path, old);

  std::array<AdapterAssignment, kNetworkCount> nets{};
  // The array counts from 0 and the file from 1: nets[0] is network 1, nets[31] is network 32.
  nets[0] = {"A6008XYZ", 57600};
  nets[31] = {"EN0001", 0};
  File::WriteAssignments(path, nets);

  const auto bytes = *File::Load(path);
  ASSERT_EQ(bytes.size(), 1400u);
  EXPECT_EQ(File::EngineFlag(bytes), kEngineCom);  // the dialog never touches the flag
  EXPECT_EQ(bytes[2], 0x5A);
  EXPECT_EQ(std::string(bytes.begin() + 9, bytes.begin() + 19), "A6008XYZ  ");
  EXPECT_EQ(le::GetI32(bytes.data() + 1009), 57600);
  EXPECT_EQ(std::string(bytes.begin() + 19, bytes.begin() + 29), "          ");
  // Network 32 lies at 9 + 31 * 10 = 319, and its rate at 1009 + 31 * 10 = 1319.
  EXPECT_EQ(std::string(bytes.begin() + 319, bytes.begin() + 329), "EN0001    ");
  EXPECT_EQ(le::GetI32(bytes.data() + 1319), 0);
  EXPECT_EQ(bytes[329], 0x5A);   // gap after the serials
  EXPECT_EQ(bytes[1013], 0x5A);  // gap after a rate
  EXPECT_EQ(File::Network(bytes, 32).serial, "EN0001");
  // The stored 0 stays 0 in the file and turns into 115200 only when the effective rate is asked
  // for.
  EXPECT_EQ(File::Network(bytes, 32).EffectiveRate(), 115200);
  EXPECT_EQ(File::Network(bytes, 2).serial, "");
}

TEST(AdapterAssignmentFile, NewFileIsFullSizeAndKeepsTheUsbEngine) {
  const auto path = test::FreshDir("new") / "ftdinets.dat";
  EXPECT_FALSE(File::Load(path).has_value());
  File::WriteAssignments(path, {});
  const auto bytes = *File::Load(path);
  EXPECT_EQ(bytes.size(), File::kFullSize);
  EXPECT_EQ(File::EngineFlag(bytes), kEngineUsb);

  File::WriteEngineFlag(path, kEngineCom);
  const auto after = *File::Load(path);
  EXPECT_EQ(after.size(), File::kFullSize);
  EXPECT_EQ(File::EngineFlag(after), kEngineCom);
  // Past the two flag bytes the file must be identical, so setting the engine loses no assignment.
  EXPECT_EQ(std::vector(after.begin() + 2, after.end()),
            std::vector(bytes.begin() + 2, bytes.end()));
}

TEST(AdapterAssignmentFile, BadSerialIsRefusedAndTheFileStaysWhole) {
  const auto path = test::FreshDir("bad") / "ftdinets.dat";
  std::array<AdapterAssignment, kNetworkCount> nets{};
  nets[4] = {"GOOD0001", 115200};
  File::WriteAssignments(path, nets);
  const auto before = *File::Load(path);
  // One serial is eleven characters long, one holds a tab and one a space in the middle. The good
  // entry in nets[4] comes before the bad one, so a writer that stored entries as it checked them
  // could leave a half-changed file.
  for (const char* bad : {"ELEVENCHARS", "TAB\tX", "A B"}) {
    nets[5] = {bad, 0};
    EXPECT_THROW(File::WriteAssignments(path, nets), VelkinError) << bad;
  }
  EXPECT_EQ(*File::Load(path), before);
}

}  // namespace
}  // namespace velkin::transport
