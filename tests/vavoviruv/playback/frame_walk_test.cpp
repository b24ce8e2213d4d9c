/*
 * Checks how a walk over show events fills a run's output buffers, one frame boundary at a time.
 * Each test builds events, walks them through EncodeFrameEvents and then reads the unit records,
 * the DMX image or the per-network byte strings, along with the datagrams a recording sender
 * caught. The walk position lives in the buffers' fixture, so successive walks of one run continue
 * where the last stopped. The later tests replay a whole show over several boundaries and compare
 * complete outputs byte for byte.
 */
#include "vavoviruv/playback/frame_walk.h"

#include <gtest/gtest.h>

#include <vector>

#include "event_builder.h"

namespace modPlayback {
namespace {

using test::Ev;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<VelkinData3::EventRecord>;

// The defaulted equality lets whole runs be compared through the vectors in RunOutput, network
// number included.
struct SentDatagram {
  int32_t network;
  Bytes bytes;
  bool operator==(const SentDatagram&) const = default;
};

// A run's buffers with a sender that records every datagram.
struct RunBuffers {
  FrameBuffers out;
  std::vector<SentDatagram> sent;
  WalkPosition walk;

  RunBuffers() {
    // The sender captures this, so a RunBuffers must stay where it was built: a copy would still
    // record into the first object's list. The bytes are copied because a span owns nothing.
    out.Units.SetSender([this](int32_t network, std::span<const uint8_t> d) {
      sent.push_back({network, Bytes(d.begin(), d.end())});
    });
  }
  // Only the boundary is set here. EventPointer carries over from the previous call, so boundaries
  // should be given in playing order.
  void Walk(const Events& events, int32_t nextFrame, const DeviceTypeMap& map,
            EncodeOptions options) {
    walk.NextFrame = nextFrame;
    EncodeFrameEvents(events, walk, map, options, out);
  }
};

// Under the first the tests look for queued unit records in out.Units, under the second for
// packets in out.Net; DMX slots are read under both.
const EncodeOptions kUsb{.UseD2XXEngine = true};
const EncodeOptions kCom{.UseD2XXEngine = false};

TEST(EncodeFrameEventsTest, AnEventOnTheBoundaryBelongsToThatFrame) {
  // One event exactly on the boundary and one a sample later: the walk to 1280 takes the first and
  // leaves the second for the walk to 2560.
  const Events events = {Ev{.Sample = 1280}.Record(), Ev{.Sample = 1281}.Record()};
  for (const EncodeOptions& options : {kUsb, kCom}) {
    RunBuffers run;
    run.Walk(events, 1280, DeviceTypeMap{}, options);
    EXPECT_EQ(run.walk.EventPointer, 1u);
    run.Walk(events, 1280, DeviceTypeMap{}, options);  // a later pass of the same frame
    EXPECT_EQ(run.walk.EventPointer, 1u);
    run.Walk(events, 2560, DeviceTypeMap{}, options);
    EXPECT_EQ(run.walk.EventPointer, 2u);
    run.Walk(events, 3840, DeviceTypeMap{}, options);  // past the end: nothing to do
    EXPECT_EQ(run.walk.EventPointer, 2u);
  }
  // The result is an index, equal to the event count when nothing is late enough: 1281 finds index
  // 1, while 1282 gives 2, the size of the list.
  EXPECT_EQ(FirstEventAtOrAfter(events, 0), 0u);
  EXPECT_EQ(FirstEventAtOrAfter(events, 1281), 1u);
  EXPECT_EQ(FirstEventAtOrAfter(events, 1282), 2u);
  EXPECT_EQ(FirstEventAtOrAfter(Events{}, 0), 0u);
}

TEST(EncodeFrameEventsTest, FortyNineQueuedRecordsLeaveAtOnceInOneDatagram) {
  // The counts sit on both sides of one and two full datagrams: 48 sends none, 49 and 98 leave
  // nothing over, 50 and 99 leave one record queued.
  for (int count : {48, 49, 50, 98, 99}) {
    SCOPED_TRACE(count);
    Events events;
    for (int i = 0; i < count; ++i) {
      // Start numbers the events from 1 and comes back as Value1, so a record can be traced to its
      // event.
      events.push_back(Ev{.Device = 1 + i % 16, .Start = 1 + i, .Network = 3}.Record());
    }
    RunBuffers run;
    run.Walk(events, 0, DeviceTypeMap{}, kUsb);
    ASSERT_EQ(run.sent.size(), static_cast<size_t>(count / 49));
    for (const auto& d : run.sent) {
      EXPECT_EQ(d.network, 3);
      // 49 records of 28 bytes make 1372, and one closing zero byte makes 1373.
      EXPECT_EQ(d.bytes.size(), 1373u);
      EXPECT_EQ(d.bytes.back(), 0);
    }
    const int left = count % 49;
    EXPECT_EQ(run.out.Units.Count(3), left);
    if (left > 0) {
      // The queue must restart at entry 0 with the first unsent event: for 99 events, 98 have gone
      // and the entry holds 99.
      EXPECT_EQ(run.out.Units.Entry(3, 0).Value1, 1 + (count - left));
    }
    if (!run.sent.empty()) {  // the first datagram's last record is the 49th event
      const auto last = UnitCommandRecord::ReadFrom(run.sent[0].bytes.data() + 48 * 28);
      EXPECT_EQ(last.Value1, 49);
    }
    // With nothing queued this must send nothing, so for 49 events the total stays at one
    // datagram, while 50 events give a second one of 29 bytes.
    run.out.Units.Send(3);  // the frame boundary sends what is left
    EXPECT_EQ(run.out.Units.Count(3), 0);
    EXPECT_EQ(run.sent.size(), static_cast<size_t>(count / 49 + (left > 0 ? 1 : 0)));
    if (left > 0) {
      EXPECT_EQ(run.sent.back().bytes.size(), left * 28u + 1);
    }
  }
}

// Networks outside 1 to 31 must not touch a unit queue, yet the walk still has to step past them,
// or it would stall on the first such event.
TEST(EncodeFrameEventsTest, UsbEngineGivesNetworks1To31ARecordAndNothingElse) {
  const Events events = {
      Ev{.Network = 0}.Record(),  Ev{.Network = 33}.Record(), Ev{.Network = -1}.Record(),
      Ev{.Network = 32}.Record(), Ev{.Network = 31}.Record(), Ev{.Network = 1}.Record(),
  };
  RunBuffers run;
  run.Walk(events, 0, DeviceTypeMap{}, kUsb);
  EXPECT_EQ(run.walk.EventPointer, events.size());
  for (int32_t n = 0; n < UnitTable::kNetworks; ++n) {
    EXPECT_EQ(run.out.Units.Count(n), (n == 1 || n == 31) ? 1 : 0) << n;
  }
  EXPECT_EQ(run.out.Dmx.Slot(1), 0);  // network 32 at intensity 240: slot 1 = 0
}

TEST(DmxFrameTest, EventsOfNetwork32SetTheSlotsOfTheirDeviceAndMask) {
  struct Case {
    Ev event;
    std::vector<std::pair<int, int>> slots;  // slot, value
  };
  const Case cases[] = {
      {{.Device = 1, .Channel = 0x0001, .Start = 1}, {{1, 255}}},
      {{.Device = 2, .Channel = 0x8001, .Start = 120}, {{17, 128}, {32, 128}}},
      {{.Device = 31, .Channel = 0x8000, .Start = 1}, {{496, 255}}},
      {{.Device = 3, .Channel = 0x0003, .Start = 200}, {{33, 42}, {34, 42}}},
      {{.Command = 34, .Device = 1, .Channel = 1, .Start = 240, .End = 1}, {}},  // step to 0
      {{.Device = 32, .Channel = 0xFFFF, .Start = 1}, {}},  // device 32 owns no slot
      {{.Device = 0, .Channel = 0xFFFF, .Start = 1}, {}},
      {{.Command = 38, .Device = 1, .Channel = 1, .Start = 0xFF, .End = 0xFF}, {}},
      {{.Command = -40, .Device = 1, .Channel = 1, .Start = 0}, {}},
      {{.Device = 1, .Channel = 1, .Start = 0}, {}},
      {{.Device = 1, .Channel = 1, .Start = 241}, {}},
  };
  for (const auto& c : cases) {
    // A new frame for each case, since slots keep their values and would carry over; comparing the
    // whole image also catches writes to slots not listed.
    DmxFrame frame;
    frame.Apply(c.event.Record());
    Bytes want(DmxFrame::kSize, 0);
    for (auto [slot, value] : c.slots)
      want[static_cast<size_t>(slot)] = static_cast<uint8_t>(value);
    const auto got = frame.Bytes();
    EXPECT_EQ(Bytes(got.begin(), got.end()), want)
        << "device " << c.event.Device << " start " << c.event.Start;
  }
}

TEST(DmxFrameTest, SlotsKeepTheirLastValueUntilAnotherEventChangesThem) {
  RunBuffers run;
  const Events events = {
      Ev{.Device = 1, .Channel = 0x0003, .Start = 1, .Network = 32, .Sample = 0}.Record(),
      Ev{.Command = 34,
         .Device = 1,
         .Channel = 0x0001,
         .Start = 240,
         .End = 1,
         .Network = 32,
         .Sample = 100}
          .Record(),
  };
  // The boundary at 0 takes only the first event; the fade at sample 100 waits for the walk to
  // 1280.
  run.Walk(events, 0, DeviceTypeMap{}, kCom);
  EXPECT_EQ(run.out.Dmx.Slot(1), 255);
  run.Walk(events, 1280, DeviceTypeMap{}, kCom);
  EXPECT_EQ(run.out.Dmx.Slot(1), 0);    // the fade is a step to its start
  EXPECT_EQ(run.out.Dmx.Slot(2), 255);  // untouched by the fade
  // No event is left for this frame, so the image must stay as it was rather than be cleared.
  run.Walk(events, 2560, DeviceTypeMap{}, kCom);
  EXPECT_EQ(run.out.Dmx.Slot(1), 0);
  EXPECT_EQ(run.out.Dmx.Slot(0), 0);
}

TEST(EncodeFrameEventsTest, ComEngineSetsDmxFromTheUnadjustedLevelThenAppendsThePacket) {
  DeviceTypeMap map;
  map.Set(32, 3, DeviceType::kKestroPl8);
  map.Set(2, 4, DeviceType::kKestroPl8);
  const Events events = {
      Ev{.Device = 3, .Channel = 1, .Start = 210, .Network = 32}.Record(),
      Ev{.Device = 4, .Channel = 2, .Start = 1, .Network = 2}.Record(),
      Ev{.Device = 3, .Channel = 2, .Start = 120, .Network = 32}.Record(),
  };
  RunBuffers run;
  run.Walk(events, 0, map, EncodeOptions{.UseD2XXEngine = false, .EmberletHaven = true});
  EXPECT_EQ(run.out.Dmx.Slot(33), 32);  // (240 - 210) x 107 \ 100, not from 224
  EXPECT_EQ(run.out.Dmx.Slot(34), 128);
  const auto net32 = run.out.Net.Bytes(32);
  // Both network 32 events also go out as packets, joined in event order. The first carries the
  // adjusted level 0xE0 (224), the second its own 0x78 (120).
  EXPECT_EQ(Bytes(net32.begin(), net32.end()),
            (Bytes{0x00, 0x03, 0x33, 0xE0, 0x01, 0x00, 0x00, 0x03, 0x33, 0x78, 0x02, 0x00}));
  const auto net2 = run.out.Net.Bytes(2);
  EXPECT_EQ(Bytes(net2.begin(), net2.end()), (Bytes{0x00, 0x04, 0x33, 0x01, 0x02, 0x00}));
  EXPECT_TRUE(run.sent.empty());
}

// Everything one full run sends, frame by frame.
struct RunOutput {
  std::vector<SentDatagram> datagrams;
  std::vector<Bytes> frames;  // per boundary: DMX image, then each network's string
  bool operator==(const RunOutput&) const = default;
};

// Plays five boundaries, 0 to 5120, in buffers of its own. Two calls can therefore differ only
// through something that outlives them, such as changed events or state kept elsewhere.
RunOutput PlayOnce(const Events& events, const DeviceTypeMap& map, EncodeOptions options) {
  RunBuffers run;
  run.out.Dmx.Clear();
  run.out.Units.Clear();
  run.out.Net.ClearAll();
  RunOutput result;
  for (int32_t boundary = 0; boundary <= 4 * 1280; boundary += 1280) {
    run.Walk(events, boundary, map, options);
    // Flushes the partly filled queues at each boundary, as full datagrams alone leave during the
    // walk.
    for (int32_t n = 1; n <= 31; ++n) run.out.Units.Send(n);
    const auto dmx = run.out.Dmx.Bytes();
    result.frames.emplace_back(dmx.begin(), dmx.end());
    for (int32_t n = 1; n <= 32; ++n) {
      const auto s = run.out.Net.Bytes(n);
      result.frames.emplace_back(s.begin(), s.end());
      // The string is cleared once copied, or the next boundary would repeat its packets. The DMX
      // image is not cleared, because slots hold their level between frames.
      run.out.Net.Clear(n);
    }
  }
  result.datagrams = run.sent;
  return result;
}

TEST(EncodeFrameEventsTest, RepeatedRunsSendTheSameBytesAndLeaveTheEventsAlone) {
  DeviceTypeMap map;
  map.Set(1, 16, DeviceType::kEmberlet);
  map.Set(1, 5, DeviceType::kKestroPl16);
  map.Set(32, 1, DeviceType::kKestroPl16);
  const Events show = {
      Ev{.Command = 33, .Device = 16, .Channel = 1, .Start = 1, .Sample = 0}.Record(),
      Ev{.Command = -40, .Device = 16, .Channel = 1, .Start = 0, .End = 0, .Sample = 10}.Record(),
      Ev{.Command = 34,
         .Device = 5,
         .Channel = 3,
         .Start = 215,
         .End = 1,
         .RateHigh = 210,
         .RateLow = 209,
         .Sample = 1300}
          .Record(),
      Ev{.Command = 10034,
         .Device = 5,
         .Channel = 3,
         .Start = 1,
         .End = 240,
         .RateHigh = 19,
         .RateLow = 196,
         .Sample = 2600}
          .Record(),
      Ev{.Command = 33, .Device = 1, .Channel = 1, .Start = 220, .Network = 32, .Sample = 3000}
          .Record(),
  };
  const Events original = show;
  for (const EncodeOptions& options :
       {kUsb, EncodeOptions{.UseD2XXEngine = false, .EmberletHaven = true}}) {
    const RunOutput first = PlayOnce(show, map, options);
    // Same events, map and options again: a conversion that remembered the first run would show up
    // here.
    const RunOutput second = PlayOnce(show, map, options);
    EXPECT_EQ(first, second);
    EXPECT_EQ(show, original);
  }
  // The USB engine's first record is the Emberlet's set as black, on every run.
  const RunOutput usb = PlayOnce(show, map, kUsb);
  ASSERT_FALSE(usb.datagrams.empty());
  // Only the event at sample 0 is due at the first boundary, so the first datagram begins with its
  // record, although the -40 point comes 10 samples later.
  const auto rec = UnitCommandRecord::ReadFrom(usb.datagrams[0].bytes.data());
  EXPECT_EQ(rec.Flags, 0x121);
  EXPECT_EQ(rec.Value1, 0);
  // The COM engine never turns the -40 point into a colour: only the switch-off of the set.
  const RunOutput com = PlayOnce(show, map, EncodeOptions{.UseD2XXEngine = false});
  // Each boundary adds 33 entries, the DMX image and then networks 1 to 32, so index 1 is network
  // 1 at boundary 0.
  EXPECT_EQ(com.frames[1], (Bytes{0x00, 0x10, 0x75, 0x01, 0x01, 0x01, 0x01, 0x00}));
}

}  // namespace
}  // namespace modPlayback
