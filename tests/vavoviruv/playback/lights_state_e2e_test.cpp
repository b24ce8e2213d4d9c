// The lights around a show, through the real servers to virtual adapters: a show whose channels
// start lit puts that state on the wire with its first frame, a run stopped mid-show leaves every
// circuit it drove off and the DMX universe dark, one that ends by itself sends nothing more, and
// repeats of a show follow each other without the servers being started again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "platform/process/process.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/run_queue_wait.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "vavoviruv/playback/lights_state.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using velkin::ftdi::RecordEntry;
using velkin::test::WaitFor;

constexpr int kSeconds = kLitShowSeconds;
constexpr int32_t kColour = kLitShowColour;
constexpr int64_t kHalfSecond = 500'000'000;

using Rows = std::vector<VelkinData3::EventRecord>;

VelkinData3::EventRecord Row(int32_t device, int32_t mask, int32_t command, int32_t level) {
  VelkinData3::EventRecord r;
  r.Network = 1;
  r.Device = device;
  r.Channel = mask;
  r.Command = command;
  r.StartIntensity = r.EndIntensity = level;
  return r;
}

std::vector<Bytes> Dmx(const std::vector<RecordEntry>& record, int64_t from_ns,
                       std::vector<int64_t>* at = nullptr) {
  std::vector<Bytes> frames;
  for (const RecordEntry& e : record) {
    if (e.call != "Write" || e.monotonic_ns < from_ns || e.bytes.size() != 513) continue;
    frames.push_back(e.bytes);
    if (at) at->push_back(e.monotonic_ns);
  }
  return frames;
}

// How long the test's own thread and the DMX server waited for a core (the run-queue delay the
// kernel counts per thread), sampled every few milliseconds: a frame that goes late because the
// machine was busy is told from one the run itself held back. Without the counters it reads 0.
class StallMeter {
 public:
  StallMeter() : main_(static_cast<int>(::gettid())) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int64_t now = NowNs();
        const int64_t waited = Waited();
        {
          std::lock_guard lock(mutex_);
          samples_.push_back({now, waited});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~StallMeter() {
    stop_ = true;
    thread_.join();
  }
  // The waits between two moments of the monotonic clock, rounded out to the samples around.
  int64_t WaitedNs(int64_t from_ns, int64_t to_ns) {
    std::lock_guard lock(mutex_);
    int64_t before = 0, after = samples_.empty() ? 0 : samples_.back().second;
    for (const auto& [at, waited] : samples_) {
      if (at <= from_ns) before = waited;
      if (at >= to_ns) {
        after = waited;
        break;
      }
    }
    return std::max<int64_t>(after - before, 0);
  }

 private:
  int64_t Waited() {
    int64_t sum =
        velkin::test::RunQueueWaitNs("/proc/self/task/" + std::to_string(main_) + "/schedstat");
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
      std::ifstream comm(proc.path() / "comm");
      std::string name;
      if (!std::getline(comm, name) || name != "VelkinDMXHack") continue;
      sum += velkin::test::ProcessRunQueueWaitNs(std::stoi(proc.path().filename().string()));
    }
    return sum;
  }

  const int main_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> samples_;
  std::thread thread_;
};

class LightsStateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = std::make_unique<velkin::test::OwnedServers>();
    if (!servers_->Free()) GTEST_SKIP() << servers_->Why();
    const fs::path home = velkin::app::ProgramFolder();
    const auto adapters = DeclareAdapters(velkin::test::FreshDir("adapters"),
                                          {{"lor1", "VKLOR001", 1}, {"dmx", "VKDMX001", 32}});
    lor1_ = adapters[0];
    dmx_ = adapters[1];
    lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});
    const fs::path tone = home / "tone.wav";
    velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(kSeconds));

    BuildLitShow(show_);
    composed_ = Composed(show_);
    channels_ = ReadChannelSetups(*show_.Channels());

    player_ = std::make_unique<velkin::media::MediaPlayer>(
        std::make_unique<velkin::media::NullAudioOutput>());
    player_->RenderFile(tone);
    media_ = std::make_unique<MediaPlayerClock>(*player_);
    host_ = std::make_unique<StoppingHost>(*media_, *player_);
    PlaybackServices services;
    services.log = [&](const std::string& line) { log_.push_back(line); };
    engine_ = std::make_unique<PlaybackEngine>(services);
    engine_->Ports().SetControls(&host_->controls);
    host_->state.OutputMode = kLightsOnly;
    host_->state.PlayToSample = kSeconds * kSamplesPerSecond;
    host_->state.ComposedEvents = modPlayback::MakeComposedShow(composed_);
    host_->state.Channels = show_.Channels().get();
    std::error_code ec;
    log_start_ = static_cast<size_t>(fs::file_size(home / "adapters_log.txt", ec));
    if (ec) log_start_ = 0;
  }

  void TearDown() override { servers_.reset(); }

  // The lit show at `seconds` in place of the fixture's, the song left as it is.
  void UseShowOf(int seconds) {
    long_show_ = std::make_unique<VelkinData3::File>();
    BuildLitShow(*long_show_, seconds);
    composed_ = Composed(*long_show_);
    host_->state.ComposedEvents = modPlayback::MakeComposedShow(composed_);
    host_->state.Channels = long_show_->Channels().get();
    host_->state.PlayToSample = seconds * kSamplesPerSecond;
  }

  // Runs the stopper and waits until both adapters are closed.
  void StopServers() {
    ASSERT_TRUE(engine_->Launcher().StartStopper({"-silent"}));
    ASSERT_TRUE(WaitFor([&] { return AdapterClosed(lor1_) && AdapterClosed(dmx_); },
                        std::chrono::milliseconds(15000)));
  }

  fs::path lor1_, dmx_;
  VelkinData3::File show_;
  std::unique_ptr<VelkinData3::File> long_show_;
  std::vector<VelkinData3::EventRecord> composed_;
  std::vector<ChannelSetup> channels_;
  std::unique_ptr<velkin::media::MediaPlayer> player_;
  std::unique_ptr<MediaPlayerClock> media_;
  std::unique_ptr<StoppingHost> host_;
  std::unique_ptr<PlaybackEngine> engine_;
  std::vector<std::string> log_;
  std::unique_ptr<velkin::test::OwnedServers> servers_;
  size_t log_start_ = 0;  // where this test's lines of the servers' log begin
};

TEST_F(LightsStateEndToEnd, ALitOpeningLeadsTheRunAndAnEndedRunSendsNothingMore) {
  const int64_t started = NowNs();
  engine_->PlaybackLoop(*host_, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const int64_t zero = host_->MediaZeroNs();

  // The whole show, its opening first, and not one packet more.
  const PerUnit actual = ActualPackets(RecordOf(lor1_), started);
  const PerUnit expected = ExpectedPackets(1, channels_, composed_);
  const PerUnit opening =
      ExpectedPackets(1, channels_, Rows{Row(1, 0x000F, 33, 1), Row(5, 1, 38, kColour)});
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    ASSERT_TRUE(actual.count(unit));
    ASSERT_TRUE(expected.count(unit));
    const auto& got = actual.at(unit);
    const auto& want = expected.at(unit);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].body, want[i].body) << i;
    const auto& lit = opening.at(unit);
    ASSERT_GE(got.size(), lit.size());
    for (size_t i = 0; i < lit.size(); ++i) {
      EXPECT_EQ(got[i].body, lit[i].body) << i;
      // With the first frame: well before the first event of the show, at 1 s.
      EXPECT_LT(std::llabs(got[i].at - zero), kHalfSecond) << i;
    }
  }

  // The universe is lit from the first frame and stays as the show left it.
  std::vector<int64_t> at;
  const auto frames = Dmx(RecordOf(dmx_), started, &at);
  const auto first_lit =
      std::find_if(frames.begin(), frames.end(), [](const Bytes& f) { return f[1] == 255; });
  ASSERT_NE(first_lit, frames.end());
  EXPECT_LT(std::llabs(at[static_cast<size_t>(first_lit - frames.begin())] - zero), kHalfSecond);
  const uint8_t dimmed = (240 - 60) * 107 / 100;
  EXPECT_EQ(frames.back()[1], dimmed);
  EXPECT_TRUE(std::none_of(first_lit, frames.end(), [](const Bytes& f) { return f[1] == 0; }));
  EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(LightsStateEndToEnd, AStopMidShowTurnsEveryDrivenCircuitOffBeforeTheAdaptersClose) {
  host_->stop_at = 1.8;  // after circuit 1 dimmed and the DMX slot changed, before the close
  const int64_t started = NowNs();
  engine_->PlaybackLoop(*host_, true);
  ASSERT_GT(host_->stopped_at_ns, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  StopServers();

  const PerUnit after = ActualPackets(RecordOf(lor1_), host_->stopped_at_ns);
  const PerUnit off =
      ExpectedPackets(1, channels_, Rows{Row(1, 0x000F, 33, 240), Row(5, 1, 33, 240)});
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    ASSERT_TRUE(after.count(unit));
    EXPECT_EQ(BodiesOf(after, unit), BodiesOf(off, unit));
  }
  // The show's own close never came: everything after the stop is the off.
  EXPECT_EQ(after.size(), 2u);

  const auto frames = Dmx(RecordOf(dmx_), started);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), Bytes(513, 0));
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Bytes& f) { return f[1] != 0; }));
}

