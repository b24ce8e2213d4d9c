/*
 * Drives OpenDMX against a fake backend, a fake adapter and a manual clock, and checks the exact
 * calls, waits and bytes it produces. The fakes and the clock write into one World, whose
 * status_of hook lets a test make a chosen call fail. A test finds the adapter by serial, opens
 * it, then sets and sends frames; sending before a successful open, or after the adapter was given
 * up, reports that it is not open. No hardware or real time is involved, so the logs can be
 * compared literally.
 */
#include "servers/dmx_server/open_dmx.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/timing/manual_clock.h"

namespace {

using velkin::dmx_server::OpenDMX;
using velkin::ftdi::Adapter;
using velkin::ftdi::AdapterBackend;
using velkin::ftdi::AdapterInfo;
using velkin::ftdi::Status;
using velkin::timing::ManualClock;
using FrameResult = OpenDMX::FrameResult;

// One log for the adapter's calls and the clock's waits, so their order shows.
struct World {
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> writes;
  // Decides each adapter call's status by its text ("Write", "Purge 1", "Open", ...).
  std::function<Status(const std::string&)> status_of = [](const std::string&) {
    return Status::kOk;
  };
};

// The manual clock's waits go into the world's log.
ManualClock::SleepHook LogWaits(World& w) {
  // Holds the world by reference, so the world must outlive the clock. Nanoseconds are divided
  // down to whole microseconds: a wait of 176000 ns is logged as "wait 176us".
  return [&w](int64_t from_ns, int64_t to_ns) {
    w.log.push_back("wait " + std::to_string((to_ns - from_ns) / 1000) + "us");
  };
}

class FakeAdapter : public Adapter {
 public:
  explicit FakeAdapter(World& w) : w_(w) {}
  Status SetBaudRate(uint32_t b) override { return Call("SetBaudRate " + std::to_string(b)); }
  Status SetDivisor(uint16_t d) override { return Call("SetDivisor " + std::to_string(d)); }
  Status SetDataCharacteristics(uint8_t w, uint8_t s, uint8_t p) override {
    return Call("SetDataCharacteristics " + std::to_string(w) + " " + std::to_string(s) + " " +
                std::to_string(p));
  }
  Status SetFlowControl(uint16_t f, uint8_t on, uint8_t off) override {
    return Call("SetFlowControl " + std::to_string(f) + " " + std::to_string(on) + " " +
                std::to_string(off));
  }
  Status SetDtr(bool on) override { return Call(on ? "SetDtr" : "ClrDtr"); }
  Status SetRts(bool on) override { return Call(on ? "SetRts" : "ClrRts"); }
  Status SetTimeouts(uint32_t, uint32_t) override { return Call("SetTimeouts"); }
  Status Purge(uint32_t m) override { return Call("Purge " + std::to_string(m)); }
  Status ResetDevice() override { return Call("ResetDevice"); }
  Status SetBreakOn() override { return Call("SetBreakOn"); }
  Status SetBreakOff() override { return Call("SetBreakOff"); }
  // Bytes are recorded only when the call succeeds, while the log shows the attempt either way.
  // They are copied because the span is only a view of the caller's buffer.
  Status Write(std::span<const uint8_t> bytes, uint32_t* written) override {
    const Status s = Call("Write");
    if (s == Status::kOk) w_.writes.emplace_back(bytes.begin(), bytes.end());
    if (written) *written = s == Status::kOk ? static_cast<uint32_t>(bytes.size()) : 0;
    return s;
  }
  Status Close() override { return Call("Close"); }
  int32_t HandleNumber() const override { return 1; }

 private:
  // Logs before asking for the status, so a failing call still appears in the log. The text passed
  // in is also the key by which a test picks the call to fail.
  Status Call(const std::string& what) {
    w_.log.push_back(what);
    return w_.status_of(what);
  }
  World& w_;
};

class FakeBackend : public AdapterBackend {
 public:
  FakeBackend(World& w, std::vector<AdapterInfo> list) : w_(w), list_(std::move(list)) {}
  Status List(std::vector<AdapterInfo>* out) override {
    *out = list_;
    return Status::kOk;
  }
  // The log entry carries the serial, but the status is asked for under plain "Open", so a hook
  // must compare with that. On failure the output pointer is left as it was.
  Status Open(const std::string& serial, std::unique_ptr<Adapter>* out) override {
    w_.log.push_back("Open " + serial);
    const Status s = w_.status_of("Open");
    if (s == Status::kOk) *out = std::make_unique<FakeAdapter>(w_);
    return s;
  }

