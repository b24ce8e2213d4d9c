// The servers under a playing run, with the real servers on virtual adapters: a stopper this
// program starts mid-show puts every circuit off first and ends the run's output; a server
// started again serves the adapter assigned now, hears its set-up before any frame, and a
// restart that loses the adapter is served through by the server that won it; a server whose
// starter stopped listening before it announced itself serves on.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "platform/process/process.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/forwarding_launcher.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "vavoviruv/playback/lights_state.h"
#include "vavoviruv/transport_forms/adapter_networks.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using velkin::ftdi::RecordEntry;
using velkin::test::WaitFor;
using Rows = std::vector<VelkinData3::EventRecord>;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kShowSeconds = 7;
constexpr int32_t kNet1 = kFirstNetworkPort + 1;

std::vector<Bytes> DmxFrames(const std::vector<RecordEntry>& record, int64_t from_ns) {
  std::vector<Bytes> frames;
  for (const RecordEntry& e : record) {
    if (e.call == "Write" && e.monotonic_ns >= from_ns && e.bytes.size() == 513) {
      frames.push_back(e.bytes);
    }
  }
  return frames;
}

// Entries from the first `call` after `from_ns`.
std::vector<RecordEntry> From(const std::vector<RecordEntry>& record, const char* call,
                              int64_t from_ns) {
  const auto at = std::find_if(record.begin(), record.end(), [&](const RecordEntry& e) {
    return e.call == call && e.monotonic_ns > from_ns;
  });
  return {at, record.end()};
}

