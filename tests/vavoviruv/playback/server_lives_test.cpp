// The servers' lives around a stop, at the engine: every network the run drove whose server is
// between lives when the stop lands gets its offs (the DMX universe its dark frame), whatever
// stage that server is in; a server that ended with the program, in order, is not taken for a
// crashed one; and each restart of a server during the run is logged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>

#include "data_model/channels.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"

namespace {

using namespace modPlayback;
using modPlayback::test::Datagram;
using modPlayback::test::EngineFixture;
using modPlayback::test::Ev;
using Argv = std::vector<std::string>;

constexpr int32_t kNet1 = 5506;
constexpr int32_t kDmx = 15005;
const Argv kNet1Server = {"VelkinSvrKestroLOR", "-adapter", "A1B2C3D4", "-network", "1",
                          "-baud", "115200"};
const Argv kDmxServer = {"VelkinDMXHack", "DMX00001"};

int32_t PortOf(const Argv& argv) {
  return argv[0] == kDmxServer[0] ? kDmx : kFirstNetworkPort + std::stoi(argv[4]);
}

// A notice that has announced readiness, or that ends without a word (a start that failed).
velkin::process::ReadyNotice Notice(bool ready) {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  if (ready) {
    EXPECT_EQ(write(ends[1], "ready\n", 6), 6);
  }
  close(ends[1]);
  return velkin::process::ReadyNotice(ends[0]);
}

// Network 1 (one unit) and DMX slot 1, both lit from the start, each behind its own server. A
// server started binds its port and announces itself, unless `fails` says its start ends at once.
class ServerLives : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    std::array<velkin::transport::AdapterAssignment, 32> nets{};
    nets[0] = {"A1B2C3D4", 0};
    nets[31] = {"DMX00001", 0};
    velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
    channels.SetDeviceType(channels.Add(1, 1, 1, "Arch", 1), DeviceType::kKestroPl16);
    host.state.Channels = &channels;
    host.state.OutputMode = kLightsOnly;
    host.state.PlayToSample = 88200 * 60;
    host.state.CPURelief = false;
    host.state.ComposedEvents = MakeComposedShow(
        {Ev{.Device = 1, .Start = 1, .End = 1, .Sample = -1}.Record(),
         Ev{.Device = 1, .Channel = 1, .Start = 1, .Network = 32, .Sample = -1}.Record()});
    launcher->live = [this](int32_t port) {
      if (live.count(port) > 0) return true;
      // A killed server's port stays held until the kernel has ended it.
      const auto h = held.find(port);
      return h != held.end() && std::chrono::steady_clock::now() < h->second;
    };
    // A stop signal has reached the program: the run's own starts are refused.
    launcher->launches = [this](const std::string&) { return !launcher->stopping; };
    launcher->give_notice = [this](velkin::process::ReadyNotice& notice) {
      const bool offs = !launcher->offs_started.empty() && launcher->latest == launcher->offs_started.back();
      if (offs) offs_from = transport->sent.size();
      const bool ok = !fails || !fails(launcher->latest);
      if (ok) live.insert(PortOf(launcher->latest));
      notice = Notice(ok);
    };
  }

  // Passes 100 ms apart; `at_pass` acts from the pump before each pass (from 1). The media
  // ends by itself after 100 passes. Each play starts with no server running, unless it is
  // the next sequence of the show played last (`next`), which finds its servers as that left
  // them.
  void Play(const std::function<void(int)>& at_pass, bool next = false) {
    if (!next) {
      live.clear();
      held.clear();
      launcher->started.clear();
      launcher->offs_started.clear();
      launcher->ended.clear();
      launcher->stopping = false;
      log.clear();
      offs_from = std::nullopt;
    }
    int pass = 0;
    host.on_pump = [&] {
      if (!host.media.running) return;
      clock->AdvanceNs(100'000'000);
      host.media.SetSample(1280 * ++pass);
      if (pass == 100) host.media.End();
      if (at_pass) at_pass(pass);
    };
    engine->PlaybackLoop(host, true);
  }

  // The server on `port` ends (killed, or stopped) before the pass; its port is still seen held
  // for `held` after.
  void Kill(int32_t port, std::chrono::milliseconds held = {}) {
    live.erase(port);
    this->held[port] = std::chrono::steady_clock::now() + held;
  }
  // Makes the watch look in the coming pass.
  void ToTheWatch() { clock->AdvanceNs(OutputSession::kWatchIntervalNs); }

  // What reached `port` once a server had been started for the offs.
  std::vector<Datagram> AfterOffsStart(int32_t port) const {
    std::vector<Datagram> out;
    if (!offs_from) return out;
    for (size_t i = *offs_from; i < transport->sent.size(); ++i) {
      if (transport->sent[i].port == port) out.push_back(transport->sent[i]);
    }
    return out;
  }
  // Whether those datagrams turn network 1's unit 1 off, or leave the universe dark.
  bool TookItsOffs(int32_t port) const { return PutsOut(port, AfterOffsStart(port)); }
  static bool PutsOut(int32_t port, const std::vector<Datagram>& sent) {
    for (const Datagram& d : sent) {
      if (port == kDmx) {
        if (d.bytes == std::vector<uint8_t>(513, 0)) return true;
        continue;
      }
      for (size_t at = 0; at + 28 <= d.bytes.size(); at += 28) {
        const auto r = UnitCommandRecord::ReadFrom(d.bytes.data() + at);
        if (r.Unit == 1 && r.Flags != UDP_CMD_SET_UNIT_TYPE && r.Value1 == 240) return true;
      }
    }
    return false;
  }
  bool Logged(const std::string& part) const {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  VelkinData3::Channels channels;
  std::set<int32_t> live;
  // Ports of killed servers, by when they are let go.
  std::map<int32_t, std::chrono::steady_clock::time_point> held;
  std::function<bool(const Argv&)> fails;  // unset: every start serves
  std::optional<size_t> offs_from;         // transport->sent's size at the offs start
};