 private:
  World& w_;
  std::vector<AdapterInfo> list_;
};

// The whole log of a successful find and open; listing the adapters logs nothing. After the first
// entry, each string is also the exact text given to status_of.
const std::vector<std::string> kSetUp = {"Open DMX1",
                                         "ResetDevice",
                                         "SetBaudRate 250000",
                                         "SetDataCharacteristics 8 2 0",
                                         "SetFlowControl 0 0 0",
                                         "ClrRts",
                                         "Purge 2",
                                         "Purge 1"};

// Member order matters: the clock, the backend and the adapter refer to world, and dmx refers to
// the clock and the backend. Destruction runs in reverse, so world goes last.
struct Fixture {
  World world;
  ManualClock clock{1000000, LogWaits(world)};
  // The wanted serial is a description at index 0 and a serial at both 1 and 2, so the search must
  // ignore descriptions and take the first match.
  FakeBackend backend{world, {{"AAA9", "DMX1"}, {"DMX1", "USB DMX"}, {"DMX1", "second"}}};
  OpenDMX dmx{backend, clock};

  // Clears the log at the end, so that a test's own expectations begin with the first call after
  // set-up.
  void OpenOrFail() {
    ASSERT_TRUE(dmx.FindAdapter("DMX1"));
    ASSERT_EQ(dmx.OpenDmxAdapter(), Status::kOk);
    ASSERT_EQ(world.log, kSetUp);
    world.log.clear();
  }
};

// Builds the expected 513 bytes: the zero start code, then the slots padded with zeros to 512. The
// resize must come first, or the start code would be counted as a slot.
std::vector<uint8_t> Frame(std::vector<uint8_t> slots) {
  slots.resize(512, 0);
  slots.insert(slots.begin(), 0);
  return slots;
}

TEST(OpenDMX, SetsTheLineUpThenWritesTimedBreakMarkAndOneFrame) {
  Fixture f;
  f.OpenOrFail();
  EXPECT_EQ(f.dmx.found_index(), 1);  // the description "DMX1" of adapter 0 does not count

  // Before any frame is set the slots are zeros.
  EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kSent);
  std::vector<uint8_t> slots(512);
  // Neighbouring slots differ and the first is 1, not 0, so data shifted by one byte would not
  // compare equal.
  for (size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<uint8_t>(i * 7 + 1);
  f.dmx.SetFrame(slots);
  EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kSent);

  const std::vector<std::string> one_frame = {"SetBreakOn", "wait 176us", "SetBreakOff",
                                              "wait 16us", "Write"};
  std::vector<std::string> two_frames = one_frame;
  two_frames.insert(two_frames.end(), one_frame.begin(), one_frame.end());
  EXPECT_EQ(f.world.log, two_frames);
  ASSERT_EQ(f.world.writes.size(), 2u);
  EXPECT_EQ(f.world.writes[0], Frame({}));
  EXPECT_EQ(f.world.writes[1], Frame(slots));
  static_assert(OpenDMX::kBreak.count() >= 92 && OpenDMX::kMarkAfterBreak.count() >= 12);
}

TEST(OpenDMX, ShortSlotsArePaddedAndLongOnesCut) {
  Fixture f;
  f.OpenOrFail();
  std::vector<uint8_t> full(512, 0xEE);
  std::vector<uint8_t> longer(600);
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i);
  const struct {
    std::vector<uint8_t> set;
    std::vector<uint8_t> sent_slots;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}},  // after a full frame: the rest must not keep 0xEE
      {{}, {}},
      {longer, std::vector<uint8_t>(longer.begin(), longer.begin() + 512)},
  };
  for (const auto& c : cases) {
    f.dmx.SetFrame(full);
    f.dmx.SetFrame(c.set);
    f.world.writes.clear();
    ASSERT_EQ(f.dmx.SendFrame(), FrameResult::kSent);
    ASSERT_EQ(f.world.writes.size(), 1u);
    // For {1, 2, 3} the write must be the start code 0, then 1, 2, 3 and 509 zeros.
    EXPECT_EQ(f.world.writes[0], Frame(c.sent_slots)) << c.set.size() << " slots set";
  }
}

