// "velkin_scheduler /test=" stopped by a signal in the middle of a lit show: every circuit the
// show drove goes off and the DMX universe dark, through the real servers, before the adapters
// close.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/process/process.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/output_setup.h"

extern char** environ;

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace modPlayback::show_test;

constexpr int kSeconds = 20;

bool PortFree(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return free;
}

bool WaitFor(const std::function<bool()>& done, seconds bound) {
  const auto end = steady_clock::now() + bound;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

VelkinData3::EventRecord Off(int32_t device, int32_t mask) {
  VelkinData3::EventRecord r;
  r.Network = 1;
  r.Device = device;
  r.Channel = mask;
  r.Command = VelkinData3::EventCommand::kSetIntensity;
  r.StartIntensity = r.EndIntensity = 240;
  return r;
}

TEST(SchedulerLightsOff, ASignalMidShowLeavesEveryDrivenCircuitOffAndTheUniverseDark) {
  if (!WaitFor([] { return PortFree(5506) && PortFree(15005); }, seconds{20})) {
    GTEST_SKIP() << "the output servers' ports stay held by another program";
  }
  const fs::path home = app::ProgramFolder();
  const fs::path adapters = test::FreshDir("adapters");
  setenv("VELKIN_VIRTUAL_ADAPTERS", adapters.c_str(), 1);
  const fs::path lor1 =
      ftdi::VirtualBackend::Declare(adapters, "lor1", "VKLOR001", "Kestro USB-485");
  const fs::path dmx = ftdi::VirtualBackend::Declare(adapters, "dmx", "VKDMX001", "DMX USB PRO");
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});
  std::array<transport::AdapterAssignment, 32> nets{};
  nets[0] = {"VKLOR001", 0};
  nets[31] = {"VKDMX001", 0};
  transport::AdapterAssignmentFile::WriteAssignments(
      transport::AdapterAssignmentFile::DefaultPath(), nets);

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

  struct StopServersAtEnd {
    ~StopServersAtEnd() { process::ExecInstalledAndWait("Quellport", {"-silent"}); }
  } stop_servers;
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

  const auto record = [](const fs::path& d) {
    return ftdi::ReadAdapterRecord(fs::path(d).replace_extension(".record"));
  };
  // The opening lit unit 1; the show is under way.
  ASSERT_TRUE(WaitFor([&] { return ActualPackets(record(lor1), 0).count(1) > 0; }, seconds{120}))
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
  const auto closed = [&](const fs::path& d) {
    const auto r = record(d);
    return !r.empty() && r.back().call == "Close";
  };
  ASSERT_TRUE(WaitFor([&] { return closed(lor1) && closed(dmx); }, seconds{15}));

  const PerUnit after = ActualPackets(record(lor1), signalled);
  const PerUnit off = ExpectedPackets(
      1, channels, std::vector<VelkinData3::EventRecord>{Off(1, 0x000F), Off(5, 1)});
  EXPECT_EQ(after.size(), 2u);
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    ASSERT_TRUE(after.count(unit));
    std::vector<Bytes> got, want;
    for (const Packet& p : after.at(unit)) got.push_back(p.body);
    for (const Packet& p : off.at(unit)) want.push_back(p.body);
    EXPECT_EQ(got, want);
  }
  std::vector<Bytes> frames;
  for (const auto& e : record(dmx)) {
    if (e.call == "Write" && e.bytes.size() == 513) frames.push_back(e.bytes);
  }
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Bytes& f) { return f[1] != 0; }));
  EXPECT_EQ(frames.back(), Bytes(513, 0));
}

}  // namespace
}  // namespace velkin::scheduler