// Killed, and the stop lands before the watch notices, after its restart was refused as the
// program stops, or while a restart that ended at once waits for its next try: either way a
// server is started for the offs, takes them, and is ended with the stop. In the COM engine the
// DMX server is the run's only one.
TEST_F(ServerLives, EveryNetworkBetweenLivesAtTheStopGetsItsOffs) {
  enum class When { kUnnoticed, kRestartRefused, kRestartFailed };
  struct Case {
    const char* name;
    int32_t port;
    When when;
    bool usb = true;
  };
  const Case cases[] = {
      {"network 1, before the watch notices", kNet1, When::kUnnoticed},
      {"network 1, its restart refused as the program stops", kNet1, When::kRestartRefused},
      {"network 1, its restart ended at once and waits", kNet1, When::kRestartFailed},
      {"the DMX server, before the watch notices", kDmx, When::kUnnoticed},
      {"the DMX server, its restart refused as the program stops", kDmx, When::kRestartRefused},
      {"the DMX server, its restart ended at once and waits", kDmx, When::kRestartFailed},
      {"the DMX server in the COM engine", kDmx, When::kUnnoticed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.state.UseD2XXEngine = c.usb;
    const Argv server = c.port == kDmx ? kDmxServer : kNet1Server;
    // Only the watch's restart fails, not the start for the offs.
    fails = [&](const Argv& argv) {
      return c.when == When::kRestartFailed && launcher->offs_started.empty() &&
             launcher->started.size() > 2 && argv == server;
    };
    Play([&](int pass) {
      if (pass == 5) {
        Kill(c.port);
        if (c.when == When::kRestartRefused) launcher->stopping = true;
        if (c.when == When::kUnnoticed) {
          launcher->stopping = true;
          engine->EndRun("SIGTERM");
          return;
        }
        ToTheWatch();
      }
      if (pass == 7) engine->EndRun("SIGTERM");
    });

    // The watch's restart, refused or ended at once, and nothing more of the run's own.
    EXPECT_EQ(launcher->started.size() - (c.usb ? 2 : 1), c.when == When::kUnnoticed ? 0u : 1u);
    EXPECT_EQ(launcher->offs_started, std::vector<Argv>{server});
    EXPECT_TRUE(TookItsOffs(c.port));
    EXPECT_EQ(launcher->ended, std::vector<int64_t>{1});  // none outlives the stop
    EXPECT_TRUE(Logged(std::string(c.port == kDmx ? "the DMX server" : "the server of network 1") +
                       " was not running at the stop; one was started for the offs"));
    // The other network's server lived on: it took the all-off as it left, and no more.
    EXPECT_TRUE(AfterOffsStart(c.port == kDmx ? kNet1 : kDmx).empty());
  }
}

// A server killed a few milliseconds before the stop still holds its port as the offs leave, and
// they go to a dead socket: it is taken to have them only once it is seen still serving a moment
// later, and gets a server started for them when it is not.
TEST_F(ServerLives, AServerKilledJustBeforeTheStopGetsItsOffsThoughItsPortIsStillHeld) {
  struct Case {
    const char* name;
    int32_t port;
    std::chrono::milliseconds held;
    bool signal;  // a service stop, rather than the Stop button
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"network 1, then the Stop button", kNet1, milliseconds(15), false},
      {"network 1, then a service stop", kNet1, milliseconds(60), true},
      {"the DMX server, then the Stop button", kDmx, milliseconds(60), false},
      {"the DMX server, then a service stop", kDmx, milliseconds(15), true},
  };
  host.state.UseD2XXEngine = true;
  fails = nullptr;
  launcher->last_end = [](const std::string&, const Argv&) { return ServerEnd::kOtherwise; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play([&](int pass) {
      if (pass != 5) return;
      Kill(c.port, c.held);
      launcher->stopping = c.signal;
      engine->EndRun(c.signal ? "SIGTERM" : "the Stop button");
    });

    EXPECT_EQ(launcher->offs_started, std::vector<Argv>{c.port == kDmx ? kDmxServer : kNet1Server});
    EXPECT_TRUE(TookItsOffs(c.port));
    EXPECT_EQ(launcher->ended, std::vector<int64_t>{1});
    EXPECT_TRUE(Logged("was not running at the stop"));
    // The other one lives on, and took the all-off as it left.
    EXPECT_TRUE(AfterOffsStart(c.port == kDmx ? kNet1 : kDmx).empty());
  }
  launcher->last_end = nullptr;
}

