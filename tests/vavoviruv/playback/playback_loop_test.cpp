#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "data_model/channels.h"
#include "tests/support/pty.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/fade_rate.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/serial_event_encoder.h"

namespace {

using namespace modPlayback;
using modPlayback::test::Datagram;
using modPlayback::test::EngineFixture;
using modPlayback::test::Ev;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kDmx = 15005;
constexpr int32_t kNet1 = 5506;

// Units of the records in a datagram (each test event names itself by its unit).
std::vector<int> Units(const Datagram& d) {
  std::vector<int> out;
  for (size_t at = 0; at + 28 <= d.bytes.size(); at += 28) {
    out.push_back(UnitCommandRecord::ReadFrom(d.bytes.data() + at).Unit);
  }
  return out;
}

// What one pass sent.
struct Pass {
  int32_t sample;  // media position the pass saw
  std::vector<Datagram> sent;
};

// A run whose media moves through `script`, one position per pass, and reaches its stop time
// after the last.
class LoopRun : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    host.state.OutputMode = kLightsOnly;
    host.state.PlayFromSample = 0;
    host.state.PlayToSample = 88200 * 60;
    host.state.CPURelief = false;
    host.state.LoopPlayback = true;
  }

  void Play(std::vector<int64_t> script, bool keep_ports = false) {
    host.state.ComposedEvents = modPlayback::MakeComposedShow(events);
    passes.clear();
    size_t next = 0;
    size_t seen = transport->sent.size();
    // on_pass(k) runs just before pass k (k from 1), or with 0 for pumps outside the loop.
    setup.clear();
    bool in_setup = true;
    host.on_pump = [&, script] {
      if (in_setup) {  // the first pump, waiting for the media: what did the set-up send?
        setup.assign(transport->sent.begin() + static_cast<std::ptrdiff_t>(seen),
                     transport->sent.end());
        seen = transport->sent.size();
        in_setup = false;
      }
      if (next > 0) {  // the pump ending a pass: what did the pass send?
        Pass p{static_cast<int32_t>(script[next - 1]), {}};
        p.sent.assign(transport->sent.begin() + static_cast<std::ptrdiff_t>(seen),
                      transport->sent.end());
        seen = transport->sent.size();
        passes.push_back(p);
      }
      if (host.media.running) {
        if (next < script.size()) {
          host.media.SetSample(script[next]);
          ++next;
        } else {
          host.media.End();
        }
      }
      if (on_pass) on_pass(host.media.running ? next : 0);
    };
    engine->PlaybackLoop(host, keep_ports);
  }

  static std::vector<Datagram> To(const std::vector<Datagram>& sent, int32_t port) {
    std::vector<Datagram> out;
    for (const auto& d : sent) {
      if (d.port == port) out.push_back(d);
    }
    return out;
  }
  static std::vector<Datagram> To(const Pass& p, int32_t port) { return To(p.sent, port); }

  // Network 1 on adapter A1B2C3D4 drives one Kestro unit, lit from the start.
  void OneArchOnNetwork1(VelkinData3::Channels& channels) {
    std::array<velkin::transport::AdapterAssignment, 32> nets{};
    nets[0] = {"A1B2C3D4", 0};
    velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
    channels.SetDeviceType(channels.Add(1, 1, 1, "Arch", 1), DeviceType::kKestroPl16);
    host.state.Channels = &channels;
    events = {Ev{.Device = 1, .Start = 1, .End = 1, .Sample = -1}.Record()};
  }

  std::vector<VelkinData3::EventRecord> events;
  std::vector<Datagram> setup;  // sent before the media ran
  std::vector<Pass> passes;
  std::function<void(size_t)> on_pass;
};

TEST_F(LoopRun, FramesLeaveALeadAheadAndEventsGoWithTheirBoundary) {
  events = {Ev{.Device = 1, .Sample = 0}.Record(), Ev{.Device = 2, .Sample = 1280}.Record(),
            Ev{.Device = 3, .Sample = 3840}.Record(),
            Ev{.Device = 1, .Start = 1, .Network = 32, .Sample = 3840}.Record(),
            Ev{.Device = 4, .Sample = 3841}.Record()};
  Play({0, 0, 0, 0, 1280, 1280, 2560});
  ASSERT_EQ(passes.size(), 7u);
  // Boundaries 0, 1280 and 2560 are due at once: empty frames, nothing encoded yet.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(To(passes[i], kNet1).empty()) << i;
    ASSERT_EQ(To(passes[i], kDmx).size(), 1u) << i;
    EXPECT_EQ(To(passes[i], kDmx)[0].bytes, Bytes(513, 0)) << i;
  }
  EXPECT_TRUE(passes[3].sent.empty());  // the encoding pass sends nothing
  // Boundary 3840 leaves when the media reaches 1280, with every event up to and including it.
  ASSERT_EQ(To(passes[4], kNet1).size(), 1u);
  EXPECT_EQ(Units(To(passes[4], kNet1)[0]), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(To(passes[4], kDmx)[0].bytes[1], 255);  // network 32's event in the same frame
  EXPECT_TRUE(passes[5].sent.empty());
  ASSERT_EQ(To(passes[6], kNet1).size(), 1u);
  EXPECT_EQ(Units(To(passes[6], kNet1)[0]), (std::vector<int>{4}));
  EXPECT_EQ(host.state.EventPointer, 5u);
}

TEST_F(LoopRun, TheFirstFrameCarriesTheStateAtTheStart) {
  events = {Ev{.Device = 1, .Channel = 0x00FF, .Start = 1, .End = 1, .Sample = -1}.Record(),
            Ev{.Device = 2, .Channel = 0x0001, .Start = 1, .End = 1, .Sample = -1}.Record(),
            Ev{.Device = 1, .Channel = 0x0003, .Start = 1, .Network = 32, .Sample = -1}.Record(),
            Ev{.Device = 3, .Sample = 0}.Record()};
  Play({0, 0, 0, 0, 1280});
  ASSERT_EQ(passes.size(), 5u);
  ASSERT_EQ(To(passes[0], kNet1).size(), 1u);
  const Datagram first = To(passes[0], kNet1)[0];
  EXPECT_EQ(Units(first), (std::vector<int>{1, 2}));
  const auto lit = UnitCommandRecord::ReadFrom(first.bytes.data());
  EXPECT_EQ(lit.Circuit, 0x00FF);
  EXPECT_EQ(lit.Value1, 1);
  const Bytes dmx = To(passes[0], kDmx)[0].bytes;
  EXPECT_EQ(dmx[1], 255);
  EXPECT_EQ(dmx[2], 255);
  EXPECT_EQ(dmx[3], 0);
  // The DMX server repeats what it got last: the opening image went before the media ran, so
  // whatever a run before left is not repeated while the media starts.
  ASSERT_EQ(To(setup, kDmx).size(), 1u);
  EXPECT_EQ(To(setup, kDmx)[0].bytes, dmx);
  EXPECT_TRUE(To(setup, kNet1).empty()) << "the networks' opening waits for the first frame";
  // The show itself goes on as before: its first event leaves with the frame of boundary 3840.
  EXPECT_TRUE(To(passes[1], kNet1).empty());
  EXPECT_EQ(Units(To(passes[4], kNet1)[0]), (std::vector<int>{3}));
}