TEST(OpenDMX, AFailingSetUpStepClosesTheAdapterAndNothingIsWritten) {
  for (size_t step = 0; step < kSetUp.size(); ++step) {
    // The first entry of kSetUp names the serial, which the status hook never sees, so that step
    // needs its own key.
    const std::string failing = step == 0 ? "Open" : kSetUp[step];
    Fixture f;
    f.world.status_of = [&](const std::string& call) {
      return call == failing ? Status::kIoError : Status::kOk;
    };
    ASSERT_TRUE(f.dmx.FindAdapter("DMX1"));
    EXPECT_EQ(f.dmx.OpenDmxAdapter(), Status::kIoError) << failing;
    EXPECT_FALSE(f.dmx.IsOpen());
    // The log must stop at the failing step, that step included. Failing at step 2 gives Open,
    // ResetDevice, SetBaudRate, then Close; when Open itself fails there is no adapter to close.
    std::vector<std::string> expected(kSetUp.begin(), kSetUp.begin() + step + 1);
    if (failing != "Open") expected.push_back("Close");
    EXPECT_EQ(f.world.log, expected) << failing;

    // Every adapter call would succeed again from here, so kNotOpen can only come from the
    // object's own state and not from another failing call.
    f.world.status_of = [](const std::string&) { return Status::kOk; };
    EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kNotOpen);
    EXPECT_TRUE(f.world.writes.empty());
  }
}

// Why the adapter is not open, as the server tells its player: each cause in its own words.
TEST(OpenDMX, SaysWhyItsAdapterIsNotOpen) {
  // An entry with neither serial nor description, only a place on the bus. That place is what the
  // message has to show, since there is no name to give.
  const AdapterInfo locked("", "", false, "0403:6001 on USB bus 3, device 4");
  const struct {
    const char* name;
    std::string wanted;
    std::vector<AdapterInfo> listed;
    std::string failing;  // the adapter call that fails, with what
    Status status;
    std::string why;
  } cases[] = {
      {"none at all", "DMX1", {}, "", Status::kOk, "adapter DMX1 is not plugged in"},
      {"another adapter only",
       "DMX1",
       {{"AAA9", "DMX1"}},
       "",
       Status::kOk,
       "adapter DMX1 is not plugged in"},
      {"only a device this user may not read",
       "DMX1",
       {{"AAA9", "x"}, locked},
       "",
       Status::kOk,
       "adapter DMX1 was not seen: an FTDI device (0403:6001 on USB bus 3, device 4) was found"
       " but cannot be opened: permissions?"},
      {"in use by another program",
       "DMX1",
       {locked, {"DMX1", "USB DMX"}},
       "Open",
       Status::kDeviceNotOpened,
       "adapter DMX1 is in use by another program"},
      {"found but this user may not open it",
       "DMX1",
       {{"DMX1", "USB DMX"}},
       "Open",
       Status::kOtherError,
       "adapter DMX1 was found but cannot be opened: permissions?"},
      {"its set-up fails",
       "DMX1",
       {{"DMX1", "USB DMX"}},
       "Purge 1",
       Status::kIoError,
       "adapter DMX1 could not be set up for DMX (code 4)"},
      {"no serial number given",
       "",
       {{"DMX1", "USB DMX"}},
       "",
       Status::kOk,
       "no adapter serial number was given"},
      {"a control character in the serial",
       "DM\nX",
       {},
       "",
       Status::kOk,
       "adapter DM?X is not plugged in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.status_of = [&](const std::string& call) {
      return call == c.failing ? c.status : Status::kOk;
    };
    ManualClock clock(1000000, LogWaits(w));
    FakeBackend backend(w, c.listed);
    OpenDMX dmx(backend, clock);
    // Opening is tried only after a successful find. For the cases that find nothing, the reason
    // must therefore already be set by FindAdapter alone.
    if (dmx.FindAdapter(c.wanted)) dmx.OpenDmxAdapter();
    EXPECT_FALSE(dmx.IsOpen());
    EXPECT_EQ(dmx.WhyNotOpen(), c.why);
  }
}