// The watch restarts a crashed server and it announces itself; a service stop lands before it
// has been sent the show's state, and it ends dark on its signal with nothing to put out, while
// the circuits its predecessor lit stay on. Only a server that was told the show counts as dark;
// the log says what the other was, not that it was not running.
TEST_F(ServerLives, ARestartedServerNotYetToldTheShowIsNotTakenForDark) {
  struct Case {
    const char* name;
    int stop_pass;  // the restart is started at pass 5 and announces itself at pass 6
    bool offs;
  };
  const Case cases[] = {
      {"the stop right after its announcement", 7, true},
      {"the stop once the show went to it", 10, false},
  };
  host.state.UseD2XXEngine = true;
  fails = nullptr;
  launcher->last_end = [](const std::string&, const Argv&) { return ServerEnd::kDark; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play([&](int pass) {
      if (pass == 5) {
        Kill(kNet1);
        ToTheWatch();
      }
      if (pass != c.stop_pass) return;
      // The service stop signals the program and the server at once.
      Kill(kNet1);
      launcher->stopping = true;
      engine->EndRun("SIGTERM");
    });

    ASSERT_EQ(launcher->started.size(), 3u);  // the watch's restart
    EXPECT_EQ(launcher->offs_started.size(), c.offs ? 1u : 0u);
    if (c.offs) {
      EXPECT_TRUE(TookItsOffs(kNet1));
      EXPECT_TRUE(Logged("the server of network 1 had just started again and had not been sent "
                         "the show; one was started for the offs"))
          << ::testing::PrintToString(log);
    }
    EXPECT_FALSE(Logged("was not running")) << ::testing::PrintToString(log);
  }
  launcher->last_end = nullptr;
}