TEST_F(LoopRun, StartInsideAFadeResumesItFromItsLevelThere) {
  host.state.PlayFromSample = 441000;
  const RateBytes four_seconds = CompiledRateBytes(4 * 88200);
  events = {Ev{.Device = 6, .Start = 1, .Sample = 100}.Record(),
            Ev{.Device = 6, .Start = 240, .Sample = 200}.Record(),
            Ev{.Command = 34,
               .Device = 9,
               .Start = 1,
               .End = 240,
               .RateHigh = four_seconds.High,
               .RateLow = four_seconds.Low,
               .Sample = 264600}
                .Record(),
            Ev{.Device = 7, .Sample = 441000}.Record(), Ev{.Device = 8, .Sample = 443000}.Record()};
  Play({441000, 441000, 441000, 441000, 442280, 442280, 443560, 443560});
  EXPECT_DOUBLE_EQ(host.media.seeks.front(), 5.0);
  EXPECT_DOUBLE_EQ(host.media.stop_time, 60.0);
  std::vector<int> units;
  for (const Pass& p : passes) {
    for (const Datagram& d : To(p, kNet1)) {
      for (int u : Units(d)) units.push_back(u);
    }
  }
  // Unit 6's last state (off) and the fade half way, in the first frame; then the show.
  EXPECT_EQ(units, (std::vector<int>{6, 9, 7, 8}));
  const auto fade = UnitCommandRecord::ReadFrom(To(passes[0], kNet1)[0].bytes.data() + 28);
  EXPECT_EQ(fade.Value1, 120);
  EXPECT_EQ(fade.Value2, 240);
  EXPECT_NEAR(fade.Duration, 2 * 88200, 88200 / 50);
}

TEST_F(LoopRun, AStoppedRunLeavesEveryDrivenCircuitOffAndTheUniverseDark) {
  events = {Ev{.Device = 1, .Channel = 0b0011, .Start = 1, .End = 1, .Sample = -1}.Record(),
            Ev{.Device = 1, .Channel = 0b0100, .Start = 1, .Sample = 1000}.Record(),
            Ev{.Device = 2, .Channel = 1, .Start = 1, .Network = 32, .Sample = 1000}.Record(),
            Ev{.Device = 4, .Channel = 1, .Start = 1, .Sample = 80000}.Record()};
  struct Case {
    const char* name;
    std::function<void(size_t)> at_pass;
    double song;  // seconds of media; 0: longer than the show
    bool off;
  };
  const Case cases[] = {
      {"stop from the window",
       [&](size_t pass) {
         if (pass == 6) host.media.Stop();
       },
       0, true},
      {"space key",
       [&](size_t pass) {
         if (pass == 6) host.space = -32767;
       },
       0, true},
      // The media ran on to its stop time between two passes: the show's own close, the event
      // it had not yet sent, leaves instead of the offs.
      {"media at its stop time", nullptr, 0, false},
      // The song ends by itself long before the show: its close never went out.
      {"a song shorter than its show", nullptr, 4000.0 / kSamplesPerSecond, true},
      {"a song one frame short", nullptr, (88200 * 60 - 1280.0) / kSamplesPerSecond, true},
      // The window's lights switched off while the run set up, its opening image already sent:
      // the run keeps the lights it began with, for its frames and its close.
      {"lights switched off during the set-up",
       [&](size_t pass) {
         if (pass == 1) {
           EXPECT_TRUE(engine->RunSettingUp());
           host.state.OutputMode = kVisualizerPreview;
         }
         if (pass == 6) host.media.Stop();
       },
       0, true},
  };
  for (const Case& c : cases) {
    host.state.OutputMode = kLightsOnly;
    on_pass = c.at_pass;
    host.media.length = c.song > 0 ? c.song : 1e9;
    const size_t before = transport->sent.size();
    Play({0, 0, 0, 0, 1280, 1280, 2560, 2560, 3840});
    size_t in_passes = setup.size();
    for (const Pass& p : passes) in_passes += p.sent.size();
    const std::vector<Datagram> after(
        transport->sent.begin() + static_cast<std::ptrdiff_t>(before + in_passes),
        transport->sent.end());
    if (!c.off) {
      ASSERT_EQ(after.size(), 2u) << c.name;
      ASSERT_EQ(after[0].port, kNet1) << c.name;
      EXPECT_EQ(Units(after[0]), (std::vector<int>{4})) << c.name;
      EXPECT_EQ(UnitCommandRecord::ReadFrom(after[0].bytes.data()).Value1, 1) << c.name;
      EXPECT_EQ(after[1].port, kDmx) << c.name;
      EXPECT_EQ(after[1].bytes[17], 255) << c.name;  // the universe as the show left it
      continue;
    }
    ASSERT_EQ(after.size(), 2u) << c.name;
    ASSERT_EQ(after[0].port, kNet1) << c.name;
    EXPECT_EQ(Units(after[0]), (std::vector<int>{1, 4})) << c.name;
    const auto off = UnitCommandRecord::ReadFrom(after[0].bytes.data());
    EXPECT_EQ(off.Circuit, 0b0111) << c.name;
    EXPECT_EQ(off.Value1, 240) << c.name;
    EXPECT_EQ(after[1].port, kDmx) << c.name;
    EXPECT_EQ(after[1].bytes, Bytes(513, 0)) << c.name;
  }
}

TEST_F(LoopRun, ALateLoopSendsOneFramePerPassUntilCaughtUp) {
  events = {Ev{.Device = 1, .Sample = 4000}.Record(), Ev{.Device = 2, .Sample = 6000}.Record(),
            Ev{.Device = 3, .Sample = 9000}.Record()};
  // Steady start, then the media jumps five frames (a long stall) just after a frame left.
  Play({0, 0, 0, 0, 1280, 7680, 7680, 7680, 7680, 7680, 7680, 7680, 8960});
  ASSERT_EQ(passes.size(), 13u);
  // Passes 6 to 10 each send exactly one frame and encode nothing: empty queues every time.
  for (int i = 5; i <= 9; ++i) {
    EXPECT_EQ(To(passes[i], kDmx).size(), 1u) << i;
    EXPECT_TRUE(To(passes[i], kNet1).empty()) << i;
  }
  EXPECT_TRUE(passes[10].sent.empty());  // caught up: encoding again
  EXPECT_TRUE(passes[11].sent.empty());
  // The events of the skipped frames leave together in the next frame.
  ASSERT_EQ(To(passes[12], kNet1).size(), 1u);
  EXPECT_EQ(Units(To(passes[12], kNet1)[0]), (std::vector<int>{1, 2, 3}));
}