size_t Count(const std::vector<RecordEntry>& record, const char* call, int64_t from_ns) {
  return static_cast<size_t>(std::count_if(record.begin(), record.end(), [&](const RecordEntry& e) {
    return e.call == call && e.monotonic_ns > from_ns;
  }));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scheduler's host, with what the user does from its pump at a media position.
class PumpingHost : public ShowRunnerHost {
 public:
  using ShowRunnerHost::ShowRunnerHost;
  void DoEvents() override {
    if (first_pump_ns == 0) first_pump_ns = NowNs();
    ShowRunnerHost::DoEvents();
    // Only once the media plays: the set-up's waits pump before it is wound to the start.
    if (at_seconds > 0 && Media().GetState(0) == kMediaRunning &&
        Media().CurrentPosition() >= at_seconds) {
      at_seconds = 0;
      acted_at_ns = NowNs();
      if (action) action();
    }
  }
  void SetSubStatus(std::string_view text) override {
    sub_status = std::string(text);
    sub_statuses.push_back(sub_status);
  }
  std::optional<std::string> SubStatus() const override {
    return sub_statuses.empty() ? std::string() : sub_statuses.back();
  }
  // Set-up done: the first pump of a run (waiting for its media).
  void MarkRun() { first_pump_ns = 0; }
  double at_seconds = 0;
  int64_t first_pump_ns = 0;
  std::vector<std::string> sub_statuses;
  std::function<void()> action;
  int64_t acted_at_ns = 0;
  std::string sub_status;
};

// The installed programs, with every server start noted and a hook before each.
class WatchedLauncher : public test::ForwardingLauncher {
 public:
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override {
    {
      const std::lock_guard lock(mutex);
      std::vector<std::string> argv{program};
      argv.insert(argv.end(), args.begin(), args.end());
      started.push_back({NowNs(), argv});
    }
    if (before_start) before_start(program, args);
    return real.StartServer(program, args, notice);
  }

  struct Start {
    int64_t at;
    std::vector<std::string> argv;
  };
  size_t StartsOf(const std::string& program) {
    const std::lock_guard lock(mutex);
    return static_cast<size_t>(std::count_if(started.begin(), started.end(), [&](const Start& s) {
      return s.argv[0] == program;
    }));
  }
  std::function<void(const std::string&, const std::vector<std::string>&)> before_start;
  std::mutex mutex;
  std::vector<Start> started;
};

// The loopback sockets, with every datagram noted.
class WatchedTransport : public OutputTransport {
 public:
  struct Sent {
    int64_t at;
    int32_t port;
    Bytes bytes;
  };
  std::unique_ptr<DatagramSocket> Open(int32_t port) override {
    return std::make_unique<Socket>(*this, port, real.Open(port));
  }
  LoopbackTransport real;
  std::vector<Sent> sent;

 private:
  class Socket : public DatagramSocket {
   public:
    Socket(WatchedTransport& owner, int32_t port, std::unique_ptr<DatagramSocket> real)
        : owner_(owner), port_(port), real_(std::move(real)) {}
    bool Send(std::span<const uint8_t> datagram) override {
      owner_.sent.push_back({NowNs(), port_, Bytes(datagram.begin(), datagram.end())});
      return real_->Send(datagram);
    }

   private:
    WatchedTransport& owner_;
    int32_t port_;
    std::unique_ptr<DatagramSocket> real_;
  };
};

class ServerWatchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = std::make_unique<velkin::test::OwnedServers>();
    if (!servers_->Free()) GTEST_SKIP() << servers_->Why();
    const fs::path home = velkin::app::ProgramFolder();
    adapter_dir_ = velkin::test::FreshDir("adapters");
    const auto adapters =
        DeclareAdapters(adapter_dir_, {{"lor1", "VKLOR001", 1}, {"dmx", "VKDMX001", 32}});
    lor1_ = adapters[0];
    dmx_ = adapters[1];
    // A second serial adapter, assigned to nothing yet.
    lor2_ = velkin::ftdi::VirtualBackend::Declare(adapter_dir_, "lor2", "VKLOR002",
                                                  "Kestro USB-485");
    lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001", "VKLOR002"});
    const fs::path tone = home / "tone.wav";
    velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(kShowSeconds));

    player_ = std::make_unique<velkin::media::MediaPlayer>(
        std::make_unique<velkin::media::NullAudioOutput>());
    player_->RenderFile(tone);
    media_ = std::make_unique<MediaPlayerClock>(*player_);
    host_ = std::make_unique<PumpingHost>(*media_);
    PlaybackServices services;
    services.log = [&](const std::string& line) { log_.push_back(line); };
    services.launcher = launcher_;
    services.transport = transport_;
    engine_ = std::make_unique<PlaybackEngine>(services);
    engine_->Ports().SetControls(&host_->controls);
    host_->state.OutputMode = kLightsOnly;
    host_->state.UseD2XXEngine = true;
    UseShow(kShowSeconds, false);
  }

  void TearDown() override { servers_.reset(); }

  // The lit show (or the busy one) over the whole song.
  void UseShow(int seconds, bool busy) {
    show_ = std::make_unique<VelkinData3::File>();
    if (busy) {
      BuildShow(*show_, seconds);
    } else {
      BuildLitShow(*show_, seconds);
    }
    composed_ = Composed(*show_);
    channels_ = ReadChannelSetups(*show_->Channels());
    host_->state.ComposedEvents = modPlayback::MakeComposedShow(composed_);
    host_->state.Channels = show_->Channels().get();
    host_->state.PlayToSample = seconds * kSamplesPerSecond;
  }

  size_t LogLines(const std::string& text) const {
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  std::unique_ptr<velkin::test::OwnedServers> servers_;
  fs::path adapter_dir_, lor1_, lor2_, dmx_;
  std::unique_ptr<VelkinData3::File> show_;
  Rows composed_;
  std::vector<ChannelSetup> channels_;
  std::unique_ptr<velkin::media::MediaPlayer> player_;
  std::unique_ptr<MediaPlayerClock> media_;
  std::unique_ptr<PumpingHost> host_;
  std::shared_ptr<WatchedLauncher> launcher_ = std::make_shared<WatchedLauncher>();
  std::shared_ptr<WatchedTransport> transport_ = std::make_shared<WatchedTransport>();
  std::unique_ptr<PlaybackEngine> engine_;
  std::vector<std::string> log_;
};