// Matching is case-sensitive and needs the whole serial: "DMX" does not match "DMX10". Blanks are
// trimmed from the listed serial but not from the wanted one, so " DMX1" finds nothing.
TEST(OpenDMX, FindsOnlyTheExactSerial) {
  World w;
  ManualClock clock(1000000, LogWaits(w));
  // The length is given because a plain literal would end at the first NUL: four characters and
  // two NULs make 6.
  const std::string with_nuls("DMX2\0\0", 6);
  FakeBackend backend(w, {{"  dmx1", "DMX1"},
                          {"DMX10", "d"},
                          {"  DMX1  ", "d"},
                          {with_nuls, "d"},
                          {"", "unreadable strings"}});
  const struct {
    std::string wanted;
    int32_t index;
  } cases[] = {
      {"DMX1", 2},  // blanks around the listed serial are trimmed
      {"DMX2", 3},  // NULs dropped
      {"dmx1", 0}, {"DMX", -1}, {"dmx", -1},        {" DMX1", -1},
      {"MX1", -1}, {"", -1},    {"DMX1 DMX10", -1},
  };
  for (const auto& c : cases) {
    OpenDMX dmx(backend, clock);
    EXPECT_EQ(dmx.FindAdapter(c.wanted), c.index >= 0) << "'" << c.wanted << "'";
    EXPECT_EQ(dmx.found_index(), c.index) << "'" << c.wanted << "'";
    if (c.index < 0) {
      // Nothing found: other attached adapters are left alone.
      EXPECT_EQ(dmx.OpenDmxAdapter(), Status::kDeviceNotFound);
      // The log is shared by all cases and stays empty because those that find an adapter do not
      // open it. The message is evaluated only on failure, when the log does have a first entry.
      EXPECT_TRUE(w.log.empty()) << w.log.front();
    }
  }
}

TEST(OpenDMX, AFrameWithoutItsBreakIsNotWritten) {
  for (const char* failing : {"SetBreakOn", "SetBreakOff"}) {
    Fixture f;
    f.OpenOrFail();
    // Only the break call fails. A Write would succeed and be recorded, so an empty list shows
    // that it was never tried.
    f.world.status_of = [&](const std::string& call) {
      return call == failing ? Status::kIoError : Status::kOk;
    };
    EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kFailed) << failing;
    EXPECT_TRUE(f.world.writes.empty()) << failing;
    // One failed frame does not close the adapter; the next one may still go through.
    EXPECT_TRUE(f.dmx.IsOpen());
  }
}

TEST(OpenDMX, AnAdapterFailingForASecondIsGoneButPassingFaultsAreRidden) {
  Fixture f;
  f.OpenOrFail();
  // The hook captures this flag by reference, so changing it alters the outcome of later writes
  // without replacing the hook.
  bool failing = true;
  f.world.status_of = [&](const std::string& call) {
    return failing && call == "Write" ? Status::kIoError : Status::kOk;
  };
  // Failures short of the limit, then one good frame: the count starts again.
  for (int i = 1; i < OpenDMX::kFailedFramesUntilGone; ++i) {
    ASSERT_EQ(f.dmx.SendFrame(), FrameResult::kFailed) << i;
  }
  failing = false;
  EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kSent);
  failing = true;
  for (int i = 1; i < OpenDMX::kFailedFramesUntilGone; ++i) {
    ASSERT_EQ(f.dmx.SendFrame(), FrameResult::kFailed) << i;
  }
  f.world.log.clear();
  // This failure reaches the limit: the result changes from kFailed to kGone and the adapter is
  // closed within the same call.
  EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kGone);
  EXPECT_FALSE(f.dmx.IsOpen());
  EXPECT_EQ(f.world.log.back(), "Close");
  EXPECT_EQ(f.dmx.SendFrame(), FrameResult::kNotOpen);

  // A driver that says the device is gone is believed at once.
  Fixture g;
  g.OpenOrFail();
  g.world.status_of = [](const std::string& call) {
    return call == "SetBreakOn" ? Status::kDeviceNotFound : Status::kOk;
  };
  EXPECT_EQ(g.dmx.SendFrame(), FrameResult::kGone);
  // The frame is dropped at its first call: no wait, no SetBreakOff and no Write come before the
  // close.
  EXPECT_EQ(g.world.log, (std::vector<std::string>{"SetBreakOn", "Close"}));
}

}  // namespace
