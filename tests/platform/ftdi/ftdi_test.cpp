/*
 * Tests the check on serials, the virtual back end, the libftdi back end and the environment
 * variable that selects the virtual one. The virtual tests declare adapters in a fresh directory,
 * drive them through the Adapter interface and read back the record kept for each serial. The
 * table test for libftdi puts FakeBus in place of USB: Find remembers the devices it matched, and
 * ReadStrings and Open then address them by index, so both depend on the latest Find. Each row is
 * listed first and opened afterwards, because the words for a failure are made from the listing as
 * well as the status.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ftdi/adapter_backend.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/libftdi_backend.h"
#include "platform/ftdi/virtual_backend.h"
#include "tests/support/temp_home.h"

namespace velkin::ftdi {
namespace {

TEST(AdapterSerial, OnlyShortPrintableSerialsPass) {
  EXPECT_TRUE(IsValidSerial("A6008XYZ"));
  // Sixteen characters pass, and the same string with a seventeenth is refused below, which pins
  // the length limit from both sides.
  EXPECT_TRUE(IsValidSerial("1234567890ABCDEF"));
  EXPECT_FALSE(IsValidSerial(""));
  EXPECT_FALSE(IsValidSerial("1234567890ABCDEFG"));
  EXPECT_FALSE(IsValidSerial("A1 B2"));
  EXPECT_FALSE(IsValidSerial("A1;rm -rf"));  // blank inside
  EXPECT_FALSE(IsValidSerial(std::string("A\nB")));
}

// b_dmx comes first both by order of declaration and by description ("DMX" sorts before "Kestro"),
// so finding a_net's serial at index 0 rules out both of those orders.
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

  // The list still holds two entries from the call above, so this also shows that List replaces
  // the contents instead of appending to them.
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
  // The zero at each end would be lost if the frame were handled as a C string, and the 0D 0A pair
  // would change under any newline translation.
  const std::vector<uint8_t> frame = {0x00, 0xFF, 0x0D, 0x0A, 0x00};
  uint32_t written = 0;
  ASSERT_EQ(a->Write(frame, &written), Status::kOk);
  EXPECT_EQ(written, 5u);
  // An empty write succeeds and is still recorded, as "Write -".
  ASSERT_EQ(a->Write({}, &written), Status::kOk);
  a->Close();
  // The refused write leaves no trace: the expected calls end with "Close".
  EXPECT_EQ(a->Write(frame, &written), Status::kInvalidHandle);

  const auto rec = ReadAdapterRecord(backend.RecordPath("EN0001"));
  std::vector<std::string> calls;
  for (const auto& e : rec) calls.push_back(e.args.empty() ? e.call : e.call + " " + e.args);
  // The record names the call made at the device, not the method: SetRts(false) appears as
  // "ClrRts". Arguments are in decimal, so the two purges show as 2 for transmit and 1 for
  // receive, while written bytes are in hex.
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
  // The empty write adds nothing to the joined bytes, so they equal the one frame.
  EXPECT_EQ(WrittenBytes(rec), frame);
  // Equal times are accepted, since two calls may fall on the same clock reading.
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
  // A malformed serial is answered as a bad parameter, which keeps it apart from a well-formed one
  // that no adapter has.
  EXPECT_EQ(backend.Open("BAD SERIAL", &a), Status::kInvalidParameter);
  ASSERT_EQ(backend.Open("FREE0001", &a), Status::kOk);
  // Held by the first open: a second server must not share the adapter.
  EXPECT_EQ(backend.Open("FREE0001", &b), Status::kDeviceNotOpened);
  // Destroying the adapter is enough to release the hold; no explicit Close is needed before the
  // next open.
  a.reset();
  EXPECT_EQ(backend.Open("FREE0001", &b), Status::kOk);
}

// As a device this user may not open: there, without its strings, and never opened.
TEST(VirtualBackend, AnUnreadableAdapterListsWithoutItsStringsAndCannotBeOpened) {
  const auto dir = test::FreshDir("unreadable");
  VirtualBackend::Declare(dir, "locked", "LOCK0001", "Kestro USB-485", {.unreadable = true});
  VirtualBackend::Declare(dir, "open", "OPEN0001", "Kestro USB-485");
  VirtualBackend backend(dir);
  std::vector<AdapterInfo> list;
  ASSERT_EQ(backend.List(&list), Status::kOk);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].readable);
  EXPECT_EQ(list[0].serial, "");
  EXPECT_EQ(list[0].description, "");
  // The location is what still identifies the device to a user; it carries the name given to
  // Declare, not the serial.
  EXPECT_EQ(list[0].location, "virtual adapter locked");
  EXPECT_TRUE(list[1].readable);
  EXPECT_EQ(list[1].serial, "OPEN0001");
  std::unique_ptr<Adapter> a;
  // The answer is the same as for a serial that was never declared, not the one for a busy
  // adapter, as the listing could not show this serial either.
  EXPECT_EQ(backend.Open("LOCK0001", &a), Status::kDeviceNotFound);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(backend.Open("OPEN0001", &a), Status::kOk);
}

TEST(VirtualBackend, UnplugAtWriteNFailsThatWriteAndEverythingAfter) {
  const auto dir = test::FreshDir("unplug");
  // The count starts at 1: with 3, the first two writes succeed and the third fails.
  VirtualBackend::Declare(dir, "net", "A1", "Kestro", {.unplug_at_write = 3});
  VirtualBackend backend(dir);
  std::unique_ptr<Adapter> a;
  ASSERT_EQ(backend.Open("A1", &a), Status::kOk);
  const std::vector<uint8_t> one = {1};
  uint32_t written = 0;
  EXPECT_EQ(a->Write(one, &written), Status::kOk);
  EXPECT_EQ(a->Write(one, &written), Status::kOk);
  EXPECT_EQ(a->Write(one, &written), Status::kIoError);
  // A failed write sets the count to 0, so the value left by the second write cannot be mistaken
  // for progress.
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(a->Write(one, &written), Status::kIoError);
  // The loss is not limited to writes: a change of settings fails as well once the adapter is
  // gone.
  EXPECT_EQ(a->SetBaudRate(115200), Status::kIoError);
  a.reset();
  const auto rec = ReadAdapterRecord(backend.RecordPath("A1"));
  // Only the two successful one-byte writes count; the bytes of the two failed ones are left out.
  EXPECT_EQ(WrittenBytes(rec), std::vector<uint8_t>({1, 1}));
}

TEST(AdapterBackendChoice, EnvironmentPicksTheVirtualBackend) {
  const auto dir = test::FreshDir("env");
  VirtualBackend::Declare(dir, "x", "ENV00001", "Kestro");
  setenv("VELKIN_VIRTUAL_ADAPTERS", dir.c_str(), 1);
  std::vector<AdapterInfo> list;
  EXPECT_EQ(MakeAdapterBackend()->List(&list), Status::kOk);
  // Unset before the ASSERT below, which returns from the test when it fails and would leave the
  // variable set for later tests in the same process.
  unsetenv("VELKIN_VIRTUAL_ADAPTERS");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].serial, "ENV00001");
}

// Without adapters (or without USB access) listing is an empty list, never a failure.
TEST(LibftdiBackend, ListsWithoutFailingAndParsesExtraIds) {
  // The ids are hexadecimal pairs separated by commas. Only 1234:ABCD is looked for afterwards, so
  // the test requires that the malformed neighbour does not cost the valid entry.
  LibftdiBackend backend("1234:ABCD, bogus,0403:6001,0:1");
  std::vector<AdapterInfo> list;
  EXPECT_EQ(backend.List(&list), Status::kOk);
  bool has_extra = false;
  for (const auto& id : backend.ids()) has_extra = has_extra || id == std::pair(0x1234, 0xABCD);
  EXPECT_TRUE(has_extra);
  std::unique_ptr<Adapter> a;
  // Any failure will do here, because the exact cause may depend on the devices attached to the
  // machine that runs the test.
  EXPECT_NE(backend.Open("NOSUCH01", &a), Status::kOk);
  EXPECT_EQ(a, nullptr);
}

// Accepts each call and does nothing, so that FakeBus has a non-null adapter to hand out. Write
// leaves the caller's count untouched, so it is no use for checking output.
class InertAdapter : public Adapter {
 public:
  Status SetBaudRate(uint32_t) override { return Status::kOk; }
  Status SetDivisor(uint16_t) override { return Status::kOk; }
  Status SetDataCharacteristics(uint8_t, uint8_t, uint8_t) override { return Status::kOk; }
  Status SetFlowControl(uint16_t, uint8_t, uint8_t) override { return Status::kOk; }
  Status SetDtr(bool) override { return Status::kOk; }
  Status SetRts(bool) override { return Status::kOk; }
  Status SetTimeouts(uint32_t, uint32_t) override { return Status::kOk; }
  Status Purge(uint32_t) override { return Status::kOk; }
  Status ResetDevice() override { return Status::kOk; }
  Status SetBreakOn() override { return Status::kOk; }
  Status SetBreakOff() override { return Status::kOk; }
  Status Write(std::span<const uint8_t>, uint32_t*) override { return Status::kOk; }
  Status Close() override { return Status::kOk; }
  int32_t HandleNumber() const override { return 1; }
};

// USB devices as libftdi answers for them: strings_rc -4 is a device that cannot be opened to be
// read; open_rc is what opening it answers.
struct FakeDevice {
  // The defaults describe a device that can be read and opened, and a case names only what
  // differs. Designated initialisers must follow the order of declaration, so moving a field can
  // break the table below.
  int product = 0x6001;
  int address = 1;
  int strings_rc = 0;
  std::string serial;
  std::string description = "Kestro USB-485";
  int open_rc = 0;
};

// Stands in for the USB bus. last_ points into devices_, so devices_ must not change once Find has
// run. The log of opened serials belongs to the test, which has to read it after the bus itself
// has been handed to the back end; it must outlive the bus.
class FakeBus : public FtdiBus {
 public:
  FakeBus(std::vector<FakeDevice> devices, std::vector<std::string>* opened)
      : devices_(std::move(devices)), opened_(opened) {}
  std::vector<Device> Find(int vendor, int product) override {
    // Indexes refer to the latest Find only. ReadStrings and Open for one product must therefore
    // come before the search for the next.
    last_.clear();
    std::vector<Device> found;
    for (const FakeDevice& d : devices_) {
      if (vendor != 0x0403 || product != d.product) continue;
      // Filled in step with the returned list, so index i means the same device in both.
      last_.push_back(&d);
      // The bus number is fixed at 1, which is where "USB bus 1" in the expected message comes
      // from.
      found.push_back({vendor, product, 1, d.address});
    }
    return found;
  }
  int ReadStrings(size_t i, std::string* description, std::string* serial) override {
    *description = last_.at(i)->strings_rc == 0 ? last_[i]->description : "";
    *serial = last_[i]->strings_rc == 0 ? last_[i]->serial : "";
    // A non-zero code comes with both strings empty, so no stale text can pass for a serial.
    return last_[i]->strings_rc;
  }
  int Open(size_t i, std::unique_ptr<Adapter>* out) override {
    // Opening a device means it could be read: libftdi opens it to read its strings.
    const FakeDevice& d = *last_.at(i);
    // Tested before open_rc, because an unreadable device keeps the default open_rc of 0 and would
    // otherwise count as opened.
    if (d.strings_rc == -4) return -4;
    if (d.open_rc == 0) {
      *out = std::make_unique<InertAdapter>();
      // Only successful opens are logged; a failure also leaves *out as it was.
      opened_->push_back(d.serial);
    }
    return d.open_rc;
  }

 private:
  std::vector<FakeDevice> devices_;
  std::vector<std::string>* opened_;
  std::vector<const FakeDevice*> last_;
};

// What the libftdi back end makes of the bus: a device it may not open is listed as there but
// unreadable and is never taken for the adapter sought, nor its failure for that adapter's; the
// adapter's own open answers become the server's cause, said in its words.
TEST(LibftdiBackend, ListsUnreadableDevicesAndTellsEachOpenFailureApart) {
  const FakeDevice unreadable{.address = 7, .strings_rc = -4, .serial = ""};
  // Each row gives the devices and what List, Open and WhyNotOpened must make of them. Codes -5
  // and -3 share one status and one message, while -8 and -6 are kept apart. The 0x6014 adapter is
  // matched by a different Find from the unreadable 0x6001 device, so both have index 0 in their
  // own search.
  const struct Case {
    const char* name;
    std::vector<FakeDevice> devices;
    std::vector<bool> readable;  // the listing, in order
    Status open;
    const char* why;  // what a server says; "" when it opened
  } cases[] = {
      {"none at all", {}, {}, Status::kDeviceNotFound, "adapter A1 is not plugged in"},
      {"another adapter only",
       {{.serial = "B2"}},
       {true},
       Status::kDeviceNotFound,
       "adapter A1 is not plugged in"},
      {"only a device this user may not open",
       {unreadable},
       {false},
       Status::kDeviceNotFound,
       "adapter A1 was not seen: an FTDI device (0403:6001 on USB bus 1, device 7) was found but"
       " cannot be opened: permissions?"},
      {"the adapter behind a device this user may not open",
       {unreadable, {.product = 0x6014, .address = 9, .serial = "A1"}},
       {false, true},
       Status::kOk,
       ""},
      {"in use by another program",
       {{.serial = "A1", .open_rc = -5}},
       {true},
       Status::kDeviceNotOpened,
       "adapter A1 is in use by another program"},
      {"held by the kernel's driver",
       {{.serial = "A1", .open_rc = -3}},
       {true},
       Status::kDeviceNotOpened,
       "adapter A1 is in use by another program"},
      {"readable but its claim not permitted",
       {unreadable, {.serial = "A1", .open_rc = -8}},
       {false, true},
       Status::kOtherError,
       "adapter A1 was found but cannot be opened: permissions?"},
      {"opened but failing its reset",
       {{.serial = "A1", .open_rc = -6}},
       {true},
       Status::kIoError,
       "adapter A1 could not be opened (code 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    // A new bus for each row. The log is declared before the back end and so is destroyed after
    // it.
    LibftdiBackend backend("", std::make_unique<FakeBus>(c.devices, &opened));
    std::vector<AdapterInfo> list;
    ASSERT_EQ(backend.List(&list), Status::kOk);
    // Must be an ASSERT, since the loop uses the same index into c.readable.
    ASSERT_EQ(list.size(), c.readable.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].readable, c.readable[i]) << i;
      if (!list[i].readable) {
        EXPECT_EQ(list[i].serial, "");
      }
    }
    std::unique_ptr<Adapter> a;
    EXPECT_EQ(backend.Open("A1", &a), c.open);
    EXPECT_EQ(a != nullptr, c.open == Status::kOk);
    // Checks which device was opened, not just that one was: A1 exactly once on success, and
    // nothing at all on failure.
    EXPECT_EQ(opened,
              c.open == Status::kOk ? std::vector<std::string>{"A1"} : std::vector<std::string>{});
    if (c.open != Status::kOk) {
      // The status alone does not settle the words. Two rows end in kDeviceNotFound, but the one
      // whose listing holds an unreadable device must mention it instead of saying that A1 is not
      // plugged in.
      EXPECT_EQ(WhyNotOpened("A1", list, c.open), c.why);
    }
  }
}

}  // namespace
}  // namespace velkin::ftdi