// The window's own menus start the stopper through a launcher of their own, mid-show: every
// circuit the run drove goes off and the universe dark while the servers still listen, the run
// sends nothing more and starts nothing again, the window says so, and the next run starts the
// servers again.
TEST_F(ServerWatchEndToEnd, AStopperFromThisProgramsMenuPutsTheLightsOffFirst) {
  struct Case {
    const char* item;
    std::vector<std::string> args;
    bool switches_engine;
  };
  const Case cases[] = {
      {"Kill Communications Servers", {}, false},
      {"Use VCP COM Engine", {"-silent"}, true},
  };
  const PerUnit off = ExpectedPackets(1, channels_, Rows{Off(1, 0x000F), Off(5, 1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    log_.clear();
    host_->sub_status.clear();
    host_->state.UseD2XXEngine = true;
    InstalledProgramLauncher menu;
    host_->at_seconds = 2.5;
    host_->action = [&] {
      ASSERT_TRUE(menu.StartStopper(c.args));
      if (c.switches_engine) host_->state.UseD2XXEngine = false;
    };
    const int64_t started = NowNs();
    engine_->PlaybackLoop(*host_, true);
    const int64_t acted = host_->acted_at_ns;
    ASSERT_GT(acted, started);
    ASSERT_TRUE(WaitFor([&] { return AdapterClosed(lor1_) && AdapterClosed(dmx_); }, seconds{15}));

    const auto lor = RecordOf(lor1_);
    EXPECT_EQ(Count(lor, "Open", acted), 0u) << "started again by the run";
    const PerUnit after = ActualPackets(lor, acted);
    EXPECT_EQ(after.size(), 2u);
    for (const int unit : {1, 5}) {
      SCOPED_TRACE("unit " + std::to_string(unit));
      EXPECT_EQ(BodiesOf(after, unit), BodiesOf(off, unit));
    }
    const auto frames = DmxFrames(RecordOf(dmx_), started);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Bytes& f) { return f[1] != 0; }));
    EXPECT_EQ(frames.back(), Bytes(513, 0));
    EXPECT_EQ(Count(RecordOf(dmx_), "Open", acted), 0u);
    EXPECT_EQ(host_->sub_status, kOutputStoppedStatus);
    EXPECT_EQ(LogLines("stopped during the show"), 0u) << log_.front();
    if (c.switches_engine) continue;

    // The next sequence of the schedule starts the servers again.
    host_->at_seconds = 0;
    const int64_t next = NowNs();
    engine_->PlaybackLoop(*host_, true);
    EXPECT_EQ(Count(RecordOf(lor1_), "Open", next), 1u);
    EXPECT_EQ(Count(RecordOf(dmx_), "Open", next), 1u);
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor([&] { return AdapterClosed(lor1_) && AdapterClosed(dmx_); }, seconds{15}));
  }
}

// Adapter Networks' Done mid-show, network 1 moved to the second adapter: the run's lights go off
// before the dialog's stopper, the dialog's server opens the new adapter, and the run starts
// nothing on the old one.
TEST_F(ServerWatchEndToEnd, TheAdapterDialogsDoneMidShowEndsTheRunsWatch) {
  host_->at_seconds = 2.5;
  host_->action = [&] {
    vavoviruv::AdapterAssignments nets{};
    nets[0] = {"VKLOR002", 0};
    nets[31] = {"VKDMX001", 0};
    vavoviruv::InstalledNetworkProcesses processes(nullptr);
    const auto failed = vavoviruv::ApplyAdapterChoices(
        velkin::transport::AdapterAssignmentFile::DefaultPath(), nets, processes);
    EXPECT_TRUE(failed.empty());
  };
  engine_->PlaybackLoop(*host_, true);
  const int64_t acted = host_->acted_at_ns;
  ASSERT_GT(acted, 0);
  std::this_thread::sleep_for(milliseconds(300));

  const auto lor1 = RecordOf(lor1_);
  EXPECT_EQ(Count(lor1, "Open", acted), 0u);
  const PerUnit off = ExpectedPackets(1, channels_, Rows{Off(1, 0x000F), Off(5, 1)});
  const PerUnit after = ActualPackets(lor1, acted);
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    EXPECT_EQ(BodiesOf(after, unit), BodiesOf(off, unit));
  }
  EXPECT_EQ(Count(RecordOf(lor2_), "Open", acted), 1u) << "the dialog's own server";
  EXPECT_EQ(launcher_->StartsOf(kLorServerProgram), 1u) << "only the run's first start";
  EXPECT_EQ(host_->sub_status, kOutputStoppedStatus);
}

