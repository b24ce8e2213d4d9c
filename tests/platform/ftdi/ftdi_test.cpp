#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/ftdi/adapter_backend.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/libftdi_backend.h"
#include "platform/ftdi/virtual_backend.h"
#include "tests/support/temp_home.h"

namespace velkin::ftdi {
namespace {

TEST(AdapterSerial, OnlyShortPrintableSerialsPass) {
  EXPECT_TRUE(IsValidSerial("A6008XYZ"));
  EXPECT_TRUE(IsValidSerial("1234567890ABCDEF"));
  EXPECT_FALSE(IsValidSerial(""));
  EXPECT_FALSE(IsValidSerial("1234567890ABCDEFG"));
  EXPECT_FALSE(IsValidSerial("A1 B2"));
  EXPECT_FALSE(IsValidSerial("A1;rm -rf"));  // blank inside
  EXPECT_FALSE(IsValidSerial(std::string("A\nB")));
}

TEST(VirtualBackend, ListsInFileNameOrderWhateverTheDescription) {
  const auto dir = test::FreshDir("list");
  VirtualBackend::Declare(dir, "b_dmx", "EN0001", "DMX USB PRO");
  VirtualBackend::Declare(dir, "a_net", "A6008XYZ", "Kestro USB-485");
  VirtualBackend backend(dir);
  std::vector<AdapterInfo> list;
  ASSERT_EQ(backend.List(&list), Status::kOk);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].serial, "A6008XYZ");
  EXPECT_EQ(list[1].description, "DMX USB PRO");

  VirtualBackend empty(test::FreshDir("none"));
  EXPECT_EQ(empty.List(&list), Status::kOk);
  EXPECT_TRUE(list.empty());
}

// The servers' tests verify their output through this record: every call in order, and the
// written bytes exactly, NULs and 0xFF included.
TEST(VirtualBackend, RecordsCallsAndBytesExactly) {
  const auto dir = test::FreshDir("record");
  VirtualBackend::Declare(dir, "dmx", "EN0001", "DMX");
  VirtualBackend backend(dir);
  std::unique_ptr<Adapter> a;
  ASSERT_EQ(backend.Open("EN0001", &a), Status::kOk);
  a->ResetDevice();
  a->SetDivisor(12);
  a->SetDataCharacteristics(kBits8, kStopBits2, kParityNone);
  a->SetFlowControl(kFlowNone, 0, 0);
  a->SetRts(false);
  a->Purge(kPurgeTx);
  a->Purge(kPurgeRx);
  a->SetBreakOn();
  a->SetBreakOff();
  const std::vector<uint8_t> frame = {0x00, 0xFF, 0x0D, 0x0A, 0x00};
  uint32_t written = 0;
  ASSERT_EQ(a->Write(frame, &written), Status::kOk);
  EXPECT_EQ(written, 5u);
  ASSERT_EQ(a->Write({}, &written), Status::kOk);
  a->Close();
  EXPECT_EQ(a->Write(frame, &written), Status::kInvalidHandle);

  const auto rec = ReadAdapterRecord(backend.RecordPath("EN0001"));
  std::vector<std::string> calls;
  for (const auto& e : rec) calls.push_back(e.args.empty() ? e.call : e.call + " " + e.args);
  const std::vector<std::string> expected = {"Open",
                                             "ResetDevice",
                                             "SetDivisor 12",
                                             "SetDataCharacteristics 8 2 0",
                                             "SetFlowControl 0 0 0",
                                             "ClrRts",
                                             "Purge 2",
                                             "Purge 1",
                                             "SetBreakOn",
                                             "SetBreakOff",
                                             "Write 00FF0D0A00",
                                             "Write -",
                                             "Close"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(WrittenBytes(rec), frame);
  for (size_t i = 1; i < rec.size(); ++i) EXPECT_LE(rec[i - 1].monotonic_ns, rec[i].monotonic_ns);
}

TEST(VirtualBackend, OpenFailsForBusyHeldMissingAndBadSerials) {
  const auto dir = test::FreshDir("open");
  VirtualBackend::Declare(dir, "busy", "BUSY0001", "Kestro", {.busy = true});
  VirtualBackend::Declare(dir, "free", "FREE0001", "Kestro");
  VirtualBackend backend(dir);
  std::unique_ptr<Adapter> a, b;
  EXPECT_EQ(backend.Open("BUSY0001", &a), Status::kDeviceNotOpened);
  EXPECT_EQ(backend.Open("NOPE0001", &a), Status::kDeviceNotFound);
  EXPECT_EQ(backend.Open("BAD SERIAL", &a), Status::kInvalidParameter);
  ASSERT_EQ(backend.Open("FREE0001", &a), Status::kOk);
  // Held by the first open: a second server must not share the adapter.
  EXPECT_EQ(backend.Open("FREE0001", &b), Status::kDeviceNotOpened);
  a.reset();
  EXPECT_EQ(backend.Open("FREE0001", &b), Status::kOk);
}

TEST(VirtualBackend, UnplugAtWriteNFailsThatWriteAndEverythingAfter) {
  const auto dir = test::FreshDir("unplug");
  VirtualBackend::Declare(dir, "net", "A1", "Kestro", {.unplug_at_write = 3});
  VirtualBackend backend(dir);
  std::unique_ptr<Adapter> a;
  ASSERT_EQ(backend.Open("A1", &a), Status::kOk);
  const std::vector<uint8_t> one = {1};
  uint32_t written = 0;
  EXPECT_EQ(a->Write(one, &written), Status::kOk);
  EXPECT_EQ(a->Write(one, &written), Status::kOk);
  EXPECT_EQ(a->Write(one, &written), Status::kIoError);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(a->Write(one, &written), Status::kIoError);
  EXPECT_EQ(a->SetBaudRate(115200), Status::kIoError);
  a.reset();
  const auto rec = ReadAdapterRecord(backend.RecordPath("A1"));
  EXPECT_EQ(WrittenBytes(rec), std::vector<uint8_t>({1, 1}));
}

TEST(AdapterBackendChoice, EnvironmentPicksTheVirtualBackend) {
  const auto dir = test::FreshDir("env");
  VirtualBackend::Declare(dir, "x", "ENV00001", "Kestro");
  setenv("VELKIN_VIRTUAL_ADAPTERS", dir.c_str(), 1);
  std::vector<AdapterInfo> list;
  EXPECT_EQ(MakeAdapterBackend()->List(&list), Status::kOk);
  unsetenv("VELKIN_VIRTUAL_ADAPTERS");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].serial, "ENV00001");
}

// Without adapters (or without USB access) listing is an empty list, never a failure.
TEST(LibftdiBackend, ListsWithoutFailingAndParsesExtraIds) {
  LibftdiBackend backend("1234:ABCD, bogus,0403:6001,0:1");
  std::vector<AdapterInfo> list;
  EXPECT_EQ(backend.List(&list), Status::kOk);
  bool has_extra = false;
  for (const auto& id : backend.ids()) has_extra = has_extra || id == std::pair(0x1234, 0xABCD);
  EXPECT_TRUE(has_extra);
  std::unique_ptr<Adapter> a;
  EXPECT_NE(backend.Open("NOSUCH01", &a), Status::kOk);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
}  // namespace velkin::ftdi