// A restart the service stop's own signal ends before it announces itself is no failure of the
// server: the log does not say it could not start again, and the stop still sees to its offs.
TEST_F(ServerLives, ARestartEndedByTheServiceStopIsNoFailure) {
  host.state.UseD2XXEngine = true;
  fails = [&](const Argv& argv) {
    return argv == kNet1Server && launcher->offs_started.empty() && launcher->started.size() > 2;
  };
  Play([&](int pass) {
    if (pass == 5) {
      Kill(kNet1);
      ToTheWatch();
    }
    // The signal has reached the program (and ended the restart) before its next pass.
    if (pass == 6) launcher->stopping = true;
    if (pass == 7) engine->EndRun("SIGTERM");
  });

  ASSERT_EQ(launcher->started.size(), 3u);
  EXPECT_FALSE(Logged("could not start")) << ::testing::PrintToString(log);
  EXPECT_FALSE(Logged("not served")) << ::testing::PrintToString(log);
  EXPECT_EQ(launcher->offs_started, std::vector<Argv>{kNet1Server});
  EXPECT_TRUE(TookItsOffs(kNet1));
}

// A service stop signals the program and its servers at once: a server that knew the show and
// ended dark at its signal has put out what it drove, and is not taken for a crashed one. One
// that crashed, ended by a stop record (the stopper run on its own just before), or ended while
// the program was stopped otherwise, gets its offs; one still on its way out is waited for
// briefly.
TEST_F(ServerLives, AServerStoppedWithTheProgramIsNotTakenForACrashedOne) {
  struct Case {
    const char* name;
    int32_t port;
    bool signal;           // a stop signal reached the program
    bool watch_first;      // the watch saw it gone first (its restart refused)
    std::function<ServerEnd(int calls)> end;
    const char* why;       // the log's words for it as a server is started for its offs
  };
  const auto always = [](ServerEnd e) { return [e](int) { return e; }; };
  const char* kNotRunning = "was not running at the stop";
  const Case cases[] = {
      {"ended dark by the service stop", kNet1, true, false, always(ServerEnd::kDark), nullptr},
      {"the DMX server ended dark by it", kDmx, true, false, always(ServerEnd::kDark), nullptr},
      {"ended dark, seen first by the watch", kNet1, true, true, always(ServerEnd::kDark),
       nullptr},
      {"still ending as the stop looks", kNet1, true, false,
       [](int calls) { return calls < 3 ? ServerEnd::kRunning : ServerEnd::kDark; }, nullptr},
      // The stopper's stop record ends a server in order, lights left on, and the service stop
      // comes before the watch would start it again.
      {"ended by a stop record before the service stop", kNet1, true, false,
       always(ServerEnd::kInOrder), kNotRunning},
      {"the DMX server ended by a stop record before it", kDmx, true, false,
       always(ServerEnd::kInOrder), kNotRunning},
      {"crashed just before the service stop", kNet1, true, false,
       always(ServerEnd::kOtherwise), kNotRunning},
      {"crashed, seen first by the watch", kNet1, true, true, always(ServerEnd::kOtherwise),
       kNotRunning},
      {"started by another program", kNet1, true, false, always(ServerEnd::kUnknown),
       kNotRunning},
      {"its process stuck after its port went", kNet1, true, false, always(ServerEnd::kRunning),
       "had let go of its port and had not ended"},
      // Another program's stop record ends a server in order, with its lights left on.
      {"ended in order, the run stopped by its Stop button", kNet1, false, false,
       always(ServerEnd::kInOrder), kNotRunning},
  };
  host.state.UseD2XXEngine = true;
  fails = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Argv server = c.port == kDmx ? kDmxServer : kNet1Server;
    int calls = 0;
    launcher->last_end = [&](const std::string& program, const Argv& args) {
      Argv argv{program};
      argv.insert(argv.end(), args.begin(), args.end());
      EXPECT_EQ(argv, server);
      return c.end(++calls);
    };
    Play([&](int pass) {
      if (pass == 5) {
        Kill(c.port);
        launcher->stopping = c.signal;
        if (c.watch_first) {
          ToTheWatch();
          return;
        }
      }
      if (pass == (c.watch_first ? 6 : 5)) engine->EndRun(c.signal ? "SIGTERM" : "the Stop button");
    });

    // Nothing started again (a restart the watch tried was refused).
    EXPECT_EQ(launcher->started.size(), c.watch_first ? 3u : 2u);
    EXPECT_EQ(launcher->offs_started.size(), c.why ? 1u : 0u);
    EXPECT_EQ(Logged("one was started for the offs"), c.why != nullptr);
    if (c.why) {
      EXPECT_TRUE(TookItsOffs(c.port));
      EXPECT_TRUE(Logged(std::string(c.port == kDmx ? "the DMX server " : "the server of network 1 ") +
                         c.why + "; one was started for the offs"))
          << ::testing::PrintToString(log);
    }
  }
  launcher->last_end = nullptr;
}