// Network 1's assignment changes mid-show, then a stopper from elsewhere ends the servers: the
// run's restart serves the adapter assigned now, or none when the network has none any more.
TEST_F(ServerWatchEndToEnd, ARestartServesTheAdapterAssignedNow) {
  struct Case {
    const char* name;
    const char* serial;  // network 1's adapter now; "" none
  };
  const Case cases[] = {{"moved to the second adapter", "VKLOR002"}, {"unassigned", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    AssignNetworks({{"lor1", "VKLOR001", 1}, {"dmx", "VKDMX001", 32}});
    host_->at_seconds = 1.0;
    host_->action = [&] {
      if (*c.serial) {
        AssignNetworks({{"lor", c.serial, 1, 57600}, {"dmx", "VKDMX001", 32}});
      } else {
        AssignNetworks({{"dmx", "VKDMX001", 32}});
      }
    };
    std::thread elsewhere([&] {
      WaitFor([&] { return host_->acted_at_ns > 0; }, seconds{60});
      velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"});
    });
    const int64_t started = NowNs();
    engine_->PlaybackLoop(*host_, true);
    elsewhere.join();
    host_->acted_at_ns = 0;
    std::this_thread::sleep_for(milliseconds(300));

    EXPECT_EQ(Count(RecordOf(lor1_), "Open", started), 1u) << "only the run's first start";
    EXPECT_EQ(Count(RecordOf(dmx_), "Open", started), 2u) << "the DMX server started again";
    std::vector<std::vector<std::string>> lor_starts;
    for (const auto& s : launcher_->started) {
      if (s.argv[0] == kLorServerProgram) lor_starts.push_back(s.argv);
    }
    if (*c.serial) {
      ASSERT_EQ(Count(RecordOf(lor2_), "Open", started), 1u);
      ASSERT_EQ(lor_starts.size(), 2u);
      EXPECT_EQ(lor_starts[1], (std::vector<std::string>{kLorServerProgram, "-adapter", "VKLOR002",
                                                         "-network", "1", "-baud", "57600"}));
      // The new adapter carries the show's close.
      EXPECT_FALSE(ActualPackets(RecordOf(lor2_), started).empty());
    } else {
      EXPECT_EQ(Count(RecordOf(lor2_), "Open", started), 0u);
      EXPECT_EQ(lor_starts.size(), 1u);
      EXPECT_EQ(LogLines("the server of network 1 is not started again"), 1u);
    }
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
          return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kDmxPort);
        },
        seconds{15}));
    launcher_->started.clear();
  }
}

// A network whose adapter the server cannot have, or a DMX universe whose adapter is missing, is
// said not served with its true cause: in the log once, in the window's status line, and (for a
// serial network) in the server's stop line of the adapter log.
TEST_F(ServerWatchEndToEnd, EachCauseOfANetworkNotServedIsNamedTruly) {
  using velkin::ftdi::VirtualAdapterOptions;
  using velkin::ftdi::VirtualBackend;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* status;       // the line the log and the window say
    const char* adapter_log;  // the server's stop line; "" for the DMX server, which keeps none
  };
  const Case cases[] = {
      {"a device this user may not read",
       [&] {
         VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485",
                                 VirtualAdapterOptions{.unreadable = true});
       },
       "Network 1 is not served: adapter VKLOR001 was not seen: an FTDI device (virtual adapter"
       " lor1) was found but cannot be opened: permissions?",
       "stopped (adapter not seen; an FTDI device found cannot be opened: permissions?)"},
      {"an adapter of another kind",
       [&] { VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "FT232R USB UART"); },
       "Network 1 is not served: adapter VKLOR001 is not an adapter of an accepted kind"
       " ('FT232R USB UART')",
       "stopped (adapter not of an accepted kind)"},
      {"an adapter in use",
       [&] {
         VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485",
                                 VirtualAdapterOptions{.busy = true});
       },
       "Network 1 is not served: adapter VKLOR001 is in use by another program",
       "stopped (adapter in use)"},
      {"no adapter at all", [&] { fs::remove(lor1_); },
       "Network 1 is not served: adapter VKLOR001 is not plugged in",
       "stopped (adapter unplugged)"},
      {"a DMX universe without its adapter", [&] { fs::remove(dmx_); },
       "The DMX universe is not served: adapter VKDMX001 is not plugged in", ""},
  };
  const fs::path adapter_log = velkin::app::ProgramFolder() / "adapters_log.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    fs::remove(adapter_log);
    VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485");
    VirtualBackend::Declare(adapter_dir_, "dmx", "VKDMX001", "DMX USB PRO");
    c.arrange();
    host_->sub_statuses = {"Playing"};
    // The cause is known once the set-up has heard the servers: two seconds of show are enough.
    host_->at_seconds = 2;
    host_->action = [&] { player_->Stop(); };
    engine_->BeginShow();
    host_->MarkRun();
    engine_->PlaybackLoop(*host_, true);
    engine_->EndShow();

    EXPECT_EQ(LogLines(c.status), 1u);
    EXPECT_EQ(host_->sub_statuses.back(), c.status);
    const std::string adapter_text = ReadFile(adapter_log);
    if (*c.adapter_log) {
      EXPECT_NE(adapter_text.find(c.adapter_log), std::string::npos) << adapter_text;
    }
    if (std::string(c.adapter_log) != "stopped (adapter unplugged)") {
      EXPECT_EQ(adapter_text.find("stopped (adapter unplugged)"), std::string::npos)
          << adapter_text;
    }
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kDmxPort); },
        seconds{15}));
  }
}

