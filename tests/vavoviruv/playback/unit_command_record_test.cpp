/*
 * Pins down the bytes of the 28-byte unit command record, its named control codes and the datagram
 * that carries several records. What ToBytes gives is compared byte for byte, so a change in field
 * order, width or byte order shows here. Reading is checked both straight from memory and through
 * a reader that knows where its bytes end.
 */
#include "transport/unit_command_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/velkin_error.h"
#include "vavoviruv/playback/unit_table.h"

namespace modPlayback {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToVector(const UnitCommandRecord& r) {
  const auto b = r.ToBytes();
  return Bytes(b.begin(), b.end());
}

TEST(UnitCommandRecordTest, LaysOutEveryFieldLittleEndianAtItsOffset) {
  UnitCommandRecord r;
  r.Unit = -2;
  r.Circuit = static_cast<int16_t>(0x8000);  // circuit 16 alone
  r.Flags = UDP_CMD_SET_UNIT_TYPE;
  // Four different bytes, so a swapped order shows: the low byte 0x01 must come first.
  r.Value1 = 0x04030201;
  r.Value2 = -1;
  // 176400 is 0x0002B110, hence 10 B1 02 00 below.
  r.Duration = 176400;
  const Bytes expected = {
      0xFE, 0xFF,                                      // Unit
      0x00, 0x80,                                      // Circuit
      0x03, 0x00, 0x00, 0x80,                          // Flags
      0x01, 0x02, 0x03, 0x04,                          // Value1
      0xFF, 0xFF, 0xFF, 0xFF,                          // Value2
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Reserved
      0x10, 0xB1, 0x02, 0x00,                          // Duration
  };
  EXPECT_EQ(ToVector(r), expected);
}

TEST(UnitCommandRecordTest, ControlCodesAreTheNegativeFlagValues) {
  EXPECT_EQ(UDP_CMD_IDENTIFY, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(UDP_CMD_STOP, static_cast<int32_t>(0x80000005u));
  UnitCommandRecord stop;
  stop.Flags = UDP_CMD_STOP;
  const Bytes b = ToVector(stop);
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{0x05, 0x00, 0x00, 0x80}));
}

TEST(UnitCommandRecordTest, ReadsBackWhatItWroteAndIgnoresReservedBytes) {
  UnitCommandRecord r{240, 0x0F0F, 0x11A, 50, 49, 8820};
  auto bytes = r.ToBytes();
  for (size_t i = 16; i < 24; ++i) bytes[i] = 0xAA;  // a sender that fills Reserved
  const UnitCommandRecord back = UnitCommandRecord::ReadFrom(bytes.data());
  EXPECT_EQ(back, r);
  const Bytes rewritten = ToVector(back);
  EXPECT_EQ(Bytes(rewritten.begin() + 16, rewritten.begin() + 24), Bytes(8, 0));
}

TEST(UnitCommandRecordTest, CheckedReadRefusesAShortRecord) {
  // One byte short of a record, so the read must throw instead of running past the end.
  const Bytes shortRecord(27, 0);
  velkin::le::Reader reader(shortRecord);
  EXPECT_THROW(UnitCommandRecord::Read(reader), velkin::VelkinError);
}

TEST(UnitCommandRecordTest, DatagramIsRecordsBackToBackAndOneTrailingZero) {
  const UnitCommandRecord a{1, 1, 0x111, 1, 1, 0};
  const UnitCommandRecord b{2, 2, 0x111, 240, 240, 0};
  const Bytes d = BuildUnitCommandDatagram(std::vector<UnitCommandRecord>{a, b});
  // 2 x 28 + 1: the closing zero follows the last record once, not each record.
  ASSERT_EQ(d.size(), 57u);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 28), ToVector(a));
  EXPECT_EQ(Bytes(d.begin() + 28, d.begin() + 56), ToVector(b));
  EXPECT_EQ(d[56], 0);
}

}  // namespace
}  // namespace modPlayback
