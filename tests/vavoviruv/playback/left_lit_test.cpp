// A run that plays its show to its end leaves its lights as the show closes them; a stop before
// the next run of the same show (the scheduler between a show's sequences, or converting the next
// one's media) turns off what the runs since the last stop left lit, and a run stopped part way
// turns off with its own offs what earlier runs left on circuits it does not drive. Nothing of it
// outlives the show.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "data_model/channels.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"
#include "transport/unit_command_record.h"

namespace {

using namespace modPlayback;
using modPlayback::test::Datagram;
using modPlayback::test::EngineFixture;
using modPlayback::test::Ev;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kDmx = 15005;
constexpr int32_t kNet1 = 5506;
constexpr int32_t kNet2 = 5507;

class LeftLit : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    std::array<velkin::transport::AdapterAssignment, 32> nets{};
    nets[0] = {"A1B2C3D4", 0};
    nets[1] = {"B1B2C3D4", 0};
    velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
    for (int32_t unit = 1; unit <= 4; ++unit) {
      channels.SetDeviceType(channels.Add(1, unit, 1, "Arch", unit), DeviceType::kKestroPl16);
    }
    channels.SetDeviceType(channels.Add(2, 1, 1, "Tree", 5), DeviceType::kKestroPl16);
    host.state.Channels = &channels;
    host.state.UseD2XXEngine = true;
    host.state.OutputMode = kLightsOnly;
    host.state.PlayToSample = 88200 * 60;
    host.state.CPURelief = false;
    host.media.length = 1e9;
    engine->BeginShow();  // the scheduler's show; a run outside one leaves nothing behind
  }

  // Unit `unit` of network `network` full from the start, and DMX slot 2.
  static std::vector<VelkinData3::EventRecord> Lit(int32_t unit, int32_t network = 1) {
    return {Ev{.Device = unit, .Channel = 0b0011, .Start = 1, .End = 1, .Network = network,
               .Sample = -1}
                .Record(),
            Ev{.Device = 2, .Channel = 1, .Start = 1, .Network = 32, .Sample = 1000}.Record()};
  }

  // Plays `events`: to the end, or stopped from the window at the sixth pass. What it sent.
  std::vector<Datagram> Play(const std::vector<VelkinData3::EventRecord>& events, bool to_end) {
    host.state.ComposedEvents = MakeComposedShow(events);
    const size_t before = transport->sent.size();
    int passes = 0;
    host.on_pump = [&] {
      if (!host.media.running) return;
      ++passes;
      host.media.SetSample(int64_t{passes} * 640);
      if (!to_end && passes == 6) {
        stop_mark = transport->sent.size();
        host.media.Stop();
      }
      if (passes == 8) host.media.End();
    };
    engine->PlaybackLoop(host, true);
    return Since(before);
  }
  std::vector<Datagram> Since(size_t mark) const {
    return {transport->sent.begin() + static_cast<std::ptrdiff_t>(mark), transport->sent.end()};
  }
  static std::vector<Bytes> To(const std::vector<Datagram>& sent, int32_t port) {
    std::vector<Bytes> out;
    for (const Datagram& d : sent) {
      if (d.port == port) out.push_back(d.bytes);
    }
    return out;
  }
  // The offs a run of `events` stopped part way sends network 1: the off every circuit gets.
  Bytes OffsOf(const std::vector<VelkinData3::EventRecord>& events) {
    const auto net1 = To(Play(events, false), kNet1);
    EXPECT_FALSE(net1.empty());
    return net1.empty() ? Bytes{} : net1.back();
  }
  bool TurnOff() { return engine->TurnOffLastRun(host); }
  static std::vector<UnitCommandRecord> Records(const std::vector<Bytes>& datagrams) {
    std::vector<UnitCommandRecord> out;
    for (const Bytes& d : datagrams) {
      for (size_t at = 0; at + UnitCommandRecord::kSize <= d.size(); at += UnitCommandRecord::kSize) {
        out.push_back(UnitCommandRecord::ReadFrom(d.data() + at));
      }
    }
    return out;
  }
  // Each record of each of `offs` went exactly once in `sent`.
  static void ExpectEachOnce(const std::vector<UnitCommandRecord>& sent, const std::vector<Bytes>& offs) {
    for (const UnitCommandRecord& r : Records(offs)) {
      EXPECT_EQ(std::count(sent.begin(), sent.end(), r), 1) << "unit " << r.Unit;
    }
  }

  VelkinData3::Channels channels;
  size_t stop_mark = 0;  // what was sent before the last stop
};