// Network 1's server and the DMX server are killed just before a service stop; the servers the
// stop starts for their offs are ended too, by the stop's own signal, before they take them (or
// they take them). Each one that ended first is named for what it was, and each network whose
// offs no server took is named as maybe left lit; a stop whose offs all went out, or whose
// servers all ended dark with it, says nothing of the kind.
TEST_F(ServerLives, AStopWhoseOffsReachNoServerSaysWhichNetworksMayBeLeftLit) {
  struct Case {
    const char* name;
    ServerEnd killed;     // how the servers the run started ended
    bool offs_served;     // the servers started for the offs serve
    ServerEnd offs_end;   // how those ended, as the launcher tells
  };
  const Case cases[] = {
      {"offs servers ended dark by the stop's signal", ServerEnd::kOtherwise, false,
       ServerEnd::kDark},
      {"offs servers ended, not yet reaped", ServerEnd::kOtherwise, false, ServerEnd::kRunning},
      {"offs servers that take the offs", ServerEnd::kOtherwise, true, ServerEnd::kRunning},
      {"servers that ended dark with the stop", ServerEnd::kDark, true, ServerEnd::kRunning},
  };
  host.state.UseD2XXEngine = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fails = [&](const Argv&) { return !c.offs_served && !launcher->offs_started.empty(); };
    launcher->last_end = [&](const std::string& program, const Argv& args) {
      Argv argv{program};
      argv.insert(argv.end(), args.begin(), args.end());
      const bool offs = std::count(launcher->offs_started.begin(), launcher->offs_started.end(),
                                   argv) > 0;
      return offs ? c.offs_end : c.killed;
    };
    Play([&](int pass) {
      if (pass != 5) return;
      Kill(kNet1);
      Kill(kDmx);
      launcher->stopping = true;
      engine->EndRun("SIGTERM");
    });

    const bool offs = c.killed != ServerEnd::kDark;
    const bool lost = offs && !c.offs_served;
    EXPECT_EQ(launcher->offs_started.size(), !offs ? 0u : lost ? 4u : 2u);
    for (const std::string name : {"the server of network 1", "the DMX server"}) {
      EXPECT_EQ(Logged(name + " was not running at the stop; one was started for the offs"), offs)
          << ::testing::PrintToString(log);
      EXPECT_EQ(Logged(name + " started for the offs ended before it was seen to take them; "
                              "another was started for the offs"),
                lost);
      const auto last = std::count(
          log.begin(), log.end(),
          "Playback: " + name + " started for the offs ended before it was seen to take them");
      EXPECT_EQ(last, lost ? 1 : 0);
    }
    EXPECT_EQ(Logged("Playback: network 1's offs did not reach its adapter: its lights may be left "
                     "lit"),
              lost);
    EXPECT_EQ(Logged("Playback: the DMX universe's dark frame did not reach its adapter: its "
                     "lights may be left lit"),
              lost);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                              return l.find("may be left lit") != std::string::npos;
                            }),
              lost ? 2 : 0);
    EXPECT_FALSE(Logged("had let go of its port")) << ::testing::PrintToString(log);
  }
  launcher->last_end = nullptr;
  fails = nullptr;
}