// A busy show; a stopper from elsewhere ends the servers. The run's fresh network server hears
// its unit set-up first: no frame of the show reaches its port between its start and its set-up.
TEST_F(ServerWatchEndToEnd, ARestartedServerHearsItsSetUpBeforeAnyFrame) {
  UseShow(kShowSeconds, true);
  host_->at_seconds = 1.5;
  host_->action = [] {
    std::thread([] { velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}); })
        .detach();
  };
  engine_->PlaybackLoop(*host_, true);
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_EQ(launcher_->StartsOf(kLorServerProgram), 2u) << "started, then started again";
  int64_t restarted = 0;
  for (const auto& s : launcher_->started) {
    if (s.argv[0] == kLorServerProgram) restarted = s.at;
  }
  // The restart's first notice on network 1 is its set-up, whole.
  const auto first = std::find_if(transport_->sent.begin(), transport_->sent.end(),
                                  [&](const WatchedTransport::Sent& s) {
                                    return s.port == kNet1 && s.at >= restarted;
                                  });
  ASSERT_NE(first, transport_->sent.end());
  ASSERT_GE(first->bytes.size(), 28u);
  for (size_t at = 0; at + 28 <= first->bytes.size(); at += 28) {
    const auto flags = UnitCommandRecord::ReadFrom(first->bytes.data() + at).Flags;
    EXPECT_TRUE(flags == UDP_CMD_SET_UNIT_TYPE || flags == UDP_CMD_SET_RGB_MAP) << at;
  }
  // And the show went on to it afterwards.
  EXPECT_GT(std::count_if(first, transport_->sent.end(),
                          [](const WatchedTransport::Sent& s) { return s.port == kNet1; }),
            3);
}

