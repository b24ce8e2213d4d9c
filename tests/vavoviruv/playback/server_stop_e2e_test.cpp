// A stop that lands while a server of a lit show is between lives (killed outright and not yet
// noticed, or being started again), with the real servers on virtual adapters: its network, or
// the DMX universe, still ends dark, and no server started for the offs outlives the stop. A
// server ended by the service stop itself is not taken for a crashed one.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "platform/process/process.h"
#include "platform/process/stop_signal.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/forwarding_launcher.h"
#include "tests/vavoviruv/playback/show_fixture.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using std::chrono::seconds;
using velkin::test::WaitFor;

constexpr int kShowSeconds = 7;
constexpr int32_t kNet1 = kFirstNetworkPort + 1;

// This process's children running `program` (by the program file's name).
std::vector<pid_t> ChildrenRunning(const std::string& program) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(line.substr(paren + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != ::getpid()) continue;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    if (fs::path(argv0).filename() == program) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

// The installed servers, started through the installed launcher (which keeps how each ended),
// with each one's process id, so that a test can kill it.
class KillableLauncher : public test::ForwardingLauncher {
 public:
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override {
    if (!real.StartServer(program, args, notice)) return false;
    Record(program);
    return true;
  }
  int64_t StartServerForOffs(const std::string& program, const std::vector<std::string>& args,
                             velkin::process::ReadyNotice& notice) override {
    const int64_t handle = real.StartServerForOffs(program, args, notice);
    if (handle > 0) {
      const std::lock_guard lock(mutex);
      offs_pids.push_back(static_cast<pid_t>(handle));
    }
    return handle;
  }
  // The process ids `program` was started with, in order.
  std::vector<pid_t> Started(const std::string& program) {
    const std::lock_guard lock(mutex);
    return pids[program];
  }
  std::vector<pid_t> OffsPids() {
    const std::lock_guard lock(mutex);
    return offs_pids;
  }

 private:
  // The child just started: the one running it that is not yet known.
  void Record(const std::string& program) {
    const std::lock_guard lock(mutex);
    std::vector<pid_t>& known = pids[program];
    for (const pid_t pid : ChildrenRunning(program)) {
      if (std::find(known.begin(), known.end(), pid) == known.end() &&
          std::find(offs_pids.begin(), offs_pids.end(), pid) == offs_pids.end()) {
        known.push_back(pid);
        return;
      }
    }
  }
  std::mutex mutex;
  std::map<std::string, std::vector<pid_t>> pids;
  std::vector<pid_t> offs_pids;
};

// The scheduler's host, with what the test does from its pump once the media has reached a
// position, and from every later pump.
class ActingHost : public ShowRunnerHost {
 public:
  using ShowRunnerHost::ShowRunnerHost;
  void DoEvents() override {
    ShowRunnerHost::DoEvents();
    if (!acted && Media().GetState(0) == kMediaRunning && Media().CurrentPosition() >= at_seconds) {
      acted = true;
      if (action) action();
    } else if (acted && after) {
      after();
    }
  }
  double at_seconds = 2.0;
  bool acted = false;
  std::function<void()> action;
  std::function<void()> after;
};

class ServerStopEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = std::make_unique<velkin::test::OwnedServers>();
    if (!servers_->Free()) GTEST_SKIP() << servers_->Why();
    const fs::path home = velkin::app::ProgramFolder();
    const fs::path adapter_dir = velkin::test::FreshDir("adapters");
    const auto adapters =
        DeclareAdapters(adapter_dir, {{"lor1", "VKLOR001", 1}, {"dmx", "VKDMX001", 32}});
    lor1_ = adapters[0];
    dmx_ = adapters[1];
    fs::remove(home / "adapters.dat");
    lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});
    const fs::path tone = home / "tone.wav";
    velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(kShowSeconds));
    player_ = std::make_unique<velkin::media::MediaPlayer>(
        std::make_unique<velkin::media::NullAudioOutput>());
    player_->RenderFile(tone);
    media_ = std::make_unique<MediaPlayerClock>(*player_);
    host_ = std::make_unique<ActingHost>(*media_);
    BuildLitShow(show_, kShowSeconds);
    host_->state.ComposedEvents = MakeComposedShow(Composed(show_));
    host_->state.Channels = show_.Channels().get();
    host_->state.PlayToSample = kShowSeconds * kSamplesPerSecond;
    host_->state.OutputMode = kLightsOnly;
    host_->state.UseD2XXEngine = true;
  }
  void TearDown() override { servers_.reset(); }

  std::unique_ptr<velkin::test::OwnedServers> servers_;
  fs::path lor1_;
  fs::path dmx_;
  VelkinData3::File show_;
  std::unique_ptr<velkin::media::MediaPlayer> player_;
  std::unique_ptr<MediaPlayerClock> media_;
  std::unique_ptr<ActingHost> host_;
};

bool Ended(pid_t pid) { return ::kill(pid, 0) != 0; }

bool NoServerChildren() {
  return ChildrenRunning(kLorServerProgram).empty() && ChildrenRunning(kDmxServerProgram).empty();
}

