// A network given up comes back once its cause clears, with the real serial server on a virtual
// adapter over a show on the test clock: the run keeps trying quietly after the give-up, and
// says once that the network is served again.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/process/process.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "tests/vavoviruv/playback/forwarding_launcher.h"
#include "tests/vavoviruv/playback/show_fixture.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using velkin::test::WaitFor;

constexpr int64_t kS = 1'000'000'000;
constexpr int32_t kNet1 = kFirstNetworkPort + 1;

// The installed programs, with the test clock's time of every server start.
class TimedLauncher : public test::ForwardingLauncher {
 public:
  explicit TimedLauncher(velkin::timing::ManualClock& clock) : clock_(clock) {}
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override {
    starts.push_back(clock_.NowNs());
    return real.StartServer(program, args, notice);
  }
  std::vector<int64_t> starts;

 private:
  velkin::timing::ManualClock& clock_;
};

// Another program's serial server, on network 2 with network 1's adapter, until it is ended.
class OtherServer {
 public:
  bool Start() {
    velkin::process::ReadyNotice notice;
    pid_ = velkin::process::StartDetachedWithNotice(
        InstalledCommand(kLorServerProgram, {"-adapter", "VKLOR001", "-network", "2"}), notice,
        [ended = ended_](int32_t) { *ended = true; });
    return pid_ > 0 && WaitFor([] { return LoopbackUdpPortHeld(kNet1 + 1); }, seconds{30});
  }
  bool End() {
    if (pid_ <= 0 || *ended_) return true;
    ::kill(pid_, SIGTERM);
    return WaitFor([&] { return ended_->load(); }, seconds{30});
  }
  ~OtherServer() { End(); }

 private:
  pid_t pid_ = -1;
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

class GivenUpNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = std::make_unique<velkin::test::OwnedServers>();
    if (!servers_->Free()) GTEST_SKIP() << servers_->Why();
    adapter_dir_ = velkin::test::FreshDir("adapters");
    lor1_ = DeclareAdapters(adapter_dir_, {{"lor1", "VKLOR001", 1}})[0];
    lor_test::MakeAdapterDatabase(velkin::app::ProgramFolder() / "adapters.dat", {"VKLOR001"});

    BuildLitShow(show_, 600);
    composed_ = Composed(show_);
    PlaybackServices services;
    services.transport = std::make_shared<LoopbackTransport>();
    services.launcher = launcher_;
    services.clock = clock_;
    services.log = [&](const std::string& line) { log_.push_back(line); };
    services.adapter_file = velkin::transport::AdapterAssignmentFile::DefaultPath();
    services.server_wait_ms = 15000;  // a start on a busy machine is not a failure
    engine_ = std::make_unique<PlaybackEngine>(services);
    engine_->Ports().SetControls(&host_.controls);
    host_.clock = clock_.get();
    host_.media.clock = clock_.get();
    host_.window = host_.editor = host_.foreground = false;
    host_.state.OutputMode = kLightsOnly;
    host_.state.UseD2XXEngine = true;
    host_.state.CPURelief = false;
    host_.state.Channels = show_.Channels().get();
    host_.state.ComposedEvents = composed_;
    host_.state.PlayFromSample = 0;
    host_.state.PlayToSample = 600 * kSamplesPerSecond;
  }

  void TearDown() override { servers_.reset(); }

  // One sequence: every pass takes at least 5 ms and moves the clock and the media 100 ms on;
  // `pass` is told the sequence's time and says when it ends.
  void PlaySequence(const std::function<bool(int64_t elapsed)>& pass) {
    int64_t elapsed = 0;
    host_.on_pump = [&] {
      if (!host_.media.running) return;
      clock_->AdvanceNs(kS / 10);
      elapsed += kS / 10;
      host_.media.SetSample(elapsed / 1'000'000 * kSamplesPerSecond / 1000);
      std::this_thread::sleep_for(milliseconds(5));
      if (pass(elapsed)) host_.media.End();
    };
    engine_->PlaybackLoop(host_, true);
  }

  size_t LogLines(const std::string& text) const {
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  std::unique_ptr<velkin::test::OwnedServers> servers_;
  fs::path adapter_dir_, lor1_;
  VelkinData3::File show_;
  std::vector<VelkinData3::EventRecord> composed_;
  std::shared_ptr<velkin::timing::ManualClock> clock_ =
      std::make_shared<velkin::timing::ManualClock>();
  std::shared_ptr<TimedLauncher> launcher_ = std::make_shared<TimedLauncher>(*clock_);
  std::unique_ptr<PlaybackEngine> engine_;
  test::FakeHost host_;
  std::vector<std::string> log_;
};