// A show 3 s longer than its song: the show plays exactly up to the song's end, then every circuit
// it drives goes off and the universe dark, as after a stop; its own close never comes. Nothing
// stays lit through the stopper that ends the night.
TEST_F(LightsStateEndToEnd, ASongShorterThanItsShowLeavesNothingOn) {
  UseShowOf(kSeconds + 3);
  const int64_t started = NowNs();
  engine_->PlaybackLoop(*host_, true);
  EXPECT_LT(NowNs() - started, (kSeconds + 2) * 1'000'000'000LL) << "the run ended with the song";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  StopServers();
  const int64_t zero = host_->MediaZeroNs();

  Rows played;
  for (const auto& e : composed_) {
    if (e.SampleNumber < kSeconds * kSamplesPerSecond) played.push_back(e);
  }
  ASSERT_LT(played.size(), composed_.size()) << "the show goes on past its song";
  const PerUnit actual = ActualPackets(RecordOf(lor1_), started);
  const PerUnit expected = ExpectedPackets(1, channels_, played);
  const PerUnit off =
      ExpectedPackets(1, channels_, Rows{Row(1, 0x000F, 33, 240), Row(5, 1, 33, 240)});
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    ASSERT_TRUE(actual.count(unit));
    const auto& got = actual.at(unit);
    const auto& want = expected.at(unit);
    const auto& dark = off.at(unit);
    ASSERT_EQ(got.size(), want.size() + dark.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].body, want[i].body) << i;
      const int64_t due = MediaTimeNs(zero, std::max<int64_t>(want[i].at, 0));
      EXPECT_LT(std::llabs(got[i].at - due), kHalfSecond) << i;
    }
    for (size_t i = 0; i < dark.size(); ++i) {
      EXPECT_EQ(got[want.size() + i].body, dark[i].body) << i;
    }
  }

  const auto frames = Dmx(RecordOf(dmx_), started);
  ASSERT_FALSE(frames.empty());
  const uint8_t dimmed = (240 - 60) * 107 / 100;
  EXPECT_TRUE(
      std::any_of(frames.begin(), frames.end(), [&](const Bytes& f) { return f[1] == dimmed; }));
  EXPECT_EQ(frames.back(), Bytes(513, 0));
}

// A show whose close lies in its last frames, 10 ms before its end, and whose last passes stall
// as on a starved machine: the close still reaches the adapter before the run ends, with every
// other packet of the show and not one more, and the universe stays as the show left it.
TEST_F(LightsStateEndToEnd, AShowsCloseReachesTheWireWhenItsLastPassesStall) {
  long_show_ = std::make_unique<VelkinData3::File>();
  BuildLitShow(*long_show_, kSeconds, 10);
  composed_ = Composed(*long_show_);
  host_->state.ComposedEvents = modPlayback::MakeComposedShow(composed_);
  host_->state.Channels = long_show_->Channels().get();
  const PerUnit expected = ExpectedPackets(1, channels_, composed_);
  const double end = kSeconds;

  struct Case {
    const char* name;
    double from;  // seconds: the passes stall from here on
    int stall_ms;
    bool once;
  };
  const Case cases[] = {
      {"one 50 ms stall in the last 50 ms", end - 0.05, 50, true},
      {"passes of 40 ms over the last 300 ms", end - 0.3, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool stalled = false;
    host_->stall = [&](double position) {
      if (position < c.from || (c.once && stalled)) return;
      stalled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stall_ms));
    };
    const int64_t started = NowNs();
    engine_->PlaybackLoop(*host_, true);
    const int64_t ended = NowNs();
    ASSERT_TRUE(stalled);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopServers();  // the next case starts them afresh

    const PerUnit actual = ActualPackets(RecordOf(lor1_), started);
    for (const int unit : {1, 5}) {
      SCOPED_TRACE("unit " + std::to_string(unit));
      ASSERT_TRUE(actual.count(unit));
      const auto& got = actual.at(unit);
      const auto& want = expected.at(unit);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].body, want[i].body) << i;
      // Sent before the run ended; the server writes it within a few of its 7 ms passes.
      EXPECT_LT(got.back().at, ended + kHalfSecond);
    }
    const auto frames = Dmx(RecordOf(dmx_), started);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back()[1], (240 - 60) * 107 / 100);
  }
  EXPECT_TRUE(log_.empty()) << log_.front();
}

