// A stop that lands while the serial server of a lit show is between lives (killed outright and
// not yet noticed, or being started again), with the real servers on virtual adapters: the
// network still ends dark, and no server started for the offs outlives the stop.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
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

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using std::chrono::seconds;
using velkin::test::WaitFor;

constexpr int kShowSeconds = 7;
constexpr int32_t kNet1 = kFirstNetworkPort + 1;

// The installed servers, started here so that a test knows each one's process id.
class KillableLauncher : public test::ForwardingLauncher {
 public:
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override {
    const pid_t pid =
        velkin::process::StartDetachedWithNotice(InstalledCommand(program, args), notice);
    if (pid < 0) return false;
    const std::lock_guard lock(mutex);
    if (program == kLorServerProgram) lor_pids.push_back(pid);
    return true;
  }
  int64_t StartServerForOffs(const std::string& program, const std::vector<std::string>& args,
                             velkin::process::ReadyNotice& notice) override {
    const int64_t handle = real.StartServerForOffs(program, args, notice);
    if (handle > 0) offs_pids.push_back(static_cast<pid_t>(handle));
    return handle;
  }
  size_t LorStarts() {
    const std::lock_guard lock(mutex);
    return lor_pids.size();
  }
  std::mutex mutex;
  std::vector<pid_t> lor_pids;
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
  VelkinData3::File show_;
  std::unique_ptr<velkin::media::MediaPlayer> player_;
  std::unique_ptr<MediaPlayerClock> media_;
  std::unique_ptr<ActingHost> host_;
};

bool Ended(pid_t pid) { return ::kill(pid, 0) != 0; }

// The serial server killed outright (a crash, the out-of-memory killer) mid-show, and the run
// stopped before the watch noticed, while its restart starts, or together with a service stop
// that signals the restarting server as well.
TEST_F(ServerStopEndToEnd, AStopWhileTheServerIsBetweenLivesLeavesItsNetworkDark) {
  enum class When { kBeforeTheWatch, kDuringTheRestart, kWithAServiceStop };
  struct Case {
    const char* name;
    When when;
  };
  const Case cases[] = {
      {"before the watch notices", When::kBeforeTheWatch},
      {"while its restart starts", When::kDuringTheRestart},
      {"with a service stop that signals the restart too", When::kWithAServiceStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
      ASSERT_EQ(launcher->LorStarts(), 1u);
      ::kill(launcher->lor_pids[0], SIGKILL);
      ASSERT_TRUE(WaitFor([] { return velkin::test::UdpPortFree(kNet1); }, seconds{20}));
      if (c.when == When::kBeforeTheWatch) {
        engine.EndRun();
        stopped = true;
        return;
      }
      host_->after = [&] {
        if (stopped || launcher->LorStarts() < 2) return;
        stopped = true;
        if (c.when == When::kWithAServiceStop) ::kill(launcher->lor_pids[1], SIGTERM);
        engine.EndRun();
      };
    };
    engine.PlaybackLoop(*host_, true);
    ASSERT_TRUE(stopped);

    if (c.when != When::kDuringTheRestart) {
      EXPECT_FALSE(launcher->offs_pids.empty());
    }
    for (const pid_t pid : launcher->offs_pids) {
      EXPECT_TRUE(WaitFor([&] { return Ended(pid); }, seconds{30})) << "left running: " << pid;
    }
    if (c.when == When::kWithAServiceStop) {
      EXPECT_TRUE(WaitFor([&] { return Ended(launcher->lor_pids[1]); }, seconds{30}));
    }
    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kDmxPort); },
        seconds{30}));
    EXPECT_EQ(LitCircuits(RecordOf(lor1_)), std::vector<std::string>{});
    fs::remove(fs::path(lor1_).replace_extension(".record"));
  }
}

}  // namespace