// Network 1 cannot be served from the show's start: four tries, the give-up line, then a quiet
// try. Then the cause clears: another program's server that held the adapter ends; a listed
// adapter that refused to open opens; or that server ends as the adapter goes for a moment
// (shorter than a look at the adapter list) and comes back. The run serves the network again
// within its next quiet try, says so once in the log and in the window, and the show reaches the
// adapter; the next sequence goes on serving it without a word.
TEST_F(GivenUpNetwork, ComesBackWhenItsCauseClears) {
  enum class Cause { kHeld, kRefused, kHeldThenReplugged };
  struct Case {
    const char* name;
    Cause cause;
  };
  const Case cases[] = {
      {"held by another program's server, which ends", Cause::kHeld},
      {"listed but refusing to open, then opening", Cause::kRefused},
      {"held, then gone for a moment as that server ends", Cause::kHeldThenReplugged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    launcher_->starts.clear();
    host_.sub_statuses.clear();
    velkin::ftdi::VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485",
                                          {.busy = c.cause == Cause::kRefused});
    OtherServer other;
    if (c.cause != Cause::kRefused) {
      ASSERT_TRUE(other.Start());
    }

    engine_->BeginShow();
    size_t starts_at_give_up = 0;
    int64_t given_up_at = 0;
    int64_t cleared_ns = 0;  // by the monotonic clock
    int64_t served_at = 0;
    size_t quiet_tries = 0;
    PlaySequence([&](int64_t elapsed) {
      if (given_up_at == 0 && LogLines("times in a row") > 0) {
        starts_at_give_up = launcher_->starts.size();
        given_up_at = elapsed;
      }
      // Cleared 20 s after the first quiet try began (it has failed by then), or 80 s after the
      // give-up without one.
      const bool tried = given_up_at > 0 && launcher_->starts.size() > starts_at_give_up &&
                         clock_->NowNs() >= launcher_->starts[starts_at_give_up] + 20 * kS;
      if (cleared_ns == 0 && given_up_at > 0 && (tried || elapsed >= given_up_at + 80 * kS)) {
        quiet_tries = launcher_->starts.size() - starts_at_give_up;
        if (c.cause == Cause::kRefused) {
          velkin::ftdi::VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485");
        } else if (c.cause == Cause::kHeld) {
          EXPECT_TRUE(other.End());
        } else {
          // Gone and back between two passes: no watch of the run sees it missing.
          fs::remove(lor1_);
          EXPECT_TRUE(other.End());
          std::this_thread::sleep_for(milliseconds(700));
          velkin::ftdi::VirtualBackend::Declare(adapter_dir_, "lor1", "VKLOR001", "Kestro USB-485");
        }
        cleared_ns = NowNs();
      }
      if (served_at == 0 && LogLines("Network 1 is served again") > 0) served_at = elapsed;
      return (served_at > 0 && elapsed >= served_at + 5 * kS) || elapsed > 600 * kS;
    });
    // Checked in a call of its own: a case that fails still ends its servers for the next.
    [&] {
      ASSERT_GT(given_up_at, 0) << "never given up";
      ASSERT_GT(cleared_ns, 0);
      EXPECT_GE(quiet_tries, 1u) << "no quiet try";
      ASSERT_GT(served_at, 0) << "never served again";
      EXPECT_EQ(host_.sub_statuses.back(), "Network 1 is served again");

      // The next sequence goes on with the server that serves.
      const size_t starts_before = launcher_->starts.size();
      host_.sub_statuses.clear();
      PlaySequence([](int64_t elapsed) { return elapsed >= 10 * kS; });
      EXPECT_EQ(launcher_->starts.size(), starts_before);
      EXPECT_TRUE(host_.sub_statuses.empty()) << host_.sub_statuses.front();

      // Said once each: not served, given up, served again; a quiet try says nothing (only an
      // adapter seen plugged in again is noted).
      std::vector<std::string> said;
      for (const std::string& l : log_) {
        if (l.find("is plugged in again") == std::string::npos) said.push_back(l);
      }
      EXPECT_EQ(said.size(), 3u) << testing::PrintToString(log_);
      EXPECT_EQ(LogLines("Network 1 is not served"), 1u);
      EXPECT_EQ(LogLines("times in a row"), 1u);
      EXPECT_EQ(LogLines("Network 1 is served again"), 1u);

      // The server of this run opened the adapter after the cause cleared, and the show's state
      // went to it.
      const auto record = RecordOf(lor1_);
      const auto opened = std::find_if(record.begin(), record.end(), [&](const auto& e) {
        return e.call == "Open" && e.monotonic_ns > cleared_ns;
      });
      ASSERT_NE(opened, record.end());
      const PerUnit written = ActualPackets({opened, record.end()}, cleared_ns);
      EXPECT_FALSE(written.empty());
    }();
    engine_->EndShow();

    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kNet1 + 1); },
        seconds{15}));
  }
}

}  // namespace