TEST_F(LeftLit, AStopAfterRunsPlayedToTheirEndTurnsOffWhatEachLeftLit) {
  const Bytes off1 = OffsOf(Lit(1));
  const Bytes off4 = OffsOf(Lit(4));
  ASSERT_NE(off1, off4);
  ASSERT_FALSE(TurnOff()) << "stopped runs leave nothing lit";

  struct Case {
    const char* name;
    std::vector<std::vector<VelkinData3::EventRecord>> played;  // each to its end
    std::vector<Bytes> offs;                                   // what leaves network 1, in order
  };
  const Case cases[] = {
      {"one sequence", {Lit(1)}, {off1}},
      // The second sequence leaves unit 1 as the first lit it.
      {"two sequences on other units", {Lit(1), Lit(4)}, {off1, off4}},
      {"the same sequence twice", {Lit(1), Lit(1)}, {off1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& events : c.played) Play(events, true);
    const size_t mark = transport->sent.size();
    ASSERT_TRUE(TurnOff());
    const auto sent = Since(mark);
    const auto records = Records(To(sent, kNet1));
    ExpectEachOnce(records, c.offs);
    // Its offs after the network's unit set-up, which a server started again since needs.
    EXPECT_GT(records.size(), Records(c.offs).size()) << "no unit set-up";
    EXPECT_EQ(To(sent, kDmx), std::vector<Bytes>{Bytes(513, 0)});
    // Once: a second stop sends nothing more.
    const size_t again = transport->sent.size();
    EXPECT_FALSE(TurnOff());
    EXPECT_EQ(transport->sent.size(), again);
  }
}

TEST_F(LeftLit, ARunStoppedPartWayAlsoTurnsOffWhatEarlierRunsLeftLit) {
  const Bytes off1 = OffsOf(Lit(1));
  const Bytes off4 = OffsOf(Lit(4));
  // Servers that serve throughout: the stopped run's offs are seen taken.
  launcher->live = [](int32_t) { return true; };
  struct Case {
    const char* name;
    std::vector<VelkinData3::EventRecord> earlier, stopped;
    std::vector<Bytes> offs;  // of network 1, in order
  };
  const Case cases[] = {
      {"another unit", Lit(1), Lit(4), {off4, off1}},
      // Its own offs covered them: nothing leaves twice.
      {"the same units", Lit(1), Lit(1), {off1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play(c.earlier, true);
    const auto sent = Play(c.stopped, false);
    ExpectEachOnce(Records(To(sent, kNet1)), c.offs);
    // The universe goes dark once, with the run's own offs.
    EXPECT_EQ(To(Since(stop_mark), kDmx), std::vector<Bytes>{Bytes(513, 0)});
    EXPECT_FALSE(TurnOff());
  }
}

// What a show left lit is its own: a later show, another night's, the scheduler's test run or
// the editor's next run may find that network driven by another program, and send it nothing.
TEST_F(LeftLit, WhatAShowLeftLitNeverReachesANetworkALaterRunDidNotDrive) {
  struct Case {
    const char* name;
    std::function<void()> after;  // once the show that lit network 2 has ended
  };
  const Case cases[] = {
      {"a stop after the show", [&] { EXPECT_FALSE(TurnOff()); }},
      {"the next show's stop before its first sequence",
       [&] {
         engine->BeginShow();
         EXPECT_FALSE(TurnOff());
       }},
      {"the next show's sequence stopped part way",
       [&] {
         engine->BeginShow();
         Play(Lit(1), false);
         EXPECT_FALSE(TurnOff());
       }},
      {"a run outside a show stopped part way", [&] { Play(Lit(1), false); }},
      {"a run outside a show played to its end, then a stop",
       [&] {
         Play(Lit(1), true);
         EXPECT_FALSE(TurnOff());
         Play(Lit(1), false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->BeginShow();
    Play(Lit(1, 2), true);
    engine->EndShow();
    const size_t mark = transport->sent.size();
    c.after();
    EXPECT_TRUE(To(Since(mark), kNet2).empty());
    engine->EndShow();
  }
}

// A run that plays on to its play-to position stopped short of the show's end when that comes
// first (an editor's range): what it lit goes off as after a stop, and nothing is left lit for
// later. Only the show's own end leaves the lights as the show does.
TEST_F(LeftLit, ARunToAPositionBeforeTheShowsEndEndsDark) {
  const Bytes off1 = OffsOf(Lit(1));
  const int32_t to = host.state.PlayToSample;
  struct Case {
    const char* name;
    int32_t show_end;
    bool left_lit;
  };
  const Case cases[] = {
      {"a range short of the show's end", to * 2, false},
      {"the show's end", to, true},
      {"the show's end not given: the play-to position is it", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.state.ShowEndSample = c.show_end;
    const auto sent = Play(Lit(1), true);
    const auto net1 = To(sent, kNet1);
    ASSERT_FALSE(net1.empty());
    EXPECT_EQ(net1.back() == off1, !c.left_lit);
    const auto dmx = To(sent, kDmx);
    ASSERT_FALSE(dmx.empty());
    EXPECT_EQ(dmx.back() == Bytes(513, 0), !c.left_lit);
    EXPECT_EQ(TurnOff(), c.left_lit);
  }
}

}  // namespace