// A stop between two sequences of a show, while the next one's media converts: a server that
// ended since the last sequence lit its network is put out as at a run's stop. One that ended
// dark with the program (the service stop signals it too) has put out what it lit itself.
TEST_F(ServerLives, AStopBetweenSequencesPutsOutWhatAnEndedServerLeftLit) {
  struct Case {
    const char* name;
    int32_t port;
    bool signal;  // a stop signal reached the program
    ServerEnd end;
    bool offs;  // a server is started for its offs
  };
  const Case cases[] = {
      {"network 1's server killed, then SIGTERM", kNet1, true, ServerEnd::kOtherwise, true},
      {"the DMX server killed, then SIGHUP", kDmx, true, ServerEnd::kOtherwise, true},
      {"network 1's server killed, then the Stop button", kNet1, false, ServerEnd::kOtherwise,
       true},
      {"network 1's server started by another program", kNet1, true, ServerEnd::kUnknown, true},
      {"network 1's server ended by the service stop", kNet1, true, ServerEnd::kDark, false},
      {"the DMX server ended by the service stop", kDmx, true, ServerEnd::kDark, false},
      {"network 1's server ended by the stopper's record", kNet1, true, ServerEnd::kInOrder, true},
  };
  host.state.UseD2XXEngine = true;
  fails = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->BeginShow();
    Play(nullptr);  // to its end, lit
    ASSERT_EQ(live, (std::set<int32_t>{kNet1, kDmx}));
    Kill(c.port);
    launcher->stopping = c.signal;
    launcher->last_end = [&](const std::string&, const Argv&) { return c.end; };
    const size_t mark = transport->sent.size();
    ASSERT_TRUE(engine->TurnOffLastRun(host));

    EXPECT_EQ(launcher->offs_started.size(), c.offs ? 1u : 0u);
    EXPECT_EQ(Logged("was not running at the stop"), c.offs);
    if (c.offs) {
      EXPECT_TRUE(TookItsOffs(c.port));
      EXPECT_EQ(launcher->ended, std::vector<int64_t>{1});  // none outlives the stop
    }
    // The server that lived on took its offs as they left.
    const int32_t other = c.port == kDmx ? kNet1 : kDmx;
    std::vector<Datagram> to_other;
    for (size_t i = mark; i < transport->sent.size(); ++i) {
      if (transport->sent[i].port == other) to_other.push_back(transport->sent[i]);
    }
    EXPECT_TRUE(PutsOut(other, to_other));
    engine->EndShow();
  }
  launcher->last_end = nullptr;
}