// Passes slower than a frame, as on a starved machine: the media moves on a frame or more between
// passes for the whole run, so one frame per pass never catches up. The show's events still
// leave, in order, each within four passes of its time.
TEST_F(LoopRun, PassesSlowerThanAFrameStillSendEveryEvent) {
  events = {Ev{.Device = 1, .Sample = 4000}.Record(), Ev{.Device = 2, .Sample = 9000}.Record(),
            Ev{.Device = 1, .Channel = 0b0100, .Start = 1, .Network = 32, .Sample = 20000}.Record(),
            Ev{.Device = 4, .Sample = 30000}.Record()};
  for (const int64_t step : {1280, 1500, 2560, 6000}) {
    SCOPED_TRACE("media step per pass " + std::to_string(step));
    std::vector<int64_t> script;
    for (int64_t s = 0; s <= 60000; s += step) script.push_back(s);
    Play(script);
    std::vector<int> units;
    for (const Pass& p : passes) {
      for (const Datagram& d : To(p, kNet1)) {
        for (const int u : Units(d)) {
          units.push_back(u);
          const int64_t at = events[static_cast<size_t>(u - 1)].SampleNumber;
          EXPECT_LE(p.sample, at + 4 * step) << "unit " << u;
        }
      }
    }
    EXPECT_EQ(units, (std::vector<int>{1, 2, 4}));
    const auto lit = std::find_if(passes.begin(), passes.end(), [](const Pass& p) {
      const auto dmx = To(p, kDmx);
      return std::any_of(dmx.begin(), dmx.end(),
                         [](const Datagram& d) { return d.bytes[3] == 255; });
    });
    ASSERT_NE(lit, passes.end()) << "the DMX event never left";
    EXPECT_LE(lit->sample, 20000 + 4 * step);
  }
}

// A show that plays to its end sends its own close whatever its last passes did: a stall in the
// last frames, passes slower than a frame, the media reaching its stop time between two passes.
// Every event up to the play-to position leaves, once and in order, before the run closes down;
// nothing beyond it leaves at all, neither with the last frames nor at the close.
TEST_F(LoopRun, AShowsCloseLeavesAtItsEndWhateverTheLastPassesDid) {
  constexpr int64_t kEnd = 40000;
  constexpr int64_t kStall = 4410;  // 50 ms
  host.state.PlayToSample = kEnd;
  events = {
      Ev{.Device = 1, .Sample = 4000}.Record(),
      Ev{.Device = 2, .Sample = kEnd - 4000}.Record(),
      Ev{.Device = 3, .Sample = kEnd - 600}.Record(),
      Ev{.Device = 1, .Channel = 0b0100, .Start = 1, .Network = 32, .Sample = kEnd - 600}.Record(),
      Ev{.Device = 4, .Sample = kEnd}.Record(),  // on the end: still the show's
      Ev{.Device = 5, .Sample = kEnd + 1}.Record(),
      Ev{.Device = 1, .Channel = 0b1000, .Start = 1, .Network = 32, .Sample = kEnd + 1}.Record(),
      Ev{.Device = 6, .Sample = kEnd + 3000}.Record()};
  // Steady passes 640 samples apart up to `from`, then the `last` passes, then passes `step`
  // samples apart short of the end; after them the media reaches its stop time by itself,
  // unless the end guard stopped it first.
  struct Case {
    const char* name;
    int64_t from;
    std::vector<int64_t> last;
    int64_t step = 0;
  };
  const Case cases[] = {
      {"steady passes, then the end guard", kEnd - 2, {kEnd - 2}},
      {"one 50 ms stall, then the end guard", kEnd - kStall, {kEnd - 2}},
      {"one 50 ms stall through the stop time", kEnd - kStall, {}},
      {"a stall short of the end", kEnd - kStall, {kEnd - 300}},
      {"two stalls in the last frames", kEnd - 2 * kStall, {kEnd - kStall, kEnd - 1}},
      {"passes of 1500 samples", 20000, {}, 1500},
      {"passes of 2560 samples", 20000, {}, 2560},
      {"passes of 6000 samples", 10000, {}, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> script;
    for (int64_t s = 0; s <= c.from; s += 640) script.push_back(s);
    script.insert(script.end(), c.last.begin(), c.last.end());
    for (int64_t s = script.back() + c.step; c.step > 0 && s < kEnd; s += c.step) {
      script.push_back(s);
    }
    const size_t before = transport->sent.size();
    Play(script);
    const std::vector<Datagram> run(transport->sent.begin() + static_cast<std::ptrdiff_t>(before),
                                    transport->sent.end());
    std::vector<int> units;
    for (const Datagram& d : To(run, kNet1)) {
      for (const int u : Units(d)) units.push_back(u);
    }
    EXPECT_EQ(units, (std::vector<int>{1, 2, 3, 4}));
    const auto dmx = To(run, kDmx);
    ASSERT_FALSE(dmx.empty());
    EXPECT_EQ(dmx.back().bytes[3], 255) << "the show's last DMX change";
    EXPECT_TRUE(std::none_of(dmx.begin(), dmx.end(), [](const Datagram& d) { return d.bytes[4]; }))
        << "a DMX change past the end";
  }
}

TEST_F(LoopRun, PreviewModesSendNothingAndLeaveTheWalkAlone) {
  host.state.PlayFromSample = 1000;
  events = {Ev{.Sample = 500}.Record(), Ev{.Sample = 1000}.Record(), Ev{.Sample = 2000}.Record()};
  for (int32_t mode : {kVisualizerPreview, kGridPreview}) {
    host.state.OutputMode = mode;
    Play({1000, 1000, 2280, 3560, 4840, 6120});
    EXPECT_TRUE(transport->sent.empty()) << mode;
    EXPECT_EQ(host.state.EventPointer, 1u) << mode;
  }
}

TEST_F(LoopRun, TheRunEndsTwoSamplesBeforeThePlayTo) {
  host.state.PlayToSample = 10000;
  Play({9000, 9997, 9998, 9999, 10000});
  EXPECT_EQ(passes.size(), 3u);
  EXPECT_EQ(host.media.stops, 1);
  EXPECT_FALSE(host.video_visible);
}

// A server that ends during the run (a stopper from some other program) is started again within
// a second and logged once; a network server is then told its unit types and where the show
// stands before its first frame. One that this program's stopper ended is left to the next
// show, which starts it at its set-up.
TEST_F(LoopRun, AServerThatEndsDuringTheRunIsStartedAgainAndCaughtUp) {
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  nets[31] = {"DMX00001", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
  VelkinData3::Channels channels;
  for (int32_t unit = 1; unit <= 3; ++unit) {
    channels.SetDeviceType(channels.Add(1, unit, 1, "Arch " + std::to_string(unit), unit),
                           DeviceType::kKestroPl16);
  }
  host.state.Channels = &channels;
  events = {Ev{.Device = 1, .Start = 1, .End = 1, .Sample = -1}.Record(),
            Ev{.Device = 2, .Start = 60, .End = 60, .Sample = 1000}.Record(),
            Ev{.Device = 3, .Sample = 12000}.Record()};
  const std::vector<std::string> net1_server = {
      "VelkinSvrKestroLOR", "-adapter", "A1B2C3D4", "-network", "1", "-baud", "115200"};
  const std::vector<std::string> dmx_server = {"VelkinDMXHack", "DMX00001"};

  std::set<int32_t> live;
  launcher->live = [&](int32_t port) { return live.count(port) > 0; };
  int64_t started_at = 0;
  // A started server binds its port and announces itself at once.
  launcher->give_notice = [&](velkin::process::ReadyNotice& notice) {
    started_at = clock->NowNs();
    const auto& argv = launcher->started.back();
    live.insert(argv[0] == dmx_server[0] ? kDmx : 5505 + std::stoi(argv[4]));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ASSERT_EQ(write(ends[1], "ready\n", 6), 6);
    close(ends[1]);
    notice = velkin::process::ReadyNotice(ends[0]);
  };

  struct Case {
    const char* name;
    int32_t port;                        // the server that ends at pass 7
    std::vector<std::string> restarted;  // empty: left ended
    bool stopped_here;                   // by this program's own stopper
  };
  const Case cases[] = {
      {"network 1's server", kNet1, net1_server, false},
      {"the DMX server", kDmx, dmx_server, false},
      {"this program's stopper", kNet1, {}, true},
  };
  // Passes 100 ms apart: one frame leaves every other pass; unit 3's event goes late in the run.
  std::vector<int64_t> script = {0, 0, 0, 0};
  for (int64_t k = 1; k <= 12; ++k) script.insert(script.end(), {k * 1280, k * 1280});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live = {kNet1, kDmx};
    launcher->started.clear();
    log.clear();
    int64_t gone_at = 0;
    size_t sent_before_restart = 0;
    on_pass = [&](size_t pass) {
      clock->AdvanceNs(100'000'000);
      if (pass == 7) {
        gone_at = clock->NowNs();
        live.erase(c.port);
        if (c.stopped_here) ++launcher->stoppers_started;
        sent_before_restart = transport->sent.size();
      }
    };
    Play(script, true);

    if (c.restarted.empty()) {
      EXPECT_TRUE(launcher->started.empty());
      EXPECT_TRUE(log.empty()) << log.front();
      // The scheduler's next sequence finds the port free and starts the server.
      on_pass = nullptr;
      Play({0, 0}, true);
      EXPECT_EQ(launcher->started, (std::vector<std::vector<std::string>>{net1_server}));
      continue;
    }
    ASSERT_EQ(launcher->started, (std::vector<std::vector<std::string>>{c.restarted}));
    EXPECT_LE(started_at - gone_at, 1'000'000'000);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.port == kDmx ? "the DMX server stopped during the show"
                                         : "the server of network 1 stopped during the show"),
              std::string::npos)
        << log[0];

    std::vector<Datagram> net1;
    for (size_t i = sent_before_restart; i < transport->sent.size(); ++i) {
      if (transport->sent[i].port == kNet1) net1.push_back(transport->sent[i]);
    }
    if (c.port == kDmx) {
      // Network 1 heard nothing it had not heard before: only unit 3's event.
      ASSERT_EQ(net1.size(), 1u);
      EXPECT_EQ(Units(net1[0]), (std::vector<int>{3}));
      EXPECT_GT(transport->To(kDmx).size(), 10u);
      continue;
    }
    // The fresh server: its unit types, the state of units 1 and 2, then the show goes on.
    ASSERT_EQ(net1.size(), 3u);
    EXPECT_EQ(Units(net1[0]), (std::vector<int>{1, 2, 3}));
    for (size_t at = 0; at + 28 <= net1[0].bytes.size(); at += 28) {
      EXPECT_EQ(UnitCommandRecord::ReadFrom(net1[0].bytes.data() + at).Flags,
                UDP_CMD_SET_UNIT_TYPE);
    }
    EXPECT_EQ(Units(net1[1]), (std::vector<int>{1, 2}));
    EXPECT_EQ(UnitCommandRecord::ReadFrom(net1[1].bytes.data()).Value1, 1);
    EXPECT_EQ(UnitCommandRecord::ReadFrom(net1[1].bytes.data() + 28).Value1, 60);
    EXPECT_EQ(Units(net1[2]), (std::vector<int>{3}));
  }
}