// A server killed outright (a crash, the out-of-memory killer) mid-show, and the run stopped
// before the watch noticed, while its restart starts, or together with a service stop that
// signals the restarting server as well: the serial server, and the DMX server.
TEST_F(ServerStopEndToEnd, AStopWhileAServerIsBetweenLivesLeavesItsNetworkDark) {
  enum class When { kBeforeTheWatch, kDuringTheRestart, kWithAServiceStop };
  struct Case {
    const char* name;
    const char* program;
    When when;
  };
  const Case cases[] = {
      {"serial, before the watch notices", kLorServerProgram, When::kBeforeTheWatch},
      {"serial, while its restart starts", kLorServerProgram, When::kDuringTheRestart},
      {"serial, with a service stop that signals the restart too", kLorServerProgram,
       When::kWithAServiceStop},
      {"DMX, before the watch notices", kDmxServerProgram, When::kBeforeTheWatch},
      {"DMX, while its restart starts", kDmxServerProgram, When::kDuringTheRestart},
      {"DMX, with a service stop that signals the restart too", kDmxServerProgram,
       When::kWithAServiceStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitFor(NoServerChildren, seconds{30}));
    const int32_t port = c.program == std::string(kDmxServerProgram) ? kDmxPort : kNet1;
    auto launcher = std::make_shared<KillableLauncher>();
    PlaybackServices services;
    std::vector<std::string> log;
    services.log = [&](const std::string& line) { log.push_back(line); };
    services.launcher = launcher;
    services.stop_server_wait_ms = 30000;  // a loaded machine starts a sanitized server slowly
    PlaybackEngine engine(services);
    engine.Ports().SetControls(&host_->controls);
    host_->acted = false;
    host_->after = nullptr;
    bool stopped = false;
    host_->action = [&] {
      ASSERT_EQ(launcher->Started(c.program).size(), 1u);
      ::kill(launcher->Started(c.program)[0], SIGKILL);
      ASSERT_TRUE(WaitFor([&] { return velkin::test::UdpPortFree(port); }, seconds{20}));
      if (c.when == When::kBeforeTheWatch) {
        engine.EndRun();
        stopped = true;
        return;
      }
      host_->after = [&] {
        if (stopped || launcher->Started(c.program).size() < 2) return;
        stopped = true;
        if (c.when == When::kWithAServiceStop) ::kill(launcher->Started(c.program)[1], SIGTERM);
        engine.EndRun();
      };
    };
    engine.PlaybackLoop(*host_, true);
    ASSERT_TRUE(stopped);

    if (c.when != When::kDuringTheRestart) {
      EXPECT_FALSE(launcher->OffsPids().empty());
    }
    for (const pid_t pid : launcher->OffsPids()) {
      EXPECT_TRUE(WaitFor([&] { return Ended(pid); }, seconds{30})) << "left running: " << pid;
    }
    if (c.when == When::kWithAServiceStop) {
      EXPECT_TRUE(WaitFor([&] { return Ended(launcher->Started(c.program)[1]); }, seconds{30}));
    }
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kDmxPort); },
        seconds{30}));
    EXPECT_EQ(LitCircuits(RecordOf(lor1_)), std::vector<std::string>{});
    EXPECT_EQ(LitSlots(RecordOf(dmx_)), std::vector<std::string>{});
    fs::remove(fs::path(lor1_).replace_extension(".record"));
    fs::remove(fs::path(dmx_).replace_extension(".record"));
  }
}

// The service stop: SIGTERM to the program and to every server at once. Servers that ended by
// it put out what they drove themselves; the run, stopped after they ended (a window held it),
// starts none for the offs and does not say they were not running. One killed outright just
// before still gets a server for its offs.
TEST_F(ServerStopEndToEnd, AServerEndedByTheServiceStopIsNotTakenForACrashedOne) {
  struct Case {
    const char* name;
    int lor_signal;  // what ended the serial server before the run's stop
    bool offs;       // a server is started for network 1's offs
  };
  const Case cases[] = {
      {"ended by the service stop's SIGTERM", SIGTERM, false},
      {"killed just before the service stop", SIGKILL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitFor(NoServerChildren, seconds{30}));
    auto launcher = std::make_shared<KillableLauncher>();
    PlaybackServices services;
    std::vector<std::string> log;
    services.log = [&](const std::string& line) { log.push_back(line); };
    services.launcher = launcher;
    services.stop_server_wait_ms = 30000;
    PlaybackEngine engine(services);
    engine.Ports().SetControls(&host_->controls);
    host_->acted = false;
    host_->after = nullptr;
    bool stopped = false;
    std::optional<velkin::process::StopSignal> signal;
    signal.emplace([] {});
    host_->action = [&] {
      const auto lor = launcher->Started(kLorServerProgram);
      const auto dmx = launcher->Started(kDmxServerProgram);
      ASSERT_EQ(lor.size(), 1u);
      ASSERT_EQ(dmx.size(), 1u);
      ::kill(lor[0], c.lor_signal);
      ::kill(dmx[0], SIGTERM);
      ASSERT_EQ(::raise(SIGTERM), 0);
      // The program's stop comes once both servers have ended.
      ASSERT_TRUE(WaitFor([&] { return Ended(lor[0]) && Ended(dmx[0]); }, seconds{30}));
      engine.EndRun("SIGTERM");
      stopped = true;
    };
    engine.PlaybackLoop(*host_, true);
    signal.reset();
    ASSERT_TRUE(stopped);

    EXPECT_EQ(launcher->OffsPids().size(), c.offs ? 1u : 0u);
    const bool said = std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find("was not running at the stop") != std::string::npos;
    });
    EXPECT_EQ(said, c.offs) << testing::PrintToString(log);
    for (const pid_t pid : launcher->OffsPids()) {
      EXPECT_TRUE(WaitFor([&] { return Ended(pid); }, seconds{30})) << "left running: " << pid;
    }
    EXPECT_TRUE(WaitFor(NoServerChildren, seconds{30}));
    EXPECT_EQ(LitCircuits(RecordOf(lor1_)), std::vector<std::string>{});
    EXPECT_EQ(LitSlots(RecordOf(dmx_)), std::vector<std::string>{});
    fs::remove(fs::path(lor1_).replace_extension(".record"));
    fs::remove(fs::path(dmx_).replace_extension(".record"));
  }
}

}  // namespace
