// The unattended scheduler as a user runs it: "velkin_scheduler /start" in its own process, a
// season item with an opener, a loop and a closer, the real serial-network server and a virtual
// adapter. What the adapter records is what the encoders make of each sequence, in show order.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "scheduler/schedule_store.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/scheduler/schedule_fixture.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "vavoviruv/playback/output_setup.h"

extern char** environ;

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace modPlayback::show_test;
using modPlayback::kSamplesPerSecond;
using test::WaitFor;

constexpr int kSeconds = 5;

// A sequence of kSeconds driving circuit `circuit` of unit 1 on network 1 to its own tone, the
// song `song`.wav; saved as `name`.qvs. Returns the unit-1 packets the server makes of it.
std::vector<Bytes> MakeSequence(const fs::path& dir, const std::string& name, int32_t circuit,
                                const std::string& song) {
  const fs::path tone = dir / (song + ".wav");
  media::test::WriteWav(tone, media::test::ToneSamples(kSeconds));
  VelkinData3::File f;
  auto& ch = *f.Channels();
  auto& ev = *f.Events();
  const int32_t r = ch.Add(1, 1, circuit, name, 1);
  ch.SetDeviceType(r, 6);
  const int32_t levels[] = {240, 60, 120, 1};
  for (int k = 0; k < 2 * kSeconds - 1; ++k) {
    const int32_t e = ev.Add(1, 1, circuit, static_cast<int32_t>((0.25 + 0.5 * k) * kSamplesPerSecond), true);
    ev.SetCommand(e, VelkinData3::EventCommand::kSetIntensity);
    ev.SetStartIntensity(e, levels[k % 4]);
    ev.SetEndIntensity(e, levels[k % 4]);
  }
  f.Length = kSeconds * kSamplesPerSecond;
  f.Title = name;
  f.AVFile = tone.string();
  f.Save((dir / (name + ".qvs")).string(), VelkinData3::FileTypeQVS);
  const auto composed = Composed(f);
  const auto channels = modPlayback::ReadChannelSetups(*f.Channels());
  return BodiesOf(ExpectedPackets(1, channels, composed), 1);
}

class SchedulerEndToEnd : public ::testing::Test {
 protected:
  const fs::path home = app::ProgramFolder();
  fs::path lor1, songs;
  std::vector<Bytes> opener, loop, closer;
  pid_t pid = 0;
  std::unique_ptr<test::OwnedServers> servers;

  void SetUp() override {
    servers = std::make_unique<test::OwnedServers>();
    if (!servers->Free()) GTEST_SKIP() << servers->Why();
    lor1 = DeclareAdapters(test::FreshDir("adapters"), {{"lor1", "VKLOR001", 1}})[0];
    fs::remove(home / "adapters.dat");
    lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});
    songs = test::FreshDir("songs");
    opener = MakeSequence(songs, "opener", 1, "opener");
    // A song name the sequence file stores in Windows-1252.
    loop = MakeSequence(songs, "loop", 2, "Noël");
    closer = MakeSequence(songs, "closer", 3, "closer");
    ASSERT_FALSE(opener.empty());
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    servers.reset();
  }

  // 1 November to 6 January, every day, 18:00 to 18:15: opener, a loop of one, closer.
  void PutSeason() {
    ScheduleStore store(home / "Shows");
    store.Load();
    ScheduleItem it = test::SeasonItem();
    it.open_sequence = (songs / "opener.qvs").string();
    it.close_sequence = (songs / "closer.qvs").string();
    store.Put(it);
    store.SaveList("SEASON", {(songs / "loop.qvs").string()});
  }

  void Launch(const std::string& argument) {
    const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_scheduler";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    setenv("VELKIN_TEST_LOCAL_TIME", "2026-11-20 18:14:40", 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    unsetenv("VELKIN_TEST_LOCAL_TIME");
  }

  // The packets of unit 1 the adapter has recorded, heartbeats aside.
  std::vector<Bytes> Unit1() const {
    if (!fs::exists(fs::path(lor1).replace_extension(".record"))) return {};
    return BodiesOf(ActualPackets(RecordOf(lor1), 0), 1);
  }

  // Waits until the recording ends with `last` (or the process ends); then SIGTERM must end it
  // with status 0.
  void PlayUntilThenTerminate(const std::vector<Bytes>& last, size_t at_least) {
    int status = -1;
    bool ended = false;
    const bool done = WaitFor(
        [&] {
          if (waitpid(pid, &status, WNOHANG) == pid) return ended = true;
          const auto got = Unit1();
          return got.size() >= at_least && std::equal(last.rbegin(), last.rend(), got.rbegin());
        },
        seconds{120});
    if (ended) pid = 0;
    ASSERT_TRUE(done && !ended) << "the scheduler did not play to the end (status " << status << ")";
    // The last event comes a quarter second before its song ends; a signal before then stops a
    // run early, which rightly turns its circuits off. Let the song end first.
    std::this_thread::sleep_for(milliseconds(1500));
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}));
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(home / "velkin.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  }
};

TEST_F(SchedulerEndToEnd, StartPlaysOpenerRoundsAndCloserToTheAdapter) {
  PutSeason();
  Launch("/start");
  // The closer's packets follow the loop's rounds: wait for the closer's last one.
  PlayUntilThenTerminate(closer, opener.size() + loop.size() + closer.size());

  // The opener once, the loop in whole rounds, then the closer.
  const auto got = Unit1();
  const size_t middle = got.size() - opener.size() - closer.size();
  ASSERT_EQ(middle % loop.size(), 0u) << got.size();
  const size_t rounds = middle / loop.size();
  EXPECT_GE(rounds, 1u);
  std::vector<Bytes> want = opener;
  for (size_t i = 0; i < rounds; ++i) want.insert(want.end(), loop.begin(), loop.end());
  want.insert(want.end(), closer.begin(), closer.end());
  EXPECT_EQ(got, want);
}

// "/test=" plays the one sequence (an argument a shell has stripped of its quotes), then the
// window waits; nothing else plays although a show is due.
TEST_F(SchedulerEndToEnd, TestArgumentPlaysOneSequence) {
  PutSeason();
  Launch("/test=" + (songs / "loop.qvs").string());
  PlayUntilThenTerminate(loop, loop.size());
  EXPECT_EQ(Unit1(), loop);
}

// A signal while "/test=" plays stops the sequence, then ends the program with status 0.
TEST_F(SchedulerEndToEnd, SignalDuringTheTestSequenceStopsItAndEnds) {
  Launch("/test=" + (songs / "loop.qvs").string());
  ASSERT_TRUE(WaitFor([&] { return !Unit1().empty(); }, seconds{120})) << "nothing played";
  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}));
  pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(Unit1().size(), loop.size());
}

}  // namespace
}  // namespace velkin::scheduler