// Network 1's server ends mid-run and every start after that ends at once (its adapter is held
// elsewhere). Alone, the run tries again later each time, 5, 10 and 20 s apart, gives up with one
// line and from then on tries quietly about once a minute; once some other server holds the
// port, the run serves through it: no more starts, and that server is told the unit types and
// where the show stands.
TEST_F(LoopRun, AFailingRestartBacksOffOrIsServedThroughAServerThatHoldsThePort) {
  VelkinData3::Channels channels;
  OneArchOnNetwork1(channels);

  constexpr int64_t kS = 1'000'000'000;
  struct Case {
    const char* name;
    bool other_takes_port;        // another program's server binds the port after our first restart
    std::vector<int64_t> gaps_s;  // between the run's restarts
  };
  const Case cases[] = {
      {"nobody serves the port", false, {5, 10, 20, 60, 60, 60}},
      {"another program's server serves it", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<int32_t> live = {kNet1};
    launcher->live = [&](int32_t port) { return live.count(port) > 0; };
    launcher->started.clear();
    log.clear();
    std::vector<int64_t> started_at;
    launcher->give_notice = [&](velkin::process::ReadyNotice& notice) {
      started_at.push_back(clock->NowNs());
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      fcntl(ends[0], F_SETFL, O_NONBLOCK);
      if (launcher->started.size() == 1) {
        ASSERT_EQ(write(ends[1], "ready\n", 6), 6);  // the run's first start serves
      } else if (c.other_takes_port) {
        live.insert(kNet1);
      }
      close(ends[1]);
      notice = velkin::process::ReadyNotice(ends[0]);
    };
    size_t sent_before = 0;
    on_pass = [&](size_t pass) {
      clock->AdvanceNs(500'000'000);
      if (pass == 3) {
        live.erase(kNet1);
        sent_before = transport->sent.size();
      }
    };
    // Four minutes of passes half a second apart.
    std::vector<int64_t> script;
    for (int64_t k = 0; k < 480; ++k) script.push_back(k * 10);
    Play(script, true);

    ASSERT_EQ(started_at.size(), 2 + c.gaps_s.size());
    for (size_t k = 0; k < c.gaps_s.size(); ++k) {
      // Each wait runs from the pass that saw the start end, and ends at a watch.
      const int64_t gap = started_at[k + 2] - started_at[k + 1];
      EXPECT_GE(gap, c.gaps_s[k] * kS) << k;
      EXPECT_LE(gap, c.gaps_s[k] * kS + kS) << k;
    }
    if (!c.other_takes_port) {
      // Started again (its port still free, so once more), not served, then given up: nothing
      // more for the quiet tries.
      ASSERT_EQ(log.size(), 3u) << testing::PrintToString(log);
      EXPECT_NE(log[1].find("Network 1 is not served"), std::string::npos) << log[1];
      EXPECT_NE(log[2].find("ended at once 4 times in a row"), std::string::npos) << log[2];
      continue;
    }
    std::vector<Datagram> net1;
    for (size_t i = sent_before; i < transport->sent.size(); ++i) {
      if (transport->sent[i].port == kNet1) net1.push_back(transport->sent[i]);
    }
    ASSERT_GE(net1.size(), 2u);
    EXPECT_EQ(UnitCommandRecord::ReadFrom(net1[0].bytes.data()).Flags, UDP_CMD_SET_UNIT_TYPE);
    EXPECT_EQ(Units(net1[1]), (std::vector<int>{1}));
    EXPECT_EQ(UnitCommandRecord::ReadFrom(net1[1].bytes.data()).Value1, 1);
  }
}

// A looping show (twelve sequences of 20 s) whose network 1 loses its adapter in the first one:
// every start after that ends at once saying why. The network is said not served, with that
// reason, once in the log and again in the window at every sequence, never "started again"; the
// tries are bounded over the whole show, not renewed at each sequence's start, and given up
// with one line. Given up, it is still tried at each sequence's start (sooner than once a
// minute here), without a line for each try. Once the adapter is plugged in again mid-sequence,
// the network is served again at the next watch. A run outside a show starts afresh.
TEST_F(LoopRun, ANetworkThatCannotBeServedIsSaidSoAndTriedBoundedlyAcrossAShow) {
  VelkinData3::Channels channels;
  OneArchOnNetwork1(channels);

  std::set<int32_t> live;
  bool plugged = true;
  launcher->live = [&](int32_t port) { return live.count(port) > 0; };
  launcher->attached = [&](const std::string& serial) { return plugged && serial == "A1B2C3D4"; };
  // A started server serves while its adapter is plugged in, and otherwise says why it cannot.
  launcher->give_notice = [&](velkin::process::ReadyNotice& notice) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    const std::string line = plugged ? "ready\n" : "failed: adapter A1B2C3D4 is not plugged in\n";
    if (plugged) live.insert(kNet1);
    ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(ends[1]);
    notice = velkin::process::ReadyNotice(ends[0]);
  };
  const std::string not_served = "Network 1 is not served: adapter A1B2C3D4 is not plugged in";
  const auto lines = [&](const std::string& text) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // Passes half a second apart: a 20 s sequence. Returns the starts at its set-up and during it.
  std::vector<int64_t> sequence;
  for (int64_t k = 0; k < 40; ++k) sequence.push_back(k * 22050);
  const auto play_sequence = [&](size_t at_pass, std::function<void()> action) {
    host.sub_statuses = {"Playing"};  // what the scheduler says as each sequence starts
    const size_t before = launcher->started.size();
    size_t at_setup = 0;
    on_pass = [&, at_pass, action](size_t pass) {
      if (pass == 1) at_setup = launcher->started.size() - before;
      clock->AdvanceNs(500'000'000);
      if (action && pass == at_pass) action();
    };
    Play(sequence, true);
    return std::make_pair(at_setup, launcher->started.size() - before - at_setup);
  };

  engine->BeginShow();
  play_sequence(3, [&] {
    plugged = false;
    live.erase(kNet1);  // the server ended with its adapter
  });
  play_sequence(0, nullptr);
  EXPECT_EQ(launcher->started.size(), 1u + OutputSession::kRestartTries) << "tries in the show";
  EXPECT_EQ(lines("times in a row"), 1);
  for (int k = 3; k <= 12; ++k) {
    SCOPED_TRACE("sequence " + std::to_string(k));
    EXPECT_EQ(play_sequence(0, nullptr), std::make_pair(size_t{1}, size_t{0}));
    EXPECT_EQ(host.sub_statuses.back(), not_served);
  }
  EXPECT_EQ(lines("started again"), 0);
  EXPECT_EQ(lines(not_served), 1);
  EXPECT_EQ(lines("times in a row"), 1);
  EXPECT_EQ(log.size(), 2u) << "a line for a quiet try";

  // Plugged in again mid-sequence: a start at the next watch, and the network is served, its
  // unit types first.
  size_t sent_before = 0;
  const auto starts = play_sequence(10, [&] {
    plugged = true;
    sent_before = transport->sent.size();
  });
  EXPECT_EQ(starts, std::make_pair(size_t{1}, size_t{1}));
  // Said served again, which then gives way to the sequence's own line.
  EXPECT_EQ(host.sub_statuses, (std::vector<std::string>{"Playing", not_served,
                                                         "Network 1 is served again", "Playing"}));
  EXPECT_EQ(lines("Network 1 is served again"), 1);
  const auto net1 =
      std::find_if(transport->sent.begin() + static_cast<std::ptrdiff_t>(sent_before),
                   transport->sent.end(), [](const Datagram& d) { return d.port == kNet1; });
  ASSERT_NE(net1, transport->sent.end());
  EXPECT_EQ(UnitCommandRecord::ReadFrom(net1->bytes.data()).Flags, UDP_CMD_SET_UNIT_TYPE);
  engine->EndShow();

  // Outside a show, a run knows nothing of earlier failures: it starts the server at its set-up.
  plugged = false;
  live.clear();
  log.clear();
  for (int run = 1; run <= 2; ++run) {
    const size_t before = launcher->started.size();
    on_pass = nullptr;
    Play({0, 0}, true);
    EXPECT_EQ(launcher->started.size(), before + 1) << run;
  }
  EXPECT_EQ(lines(not_served), 2);
}

