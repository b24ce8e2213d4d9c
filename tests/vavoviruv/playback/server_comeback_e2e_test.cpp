// A network given up comes back once its cause clears, with the real serial server on a virtual
// adapter over a show on the test clock: the run keeps trying quietly after the give-up, and
// says once that the network is served again.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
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
#include "vavoviruv/playback/lights_state.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using velkin::test::WaitFor;

constexpr int64_t kS = 1'000'000'000;
constexpr int32_t kNet1 = kFirstNetworkPort + 1;

// Besides the lit show's own events, circuits 2 to 4 of unit 1 and the colour unit 5 each step to
// a new value every few seconds, each on a period of its own: where the show stands at one moment
// differs from where it stood a few seconds before or after.
constexpr int kStepPeriod[] = {0, 0, 7, 11, 13, 17};  // by circuit; [5]: the colour unit
constexpr double kStepPhase = 0.5;
constexpr int kLastStep = 580;  // seconds: well before the close

int32_t StepLevel(int circuit, int k) { return 1 + (k * 37 + circuit * 53) % 239; }
int32_t StepColour(int k) { return (k * 0x1F3D57) & 0xFFFFFF; }

void AddSteps(VelkinData3::File& f) {
  namespace cmd = VelkinData3::EventCommand;
  auto& ev = *f.Events();
  for (int c = 2; c <= 5; ++c) {
    for (int k = 1; kStepPeriod[c] * k + kStepPhase < kLastStep; ++k) {
      const auto sample =
          static_cast<int32_t>((kStepPeriod[c] * k + kStepPhase) * kSamplesPerSecond);
      const int32_t e = c == 5 ? ev.Add(1, 5, 1, sample, true) : ev.Add(1, 1, c, sample, true);
      ev.SetCommand(e, c == 5 ? cmd::kRgb : cmd::kSetIntensity);
      ev.SetStartIntensity(e, c == 5 ? StepColour(k) : StepLevel(c, k));
      ev.SetEndIntensity(e, c == 5 ? StepColour(k) : StepLevel(c, k));
    }
  }
}

// The last step of a circuit (or of the colour unit, 5) at `seconds`; 0 before its first.
int StepAt(int circuit, double seconds) {
  const double k = std::floor((seconds - kStepPhase) / kStepPeriod[circuit]);
  return k < 1 ? 0 : static_cast<int>(k);
}

// Where unit 1's circuits 1 to 4 stand by the show at `seconds`: intensities, 1 full, 240 off.
std::map<int, int> Unit1At(double seconds) {
  std::map<int, int> at{{1, seconds >= 1 ? 120 : 1}};
  for (int c = 2; c <= 4; ++c) {
    const int k = StepAt(c, seconds);
    at[c] = k == 0 ? 1 : StepLevel(c, k);
  }
  return at;
}

// Circuit by circuit, what the packets of one unit put there, in order: a set level says
// "level L", a colour packet "colour R G B", anything else "other". Stops once every circuit in
// `until` has been put somewhere, so what follows the state does not count.
std::map<int, std::string> Apply(const std::vector<Bytes>& bodies, const std::set<int>& until) {
  std::map<int, std::string> at;
  for (const Bytes& b : bodies) {
    if (std::all_of(until.begin(), until.end(), [&](int c) { return at.count(c) > 0; })) break;
    if (b.size() < 4) continue;
    const int command = b[1];
    const bool colour = command >= 0x75 && command <= 0x77;
    const int kind = colour ? 0x10 * (0x78 - command) : (command & 0xF0);
    const size_t mask_at = colour ? 5 : (command & 0x0F) == 3 ? 3 : (command & 0x0F) == 4 ? 6 : 2;
    uint16_t mask = 0;
    if (b.size() > mask_at) {
      if (kind == 0x10 && b.size() > mask_at + 1) mask = uint16_t(b[mask_at] | b[mask_at + 1] << 8);
      if (kind == 0x20) mask = uint16_t(b[mask_at] << 8);
      if (kind == 0x30) mask = b[mask_at];
    }
    std::string what = "other";
    if (colour && b.size() > 5) {
      what = "colour " + std::to_string(b[2]) + " " + std::to_string(b[3]) + " " +
             std::to_string(b[4]);
    } else if ((command & 0x0F) == 3) {
      what = "level " + std::to_string(b[2]);
    }
    for (int c = 1; c <= 16; ++c) {
      if (mask & (1u << (c - 1))) at[c] = what;
    }
  }
  return at;
}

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
    AddSteps(show_);
    composed_ = Composed(show_);
    channels_ = ReadChannelSetups(*show_.Channels());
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
    host_.state.ComposedEvents = modPlayback::MakeComposedShow(composed_);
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
  std::vector<ChannelSetup> channels_;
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

      // The server of this run opened the adapter after the cause cleared, and first heard where
      // the show stood as it came back, circuit by circuit: the media time then is known to
      // within the few passes between the come-back and its line.
      const auto record = RecordOf(lor1_);
      const auto opened = std::find_if(record.begin(), record.end(), [&](const auto& e) {
        return e.call == "Open" && e.monotonic_ns > cleared_ns;
      });
      ASSERT_NE(opened, record.end());
      const PerUnit written = ActualPackets({opened, record.end()}, cleared_ns);
      const double back_s = static_cast<double>(served_at) / kS;
      const auto unit1 = Apply(BodiesOf(written, 1), {1, 2, 3, 4});
      const auto unit5 = Apply(BodiesOf(written, 5), {1, 2, 3});
      bool matched = false;
      for (double at = back_s - 1; at <= back_s + 0.5 && !matched; at += 0.05) {
        std::map<int, std::string> want1;
        for (const auto& [circuit, level] : Unit1At(at))
          want1[circuit] = "level " + std::to_string(level);
        const auto sample = static_cast<int32_t>(at * kSamplesPerSecond);
        const auto want5 =
            Apply(BodiesOf(ExpectedPackets(1, channels_, StateRowsAt(composed_, sample, true)), 5),
                  {1, 2, 3});
        matched = unit1 == want1 && unit5 == want5;
      }
      if (!matched) {
        // Said circuit by circuit against the show at the come-back's line.
        const auto want = Unit1At(back_s);
        for (int c = 1; c <= 4; ++c) {
          const auto got = unit1.find(c);
          EXPECT_EQ(got == unit1.end() ? "nothing" : got->second,
                    "level " + std::to_string(want.at(c)))
              << "unit 1, circuit " << c << ", back at " << back_s << " s";
        }
        const auto want5 = Apply(
            BodiesOf(
                ExpectedPackets(
                    1, channels_,
                    StateRowsAt(composed_, static_cast<int32_t>(back_s * kSamplesPerSecond), true)),
                5),
            {1, 2, 3});
        EXPECT_EQ(unit5, want5) << "the colour unit, back at " << back_s << " s";
        ADD_FAILURE() << "the come-back did not carry the show's state of its moment";
      }
      // The steps are of the show's middle, not its opening state.
      EXPECT_NE(StepAt(2, back_s), 0);
      EXPECT_NE(StepAt(5, back_s), 0);
    }();
    engine_->EndShow();

    ASSERT_EQ(velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"}), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return velkin::test::UdpPortFree(kNet1) && velkin::test::UdpPortFree(kNet1 + 1); },
        seconds{15}));
  }
}

}  // namespace