// Two programs play through one server and both start it again; the other one wins the adapter.
// This run's restart ends at once, and the server that won serves it through: no more starts,
// and the show, with where it stands first, reaches the adapter through that server.
TEST_F(ServerWatchEndToEnd, ARestartThatLosesTheAdapterIsServedThroughByTheWinner) {
  constexpr int kLong = 10;
  UseShow(kLong, false);
  const fs::path tone = velkin::app::ProgramFolder() / "long tone.wav";
  velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(kLong));
  player_->RenderFile(tone);

  InstalledProgramLauncher other;
  velkin::process::ReadyNotice other_notice;
  int restarts = 0;
  launcher_->before_start = [&](const std::string& program, const std::vector<std::string>& args) {
    if (program != kLorServerProgram || ++restarts != 2) return;
    // The other program's restart comes first and takes the adapter and the port.
    ASSERT_TRUE(other.StartServer(program, args, other_notice));
    ASSERT_TRUE(WaitFor([&] { return other.ServerLive(kNet1); }, seconds{30}));
  };
  host_->at_seconds = 1.5;
  host_->action = [] {
    std::thread([] { velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}); })
        .detach();
  };
  const int64_t started = NowNs();
  engine_->PlaybackLoop(*host_, true);
  std::this_thread::sleep_for(milliseconds(300));

  EXPECT_EQ(launcher_->StartsOf(kLorServerProgram), 2u) << "no start after the lost one";
  // Only the DMX server was started again; network 1 is served through the winner, never said
  // started again nor not served.
  EXPECT_EQ(LogLines("stopped during the show; started again"), 1u);
  EXPECT_EQ(LogLines("network 1 stopped during the show; another server serves its port"), 1u);
  EXPECT_EQ(LogLines("not served"), 0u);
  EXPECT_EQ(LogLines("not tried again"), 0u);
  // The winner opened the adapter after the stop and carried the state, then the close.
  const auto lor = RecordOf(lor1_);
  const auto closed = From(lor, "Close", started);
  ASSERT_FALSE(closed.empty());
  const PerUnit after = ActualPackets(closed, started);
  const int32_t close = (kLong * 10 - 4) * kSamplesPerSecond / 10;
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    EXPECT_EQ(BodiesOf(after, unit),
              StateThenCloseBodies(channels_, composed_, 3 * kSamplesPerSecond, close, unit));
  }
}

// A show of three sequences whose network 1 cannot be served: its adapter unplugged mid-show
// (and its server ended), or held from the start by another program's server on network 2. The
// real server's adapter log tells the two apart; the run says once in the log, and in the window
// at each sequence, that network 1 is not served and why, never that it was started again; the
// later sequences do not start the server at their set-up; an adapter plugged in again is
// served again.
TEST_F(ServerWatchEndToEnd, ANetworkThatCannotBeServedIsSaidSoWithItsReason) {
  struct Case {
    const char* name;
    bool unplug;  // else held by another program's server
    const char* why;
    const char* adapter_log;  // the server's stop line
  };
  const Case cases[] = {
      {"unplugged mid-show", true, "adapter VKLOR001 is not plugged in",
       "stopped (adapter unplugged)"},
      {"held by another program", false, "adapter VKLOR001 is in use by another program",
       "stopped (adapter in use)"},
  };
  const fs::path adapter_log = velkin::app::ProgramFolder() / "adapters_log.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    launcher_->started.clear();
    host_->sub_statuses.clear();
    fs::remove(adapter_log);
    InstalledProgramLauncher other;
    velkin::process::ReadyNotice other_notice;
    if (!c.unplug) {
      ASSERT_TRUE(other.StartServer(kLorServerProgram,
                                    {"-adapter", "VKLOR001", "-network", "2"}, other_notice));
      ASSERT_TRUE(WaitFor([&] { return other.ServerLive(kNet1 + 1); }, seconds{30}));
    }
    const int64_t started = NowNs();
    engine_->BeginShow();
    std::vector<size_t> setup_starts;
    std::vector<std::string> shown;  // the window's sub-status lines over the show
    for (int sequence = 1; sequence <= 3; ++sequence) {
      SCOPED_TRACE("sequence " + std::to_string(sequence));
      host_->sub_statuses = {"Playing"};
      host_->at_seconds = 0;
      if (c.unplug && sequence == 1) {
        host_->at_seconds = 1.5;
        host_->action = [&] {
          fs::remove(lor1_);
          std::thread([] { velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}); })
              .detach();
        };
      } else if (c.unplug && sequence == 2) {
        host_->at_seconds = 1.0;
        host_->action = [&] {
          velkin::ftdi::VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485");
        };
      }
      const int64_t run_start = NowNs();
      host_->MarkRun();
      engine_->PlaybackLoop(*host_, true);
      size_t at_setup = 0;
      for (const auto& st : launcher_->started) {
        if (st.argv[0] == kLorServerProgram && st.at >= run_start &&
            st.at < host_->first_pump_ns) {
          ++at_setup;
        }
      }
      setup_starts.push_back(at_setup);
      shown.insert(shown.end(), host_->sub_statuses.begin(), host_->sub_statuses.end());
      if (sequence == 1) {
        EXPECT_NE(std::find(host_->sub_statuses.begin(), host_->sub_statuses.end(),
                            std::string("Network 1 is not served: ") + c.why),
                  host_->sub_statuses.end());
      } else if (!c.unplug) {
        EXPECT_EQ(host_->sub_statuses.back(), std::string("Network 1 is not served: ") + c.why);
      }
    }
    engine_->EndShow();

    EXPECT_EQ(LogLines("network 1 stopped during the show; started again"), 0u);
    EXPECT_EQ(LogLines(std::string("Network 1 is not served: ") + c.why), 1u);
    EXPECT_EQ(setup_starts[1] + setup_starts[2], 0u) << "tried again at a later sequence's start";
    const std::string adapter_text = ReadFile(adapter_log);
    EXPECT_NE(adapter_text.find(c.adapter_log), std::string::npos) << adapter_text;
    if (c.unplug) {
      // Plugged in again: served again, the show's close reaching the adapter.
      EXPECT_EQ(LogLines("Network 1 is served again"), 1u);
      EXPECT_NE(std::find(shown.begin(), shown.end(), "Network 1 is served again"), shown.end());
      EXPECT_GE(Count(RecordOf(lor1_), "Open", started), 2u);
    } else {
      EXPECT_EQ(adapter_text.find("stopped (adapter unplugged)"), std::string::npos)
          << adapter_text;
      EXPECT_EQ(host_->sub_statuses.back(), std::string("Network 1 is not served: ") + c.why);
    }
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
          return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kNet1 + 1) &&
                 velkin::test::UdpPortFree(kDmxPort);
        },
        seconds{15}));
  }
}