// A stopper from some other program ends both servers mid-show: the run starts them again, tells
// the fresh network server its units and where the show stands, and the show plays on to its
// close. Each server's end is logged once.
TEST_F(LightsStateEndToEnd, ServersStoppedMidShowAreStartedAgainAndTheShowGoesOn) {
  constexpr int kShowSeconds = 7;
  UseShowOf(kShowSeconds);
  const fs::path tone = velkin::app::ProgramFolder() / "long tone.wav";
  velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(kShowSeconds));
  player_->RenderFile(tone);

  const int64_t started = NowNs();
  std::thread elsewhere([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    velkin::process::ExecInstalledAndWait(kStopperProgram, {"-silent"});
  });
  engine_->PlaybackLoop(*host_, true);
  elsewhere.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  for (const char* server : {"the server of network 1", "the DMX server"}) {
    const std::string line = std::string(server) + " stopped during the show";
    EXPECT_EQ(
        std::count_if(log_.begin(), log_.end(),
                      [&](const std::string& l) { return l.find(line) != std::string::npos; }),
        1)
        << server;
  }
  EXPECT_EQ(log_.size(), 2u) << log_.front();

  // Each adapter was closed by its server's end and opened again by the fresh one.
  for (const fs::path& adapter : {lor1_, dmx_}) {
    SCOPED_TRACE(adapter.filename().string());
    const auto record = RecordOf(adapter);
    const auto closed = std::find_if(record.begin(), record.end(), [&](const RecordEntry& e) {
      return e.call == "Close" && e.monotonic_ns > started;
    });
    ASSERT_NE(closed, record.end());
    ASSERT_NE(
        std::find_if(closed, record.end(), [](const RecordEntry& e) { return e.call == "Open"; }),
        record.end());
  }
  // The fresh server's first packets put the show's state at that moment back; then the close.
  const auto lor = RecordOf(lor1_);
  const auto closed = std::find_if(lor.begin(), lor.end(), [&](const RecordEntry& e) {
    return e.call == "Close" && e.monotonic_ns > started;
  });
  const PerUnit after = ActualPackets(std::vector<RecordEntry>(closed, lor.end()), started);
  const int32_t close = (kShowSeconds * 10 - 4) * kSamplesPerSecond / 10;
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    EXPECT_EQ(BodiesOf(after, unit),
              StateThenCloseBodies(channels_, composed_, 3 * kSamplesPerSecond, close, unit));
  }
  // The universe too plays on after its server's restart, lit as the show leaves it.
  const auto frames = Dmx(RecordOf(dmx_), started);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()[1], (240 - 60) * 107 / 100);
}

// The editor's repeat: one run after the other. No server is started again, and the DMX adapter
// writes at most one frame of the last repeat's close between its end and the opening of the
// next, never a dark one; a frame more for each 30 ms the machine kept the run or the server
// from a core.
TEST_F(LightsStateEndToEnd, RepeatsFollowEachOtherWithinAFrame) {
  constexpr int64_t kDmxFrameNs = 30'000'000;
  std::vector<int64_t> ended;
  StallMeter stalls;
  const int64_t started = NowNs();
  for (int repeat = 0; repeat < 3; ++repeat) {
    engine_->PlaybackLoop(*host_, false);
    ended.push_back(NowNs());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<int64_t> at;
  const auto frames = Dmx(RecordOf(dmx_), started, &at);
  const uint8_t dimmed = (240 - 60) * 107 / 100;
  for (size_t k = 0; k + 1 < ended.size(); ++k) {
    SCOPED_TRACE("after repeat " + std::to_string(k + 1));
    // The show ends with slot 1 dimmed; the next repeat opens it at full.
    size_t i = 0;
    while (i < frames.size() && at[i] <= ended[k]) ++i;
    size_t stale = 0;
    while (i < frames.size() && frames[i][1] != 255) {
      EXPECT_EQ(frames[i][1], dimmed) << "a frame between the repeats";
      ++stale;
      ++i;
    }
    ASSERT_LT(i, frames.size());
    const int64_t waited = stalls.WaitedNs(ended[k], at[i]);
    EXPECT_LE(stale, 1 + static_cast<size_t>((waited + kDmxFrameNs - 1) / kDmxFrameNs))
        << (at[i] - ended[k]) / 1'000'000 << " ms to the opening, " << waited / 1'000'000
        << " ms of it waiting for a core";
  }
  // The serial-network server was started once, by the first repeat; no copy came to find its
  // adapter held.
  std::ifstream in(velkin::app::ProgramFolder() / "adapters_log.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t starts = 0;
  for (size_t p = text.find("Checking for adapter VKLOR001", log_start_); p != std::string::npos;
       p = text.find("Checking for adapter VKLOR001", p + 1)) {
    ++starts;
  }
  EXPECT_EQ(starts, 1u);
  EXPECT_TRUE(log_.empty()) << log_.front();
}

}  // namespace