// A server whose program cannot be launched is said once in a show, whichever of its sequences
// and whichever start (a sequence's set-up, or again mid-run) meets it, and each such server
// once: not a line at every sequence's start. A run outside a show says it again.
TEST_F(LoopRun, AServerThatCannotBeLaunchedIsSaidOncePerShow) {
  VelkinData3::Channels channels;
  OneArchOnNetwork1(channels);
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  nets[31] = {"D1M2X3Y4", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
  const std::string net1 = "Could not start the server of network 1";
  const std::string dmx = "Could not start the DMX server";
  const auto lines = [&](const std::string& text) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  struct Case {
    const char* name;
    bool served_first;  // the first sequence's servers serve until its third pass
  };
  const Case cases[] = {{"missing from the show's start", false},
                        {"gone during the first sequence", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    std::set<int32_t> live;
    bool launchable = c.served_first;
    launcher->live = [&](int32_t port) { return live.count(port) > 0; };
    launcher->launches = [&](const std::string&) { return launchable; };
    launcher->give_notice = [&](velkin::process::ReadyNotice& notice) {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      fcntl(ends[0], F_SETFL, O_NONBLOCK);
      ASSERT_EQ(write(ends[1], "ready\n", 6), 6);
      close(ends[1]);
      live = {kNet1, kDmx};
      notice = velkin::process::ReadyNotice(ends[0]);
    };
    std::vector<int64_t> sequence;
    for (int64_t k = 0; k < 12; ++k) sequence.push_back(k * 22050);
    engine->BeginShow();
    for (int s = 1; s <= 4; ++s) {
      on_pass = [&, s](size_t pass) {
        clock->AdvanceNs(500'000'000);
        if (s == 1 && pass == 3) {
          launchable = false;
          live.clear();  // both servers end; their program is gone
        }
      };
      Play(sequence, true);
    }
    engine->EndShow();
    EXPECT_EQ(lines(net1), 1) << testing::PrintToString(log);
    EXPECT_EQ(lines(dmx), 1) << testing::PrintToString(log);

    on_pass = nullptr;
    Play({0, 0}, true);
    EXPECT_EQ(lines(net1), 2) << "a run outside a show starts afresh";
    EXPECT_EQ(lines(dmx), 2);
  }
  launcher->launches = nullptr;
}

// Network 1's adapter is away from the show's start: seen missing from the adapter list, or
// listed only as a device this user may not read, or first the one and then the other. When it
// is back, the run serves the network again and its one line says what changed: plugged in
// again only when it was seen gone from the list, else that it can be opened again. The status
// line says it is served again, then gives way to what it said as the run began (the
// scheduler's "Playing"; nothing when that was a line an earlier run left, as in the editor's
// repeats) as the run goes on, unless something else was shown meanwhile.
TEST_F(LoopRun, AnAdapterBackIsSaidForWhatChangedAndTheStatusGivesWay) {
  VelkinData3::Channels channels;
  OneArchOnNetwork1(channels);
  using Seen = AdapterSeen;
  constexpr int64_t kPassNs = 500'000'000;
  const std::string stopping = "Show will stop after the current sequence is finished.";
  struct Case {
    const char* name;
    std::vector<Seen> away;  // 10 s each, then attached
    const char* line;
    const char* playing;  // null: the line a run before, away throughout, left
    bool other_line;      // a line of the program's own is shown while "served again" is
  };
  const Case cases[] = {
      {"unplugged",
       {Seen::kMissing},
       "Network 1: its adapter A1B2C3D4 is plugged in again",
       "Playing",
       false},
      {"unreadable, then mended",
       {Seen::kUnreadable},
       "Network 1: its adapter A1B2C3D4 can be opened again",
       "Playing",
       false},
      {"unreadable, then unplugged",
       {Seen::kUnreadable, Seen::kMissing},
       "Network 1: its adapter A1B2C3D4 is plugged in again",
       "Playing",
       false},
      {"unreadable, then mended, as a stop is asked for",
       {Seen::kUnreadable},
       "Network 1: its adapter A1B2C3D4 can be opened again",
       "Playing",
       true},
      {"unplugged, in a repeat of a run that ended not served",
       {Seen::kMissing},
       "Network 1: its adapter A1B2C3D4 is plugged in again",
       nullptr,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    std::set<int32_t> live;
    Seen seen = c.away.front();
    launcher->live = [&](int32_t port) { return live.count(port) > 0; };
    launcher->seen = [&](const std::string& serial) {
      return serial == "A1B2C3D4" ? seen : Seen::kMissing;
    };
    launcher->give_notice = [&](velkin::process::ReadyNotice& notice) {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      fcntl(ends[0], F_SETFL, O_NONBLOCK);
      std::string line = "ready\n";
      if (seen == Seen::kMissing) line = "failed: adapter A1B2C3D4 is not plugged in\n";
      if (seen == Seen::kUnreadable) {
        line =
            "failed: adapter A1B2C3D4 was not seen: an FTDI device was found but cannot be"
            " opened: permissions?\n";
      }
      if (seen == Seen::kAttached) live.insert(kNet1);
      ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
      close(ends[1]);
      notice = velkin::process::ReadyNotice(ends[0]);
    };
    if (c.playing) {
      host.sub_statuses = {c.playing};
    } else {
      on_pass = [&](size_t) { clock->AdvanceNs(kPassNs); };
      Play({0, 0, 22050, 44100}, true);
      ASSERT_EQ(host.sub_statuses.back().rfind("Network 1 is not served", 0), 0u);
      log.clear();
    }
    const std::string playing = c.playing ? c.playing : "";
    int64_t served_shown_ns = 0, given_way_ns = 0;
    on_pass = [&](size_t pass) {
      clock->AdvanceNs(kPassNs);
      const size_t stage = pass / 20;  // 10 s
      seen = stage < c.away.size() ? c.away[stage] : Seen::kAttached;
      const std::string& now = host.sub_statuses.back();
      if (served_shown_ns == 0 && now == "Network 1 is served again") {
        served_shown_ns = clock->NowNs();
        if (c.other_line) host.SetSubStatus(stopping);
      }
      if (served_shown_ns > 0 && given_way_ns == 0 && now == playing) {
        given_way_ns = clock->NowNs();
      }
    };
    std::vector<int64_t> script;
    for (int64_t k = 0; k < 120; ++k) script.push_back(k * 22050);
    engine->BeginShow();
    Play(script, true);
    engine->EndShow();

    std::vector<std::string> back;
    for (const std::string& l : log) {
      if (l.find("its adapter") != std::string::npos) back.push_back(l);
    }
    EXPECT_EQ(back, std::vector<std::string>{std::string("Playback: ") + c.line});
    [&] {
      ASSERT_GT(served_shown_ns, 0) << testing::PrintToString(host.sub_statuses);
      if (c.other_line) {
        EXPECT_EQ(host.sub_statuses.back(), stopping);
        return;
      }
      EXPECT_EQ(host.sub_statuses.back(), playing) << testing::PrintToString(host.sub_statuses);
      ASSERT_GT(given_way_ns, 0);
      EXPECT_GE(given_way_ns - served_shown_ns, OutputSession::kServedAgainShownNs - kPassNs);
      EXPECT_LE(given_way_ns - served_shown_ns, OutputSession::kServedAgainShownNs + 2 * kPassNs);
    }();
  }
  launcher->seen = nullptr;
}

// A window opened from the pump (a modal dialog) runs its own loop there: the show's passes go
// on from that loop, and a media that ends under the window closes the run down there, once,
// and tells the host so that it may go on; the call returns once the window is gone.
TEST_F(LoopRun, PassesGoOnUnderAWindowOpenedFromThePump) {
  host.state.PlayToSample = 20000;
  events = {Ev{.Device = 1, .Sample = 6400}.Record(), Ev{.Device = 2, .Sample = 12800}.Record()};
  size_t frames_under_window = 0;
  std::vector<Datagram> net1_under_window;
  on_pass = [&](size_t k) {
    if (k != 2) return;
    ASSERT_TRUE(host.under_windows);
    const size_t before = transport->sent.size();
    for (int64_t s = 1280; s < 19998 + 640; s += 640) {
      host.media.SetSample(std::min<int64_t>(s, 19998));
      host.under_windows();
    }
    for (size_t i = before; i < transport->sent.size(); ++i) {
      if (transport->sent[i].port == kDmx) ++frames_under_window;
      if (transport->sent[i].port == kNet1) net1_under_window.push_back(transport->sent[i]);
    }
    EXPECT_FALSE(host.media.running) << "the end guard ran under the window";
    EXPECT_EQ(host.ended_under_window, (std::vector<int>{1})) << "closed down, then told";
  };
  Play({0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_GE(frames_under_window, 14u);
  ASSERT_EQ(net1_under_window.size(), 2u);
  EXPECT_EQ(Units(net1_under_window[0]), (std::vector<int>{1}));
  EXPECT_EQ(Units(net1_under_window[1]), (std::vector<int>{2}));
  EXPECT_EQ(passes.size(), 1u) << "the run ended with the window's media";
  EXPECT_FALSE(host.under_windows) << "nothing runs under windows after the run";
  EXPECT_EQ(host.view_restores, 1) << "the run closed down once";
}

TEST_F(LoopRun, CloseDownRestoresTheViewAndFollowsKeepPorts) {
  bool suspended_during = false;
  on_pass = [&](size_t) { suspended_during = host.state.BackupSuspended; };
  host.heartbeat_timer = true;
  Play({0, 1280}, false);
  EXPECT_TRUE(suspended_during);
  EXPECT_FALSE(host.state.BackupSuspended);
  EXPECT_EQ(host.view_restores, 1);
  EXPECT_EQ(host.state.PlaybackWindowWidth, 12000);
  EXPECT_EQ(host.state.PlaybackWindowHeight, 9000);
  EXPECT_FALSE(host.heartbeat_timer);  // off for the run, and left off

  Play({0, 1280}, true);
  EXPECT_TRUE(host.heartbeat_timer);  // the scheduler's timer takes over between shows
  EXPECT_EQ(host.view_restores, 2);
  EXPECT_TRUE(host.state.LoopPlayback);
}

// A press of Space stops the editor's run; the press that started it, still held, does not.
TEST_F(LoopRun, SpaceStopsOnlyTheEditorsRunInFront) {
  constexpr int16_t kPressed = -32767, kHeldOnly = -32768;
  struct Case {
    const char* name;
    bool editor, foreground;
    int16_t space;
    bool stops;
  };
  const Case cases[] = {
      {"editor in front", true, true, kPressed, true},
      {"editor in front, a tap between two passes", true, true, 1, true},
      {"editor in front, Space only held", true, true, kHeldOnly, false},
      {"editor behind another program", true, false, kPressed, false},
      {"scheduler", false, true, kPressed, false},
  };
  for (const Case& c : cases) {
    host.editor = c.editor;
    host.foreground = c.foreground;
    host.state.LoopPlayback = true;
    host.sleeps.clear();
    on_pass = [&](size_t pass) {
      // Held from before the run on, or one press before pass 3.
      if (c.space == kHeldOnly || pass == 3) host.space = c.space;
    };
    Play({0, 1280, 2560, 3840, 5120});
    EXPECT_EQ(passes.size(), c.stops ? 3u : 5u) << c.name;
    EXPECT_EQ(host.state.LoopPlayback, !c.stops) << c.name;
    EXPECT_EQ(std::count(host.sleeps.begin(), host.sleeps.end(), 200), c.stops ? 1 : 0) << c.name;
  }
}

TEST_F(LoopRun, MediaThatNeverRunsTimesOutAndClosesDown) {
  host.media.starts = false;
  Play({0});
  EXPECT_TRUE(passes.empty());
  EXPECT_FALSE(host.state.LoopPlayback);
  EXPECT_GE(host.media.stops, 1);
  EXPECT_EQ(host.view_restores, 1);
  EXPECT_FALSE(host.state.BackupSuspended);
  EXPECT_EQ(host.media.state_queries, 20);  // 10 s of 500 ms waits
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("did not start within 10 s"), std::string::npos) << log[0];
}

TEST_F(LoopRun, StartGuardSeeksOnlyWhenClearlyBeforeTheStart) {
  host.state.PlayFromSample = 88200;  // 1 s
  struct Case {
    double position;
    bool seeks;
  };
  for (const Case c : {Case{0.5, true}, Case{0.994, true}, Case{0.996, false}, Case{1.0, false}}) {
    on_pass = [&](size_t pass) {
      if (pass == 1) host.media.position = c.position;
    };
    host.media.seeks.clear();
    Play({88200, 88200, 88200});
    EXPECT_EQ(host.media.seeks.size(), c.seeks ? 2u : 1u) << c.position;
  }
}

TEST_F(LoopRun, WindowStepsFollowTheHost) {
  struct Steps : DisplaySteps {
    void Prepare(PlaybackHost&) override { ++prepared; }
    void GridStep(PlaybackHost&, int32_t) override { ++grid; }
    void VisualizerStep(PlaybackHost&, int32_t) override { ++visualizer; }
    void TimeStep(PlaybackHost&, int32_t) override { ++time; }
    int prepared = 0, grid = 0, visualizer = 0, time = 0;
  };
  struct Case {
    int32_t mode;
    bool window;
    const char* media;
    int grid, visualizer, time, focus;
    bool video;
  };
  const Case cases[] = {
      {kGridAndLights, true, "show.WMV", 3, 0, 3, 1, true},
      // The visualizer's extra pump at the start takes one step of the script.
      {kVisualizerPreview, true, "song.mp3", 0, 2, 2, 1, false},
      {kLightsOnly, false, "clip.avi", 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    Steps steps;
    host.display = &steps;
    host.state.OutputMode = c.mode;
    host.window = c.window;
    host.state.AVFile = c.media;
    host.focus_calls = 0;
    host.video_visible = false;
    bool video_during = false;
    on_pass = [&](size_t) { video_during = host.video_visible; };
    Play({0, 1280, 2560});
    EXPECT_EQ(steps.prepared, 1) << c.mode;
    EXPECT_EQ(steps.grid, c.grid) << c.mode;
    EXPECT_EQ(steps.visualizer, c.visualizer) << c.mode;
    EXPECT_EQ(steps.time, c.time) << c.mode;
    EXPECT_EQ(host.focus_calls, c.focus) << c.mode;
    EXPECT_EQ(video_during, c.video) << c.media;
    host.display = nullptr;
  }
}

TEST_F(LoopRun, FailingDisplayAndSocketsAreAbandonedOncePerKind) {
  struct Broken : DisplaySteps {
    void GridStep(PlaybackHost&, int32_t) override {
      ++calls;
      throw std::runtime_error("no page");
    }
    int calls = 0;
  } broken;
  host.display = &broken;
  host.state.OutputMode = kGridAndLights;
  events = {Ev{.Sample = 0}.Record()};
  Play({0, 0, 0, 0, 1280, 2560});
  EXPECT_EQ(broken.calls, 6);  // tried on every pass
  EXPECT_EQ(To(passes[4], kNet1).size(), 1u);  // the lights played on
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("grid"), std::string::npos);
}

// COM engine runs on a pseudo-terminal standing in for COM3 of network 1.
class ComLoopRun : public LoopRun {
 protected:
  void SetUp() override {
    LoopRun::SetUp();
    ASSERT_TRUE(com3.ok());
    velkin::test::MapComPorts(velkin::test::FreshDir("config"), {{3, com3.path()}});
    host.state.UseD2XXEngine = false;
    engine->Ports().AssignNetworkPort(1, 3, 56000);
    const int32_t row = channels.Add(1, 1, 1, "Bush", 1);
    channels.SetDeviceType(row, DeviceType::kGenericLor1);
    host.state.Channels = &channels;
  }
  // The frame string the wave's encoder makes of these events.
  Bytes Encoded(const std::vector<VelkinData3::EventRecord>& evs) {
    DeviceTypeMap map;
    map.Set(1, 1, DeviceType::kGenericLor1);
    NetStrings net;
    for (const auto& e : evs) EncodeSerialEvent(e, map, false, net);
    return {net.Bytes(1).begin(), net.Bytes(1).end()};
  }
  velkin::test::Pty com3;
  VelkinData3::Channels channels;
};

const Bytes kGreeting = {0x00, 0xFF, 0x81, 0x00};
const Bytes kBeat = {0x00, 0xFF, 0x81, 0x56, 0x00};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Kept ports are greeted by the first run only. A run that ends on a pass that filled its frame
// sends that frame, its close, before it ends; the part of the show past its end never leaves,
// not even with the next run's first frame.
TEST_F(ComLoopRun, KeptPortsAreGreetedOnceAndARunsCloseLeavesWithItNotTheNext) {
  events = {Ev{.Start = 1, .Sample = 0}.Record(), Ev{.Start = 120, .Sample = 2000}.Record()};
  const Bytes close = Encoded({events[0]});
  ASSERT_FALSE(close.empty());
  host.state.PlayToSample = 100;  // ends on the encoding pass
  Play({0, 0, 0, 98}, true);
  Bytes opening;
  for (int i = 0; i < 7; ++i) opening = Cat({opening, kGreeting});
  // Greeting x7 and a heartbeat at opening, the run's own heartbeat, then three frames: the
  // greeting an eighth time, then two empty ones; then the close.
  EXPECT_EQ(com3.Read(), Cat({opening, kBeat, kBeat, kGreeting, close}));
  EXPECT_TRUE(host.controls(1).PortOpen());
  EXPECT_TRUE(host.heartbeat_timer);

  host.state.PlayToSample = 88200;
  events.clear();
  Play({0, 0}, true);
  EXPECT_EQ(com3.Read(), kBeat);  // no second greeting, nothing of the first run
}

TEST_F(ComLoopRun, AnEditorRunEndsWithPortsClosedAndHeartbeatsDueByTheClock) {
  Play({0, 0, 0, 0}, false);
  EXPECT_FALSE(host.controls(1).PortOpen());
  EXPECT_FALSE(host.heartbeat_timer);
  com3.Read();

  // During a long run, one heartbeat per half second of the monotonic clock.
  on_pass = [&](size_t pass) {
    if (pass >= 2) clock->AdvanceNs(100'000'000);
  };
  Play({0, 0, 0, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, true);
  const Bytes heard = com3.Read();
  int beats = 0;
  for (size_t i = 0; i + kBeat.size() <= heard.size(); ++i) {
    beats += std::equal(kBeat.begin(), kBeat.end(), heard.begin() + i) ? 1 : 0;
  }
  // Opening, set-up, then 1.3 s of passes at 100 ms: due at 0.5 s and 1.0 s after the set-up.
  EXPECT_EQ(beats, 4);
}

// The scheduler's menu switches to the USB engine while a COM-engine show plays (at its opening,
// or part way): the run goes on with the engine it started with, greeting, heartbeats every half
// second, frames and all, exactly as if nothing had been chosen. The next run takes the new one.
TEST_F(ComLoopRun, ARunKeepsTheEngineItStartedWith) {
  events = {Ev{.Start = 1, .Sample = 2000}.Record(), Ev{.Start = 120, .Sample = 6000}.Record()};
  const std::vector<int64_t> script = {0, 0, 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  struct Case {
    const char* name;
    int switch_at;  // the pump at which the USB engine is chosen; 0: never
  };
  const Case cases[] = {
      {"not switched", 0},
      {"switched while the port is greeted", 1},
      {"switched part way", 12},
  };
  Bytes unswitched;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.state.UseD2XXEngine = false;
    int pumps = 0;
    on_pass = [&](size_t pass) {
      if (++pumps == c.switch_at) host.state.UseD2XXEngine = true;
      if (pass >= 2) clock->AdvanceNs(150'000'000);
    };
    Play(script, true);
    const Bytes heard = com3.Read();
    int beats = 0;
    for (size_t i = 0; i + kBeat.size() <= heard.size(); ++i) {
      beats += std::equal(kBeat.begin(), kBeat.end(), heard.begin() + i) ? 1 : 0;
    }
    // Opening and set-up, then 1.5 s of passes 150 ms apart: due twice.
    EXPECT_EQ(beats, 4);
    if (c.switch_at == 0) {
      unswitched = heard;
      const Bytes lit = Encoded({events[0]});
      EXPECT_NE(std::search(heard.begin(), heard.end(), lit.begin(), lit.end()), heard.end());
    } else {
      EXPECT_EQ(heard, unswitched);
    }
    engine->CloseAllPorts(host);
  }
  // Chosen now, the USB engine: the next run opens no port.
  on_pass = nullptr;
  Play(script, true);
  EXPECT_FALSE(host.controls(1).PortOpen());
  EXPECT_TRUE(com3.Read(100).empty());
}

TEST_F(ComLoopRun, AStoppedRunWritesTheOffsBeforeThePortCloses) {
  events = {Ev{.Channel = 0b0101, .Start = 1, .End = 1, .Sample = -1}.Record(),
            Ev{.Command = -33, .Channel = 0b0101, .Start = 1, .End = 1, .Sample = 0}.Record(),
            Ev{.Start = 60, .End = 60, .Sample = 50000}.Record()};
  on_pass = [&](size_t pass) {
    if (pass == 6) host.media.Stop();
  };
  Play({0, 0, 0, 0, 1280, 1280, 2560, 2560, 3840}, false);
  EXPECT_FALSE(host.controls(1).PortOpen());
  const Bytes heard = com3.Read();
  const Bytes off =
      Encoded({Ev{.Channel = 0b0101}.Record(), Ev{.Command = -33, .Channel = 0b0101}.Record()});
  ASSERT_GE(heard.size(), off.size());
  EXPECT_TRUE(std::equal(off.rbegin(), off.rend(), heard.rbegin()));
  // The opening state led the first frame, after the greeting.
  const Bytes lit = Encoded({events[0]});
  EXPECT_NE(std::search(heard.begin(), heard.end(), lit.begin(), lit.end()), heard.end());
}

TEST_F(ComLoopRun, FrameStringsOfNetworksWithoutAPortDoNotGrow) {
  engine->Net().Entry(7).assign(1000, 0x55);  // nothing can ever send network 7's string
  Play({0});
  EXPECT_TRUE(engine->Net().Bytes(7).empty());
}

}  // namespace