// A stopper that cannot be started (its program missing from the install folder) stops nothing:
// no run hears of it, so none puts its lights out or leaves the servers for good. Each way this
// program starts one.
TEST(StopperAnnouncement, AStopperThatDidNotStartIsNotAnnounced) {
  const fs::path empty = velkin::test::FreshDir("no stopper here");
  const std::string saved = std::getenv("VELKIN_BIN") ? std::getenv("VELKIN_BIN") : "";
  setenv("VELKIN_BIN", empty.c_str(), 1);
  struct Case {
    const char* name;
    std::function<void()> start;
  };
  const Case cases[] = {
      {"a menu's launcher", [] { EXPECT_FALSE(InstalledProgramLauncher().StartStopper({})); }},
      {"Adapter Networks' opening",
       [] { vavoviruv::InstalledNetworkProcesses(nullptr).StopServersQuickly(); }},
      {"Adapter Networks' Done", [] { vavoviruv::InstalledNetworkProcesses(nullptr).StopServers(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int heard = 0;
    const auto listening = ListenForStoppers([&] { ++heard; });
    const uint64_t before = StoppersAnnounced();
    c.start();
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(StoppersAnnounced(), before);
  }
  setenv("VELKIN_BIN", saved.c_str(), 1);
}

// A server whose starter stopped listening before it announced itself (a run that ended, a
// program that went) takes no harm from the announcement and serves on until stopped.
TEST_F(ServerWatchEndToEnd, ALateAnnouncementLeavesTheServerServing) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int32_t port;
  };
  const Case cases[] = {
      {kLorServerProgram, {"-adapter", "VKLOR001", "-network", "1"}, kNet1},
      {kDmxServerProgram, {"VKDMX001"}, kDmxPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto exit_code = std::make_shared<std::atomic<int32_t>>(-1);
    {
      velkin::process::ReadyNotice notice;
      ASSERT_GT(velkin::process::StartDetachedWithNotice(
                    InstalledCommand(c.program, c.args), notice,
                    [exit_code](int32_t code) { *exit_code = code; }),
                0);
    }  // nobody listens any more
    ASSERT_TRUE(WaitFor([&] { return !velkin::test::UdpPortFree(static_cast<uint16_t>(c.port)) ||
                                     *exit_code >= 0; },
                        seconds{30}));
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(*exit_code, -1) << "the server ended";
    EXPECT_FALSE(velkin::test::UdpPortFree(static_cast<uint16_t>(c.port)));
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    EXPECT_TRUE(WaitFor([&] { return *exit_code >= 0; }, seconds{15}));
    EXPECT_EQ(*exit_code, 0);
  }
}

}  // namespace
