// "velkin_scheduler /test=" stopped by a signal in the middle of a lit show: every circuit the
// show drove goes off and the DMX universe dark, through the real servers, before the adapters
// close.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/process/process.h"
#include "tests/platform/media/media_fixtures.h"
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
using test::WaitFor;

constexpr int kSeconds = 20;

TEST(SchedulerLightsOff, ASignalMidShowLeavesEveryDrivenCircuitOffAndTheUniverseDark) {
  test::OwnedServers servers;
  if (!servers.Free()) GTEST_SKIP() << servers.Why();
  const fs::path home = app::ProgramFolder();
  const auto adapters = DeclareAdapters(test::FreshDir("adapters"),
                                        {{"lor1", "VKLOR001", 1}, {"dmx", "VKDMX001", 32}});
  const fs::path& lor1 = adapters[0];
  const fs::path& dmx = adapters[1];
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});

  const fs::path songs = test::FreshDir("songs");
  const fs::path tone = songs / "lit.wav";
  media::test::WriteWav(tone, media::test::ToneSamples(kSeconds));
  VelkinData3::File show;
  BuildLitShow(show, kSeconds);
  show.Title = "lit";
  show.AVFile = tone.string();
  const fs::path sequence = songs / "lit.qvs";
  show.Save(sequence.string(), VelkinData3::FileTypeQVS);
  const auto channels = modPlayback::ReadChannelSetups(*show.Channels());

  const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_scheduler";
  const std::string argument = "/test=" + sequence.string();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  struct KillAtEnd {
    pid_t& pid;
    ~KillAtEnd() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } kill_at_end{pid};

  // The opening lit unit 1; the show is under way.
  ASSERT_TRUE(WaitFor([&] { return ActualPackets(RecordOf(lor1), 0).count(1) > 0; }, seconds{120}))
      << "nothing played";
  std::this_thread::sleep_for(milliseconds(1500));
  const int64_t signalled = NowNs();
  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}));
  pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Only then the servers stop and close their adapters.
  ASSERT_EQ(process::ExecInstalledAndWait("Quellport", {"-silent"}), 0);
  ASSERT_TRUE(WaitFor([&] { return AdapterClosed(lor1) && AdapterClosed(dmx); }, seconds{15}));

  const PerUnit after = ActualPackets(RecordOf(lor1), signalled);
  const PerUnit off = ExpectedPackets(
      1, channels, std::vector<VelkinData3::EventRecord>{Off(1, 0x000F), Off(5, 1)});
  EXPECT_EQ(after.size(), 2u);
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    ASSERT_TRUE(after.count(unit));
    EXPECT_EQ(BodiesOf(after, unit), BodiesOf(off, unit));
  }
  std::vector<Bytes> frames;
  for (const auto& e : RecordOf(dmx)) {
    if (e.call == "Write" && e.bytes.size() == 513) frames.push_back(e.bytes);
  }
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Bytes& f) { return f[1] != 0; }));
  EXPECT_EQ(frames.back(), Bytes(513, 0));
}

}  // namespace
}  // namespace velkin::scheduler