// A show's sequence ends with network 1's unit 1 and the DMX slot lit. In the gap before the
// next one, network 1's server is killed, and the next one's set-up starts another; that one
// lights unit 1 only later. A service stop early in it signals every server at once: the new
// one ends dark having been sent nothing lit, and what the first sequence left lit needs a
// server for its offs. The process that lit it, still running at the stop, puts it out itself.
TEST_F(ServerLives, ADarkEndCoversOnlyWhatThatServerProcessWasSent) {
  struct Case {
    const char* name;
    bool killed_in_gap;
    const char* line;  // of the server started for the offs; none started when empty
  };
  const Case cases[] = {
      {"network 1's server killed between the sequences", true,
       "the server of network 1 had been started again since the show's sequences lit its "
       "network, and had not been sent what they left lit; one was started for the offs"},
      {"one process through both", false, ""},
  };
  host.state.UseD2XXEngine = true;
  fails = nullptr;
  const auto first = host.state.ComposedEvents;
  const auto later = MakeComposedShow(
      {Ev{.Device = 1, .Start = 1, .End = 1, .Sample = 1280 * 50}.Record(),
       Ev{.Device = 1, .Channel = 1, .Start = 1, .Network = 32, .Sample = -1}.Record()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->BeginShow();
    host.state.ComposedEvents = first;
    Play(nullptr);  // to its end, lit
    ASSERT_EQ(live, (std::set<int32_t>{kNet1, kDmx}));
    if (c.killed_in_gap) Kill(kNet1);
    launcher->last_end = [](const std::string&, const Argv&) { return ServerEnd::kDark; };
    host.state.ComposedEvents = later;
    Play(
        [&](int pass) {
          if (pass != 3) return;
          Kill(kNet1);
          Kill(kDmx);
          launcher->stopping = true;
          engine->EndRun("SIGTERM");
        },
        true);

    EXPECT_EQ(launcher->started.size(), c.killed_in_gap ? 3u : 2u);
    const bool offs = *c.line != '\0';
    EXPECT_EQ(launcher->offs_started, offs ? std::vector<Argv>{kNet1Server} : std::vector<Argv>{});
    if (offs) {
      EXPECT_TRUE(TookItsOffs(kNet1));
      EXPECT_EQ(launcher->ended, std::vector<int64_t>{1});
      EXPECT_TRUE(Logged(c.line)) << ::testing::PrintToString(log);
    }
    EXPECT_FALSE(Logged("was not running at the stop")) << ::testing::PrintToString(log);
    engine->EndShow();
    host.state.ComposedEvents = first;
    launcher->last_end = nullptr;
  }
}

// A server that served the show's earlier sequences and still runs at a service stop knows what
// it was sent: when it ends dark with the stop, nothing is started for its network and the log
// says nothing of it. Whether the sequence playing drives that network or not, and also when the
// stop lands as the sequence reaches its end.
TEST_F(ServerLives, AServerThatServedEarlierSequencesPutsOutWhatItWasSent) {
  struct Case {
    const char* name;
    bool earlier;          // a sequence of the show played to its end, lit, before
    bool network_1_later;  // the sequence playing at the stop drives network 1 too
    bool at_its_end;       // the stop lands as that sequence's media reaches its end
  };
  const Case cases[] = {
      {"the next sequence drives only the DMX universe", true, false, false},
      {"the next sequence drives network 1 too", true, true, false},
      {"the stop in the next sequence's last moments", true, true, true},
      {"the stop in the first sequence's last moments", false, true, true},
  };
  host.state.UseD2XXEngine = true;
  fails = nullptr;
  const auto first = host.state.ComposedEvents;
  const auto dmx_only = MakeComposedShow(
      {Ev{.Device = 1, .Channel = 1, .Start = 1, .Network = 32, .Sample = -1}.Record()});
  VelkinData3::Channels none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->BeginShow();
    if (c.earlier) {
      Play(nullptr);  // the first sequence, to its end, lit
      ASSERT_EQ(live, (std::set<int32_t>{kNet1, kDmx}));
    }
    launcher->last_end = [](const std::string&, const Argv&) { return ServerEnd::kDark; };
    if (!c.network_1_later) {
      host.state.ComposedEvents = dmx_only;
      host.state.Channels = &none;
    }
    // The service stop as the scheduler takes it: the run ends, then what the show left lit goes.
    const auto service_stop = [&] {
      Kill(kNet1);
      Kill(kDmx);
      launcher->stopping = true;
      engine->EndRun("SIGTERM");
      engine->TurnOffLastRun(host);
    };
    Play(
        [&](int pass) {
          if (c.at_its_end && pass == 100) service_stop();
          if (!c.at_its_end && pass == 10) service_stop();
        },
        c.earlier);

    EXPECT_EQ(launcher->started.size(), 2u);
    EXPECT_EQ(launcher->offs_started, std::vector<Argv>{});
    EXPECT_FALSE(Logged("one was started for the offs")) << ::testing::PrintToString(log);
    engine->EndShow();
    host.state.ComposedEvents = first;
    host.state.Channels = &channels;
    launcher->last_end = nullptr;
  }
}

// Each restart of a server during the run is logged, however often it crashes; one whose
// restarts keep failing still gives up with its one line.
TEST_F(ServerLives, EachRestartOfAServerIsLogged) {
  host.state.UseD2XXEngine = true;
  struct Case {
    const char* name;
    bool restarts_fail;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"five crashes, each started again", false,
       std::vector<std::string>(5, "the server of network 1 stopped during the show; started again")},
      {"restarts that end at once", true,
       {"Network 1 is not served: its server ended at once (the server of network 1 stopped "
        "during the show and could not start again)",
        "the server of network 1 ended at once 4 times in a row; tried again about once a "
        "minute, and at each sequence's start, without a line for each try"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fails = [&](const Argv& argv) {
      return c.restarts_fail && argv == kNet1Server && launcher->started.size() > 2;
    };
    Play([&](int pass) {
      // A crash every second, each noticed at the next watch; the failing restarts are tried
      // again as their waits run out (20 s apart passes: 5, 10, 20 s).
      if (c.restarts_fail) {
        clock->AdvanceNs(500'000'000);
        if (pass == 5) Kill(kNet1);
        return;
      }
      if (pass % 10 == 0 && pass <= 50) Kill(kNet1);
    });
    std::vector<std::string> lines;
    for (const std::string& l : log) {
      if (l.find("network 1") != std::string::npos || l.find("Network 1") != std::string::npos) {
        lines.push_back(l.substr(l.find(": ") + 2));
      }
    }
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
