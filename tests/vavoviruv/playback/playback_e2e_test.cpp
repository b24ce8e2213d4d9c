// A composed show played against its media, through the real output servers, to virtual
// adapters: what the adapters record is what the encoders make of the show.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "data_model/file.h"
#include "data_model/sequence_format.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "platform/process/process.h"
#include "servers/lor_server/unit_command_handler.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;

constexpr int32_t kShowSamples = 20 * kSamplesPerSecond;

constexpr int64_t kHalfSecond = 500'000'000;

void ComparePackets(const char* what, const PerUnit& expected, const PerUnit& actual,
                    int64_t zero_ns) {
  ASSERT_FALSE(expected.empty()) << what;
  for (const auto& [unit, packets] : expected) {
    const auto it = actual.find(unit);
    ASSERT_NE(it, actual.end()) << what << " unit " << unit;
    const auto& got = it->second;
    ASSERT_EQ(got.size(), packets.size()) << what << " unit " << unit;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].body, packets[i].body) << what << " unit " << unit << " packet " << i;
      const int64_t due = MediaTimeNs(zero_ns, packets[i].at);
      EXPECT_LT(std::llabs(got[i].at - due), kHalfSecond) << what << " unit " << unit << " " << i;
    }
  }
  for (const auto& [unit, packets] : actual) {
    EXPECT_TRUE(expected.count(unit)) << what << ": packets for unit " << unit;
  }
}

void CompareDmx(const SlotChanges& expected, const SlotChanges& actual, int64_t zero_ns) {
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [slot, changes] : expected) {
    const auto it = actual.find(slot);
    ASSERT_NE(it, actual.end()) << "slot " << slot;
    ASSERT_EQ(it->second.size(), changes.size()) << "slot " << slot;
    for (size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(it->second[i].first, changes[i].first) << "slot " << slot << " change " << i;
      const int64_t due = MediaTimeNs(zero_ns, changes[i].second);
      EXPECT_LT(std::llabs(it->second[i].second - due), kHalfSecond) << "slot " << slot;
    }
  }
}

bool WaitFor(const std::function<bool()>& done, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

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

// Whatever happens to the test, the servers it started do not outlive it.
struct StopServersAtEnd {
  ~StopServersAtEnd() { velkin::process::ExecInstalledAndWait("Quellport", {"-silent"}); }
};

TEST(PlaybackEndToEnd, ComposedShowReachesVirtualAdaptersThroughTheServersTwice) {
  // Servers of some other program (an earlier run stopped by hand) may still hold the ports.
  if (!WaitFor([] { return PortFree(5506) && PortFree(5507) && PortFree(15005); }, 20000)) {
    GTEST_SKIP() << "the output servers' ports stay held by another program";
  }
  const fs::path home = velkin::app::ProgramFolder();
  const fs::path adapters = velkin::test::FreshDir("adapters");
  setenv("VELKIN_VIRTUAL_ADAPTERS", adapters.c_str(), 1);
  using velkin::ftdi::VirtualBackend;
  const fs::path lor1 = VirtualBackend::Declare(adapters, "lor1", "VKLOR001", "Kestro USB-485");
  const fs::path lor2 = VirtualBackend::Declare(adapters, "lor2", "VKLOR002", "Kestro USB-485");
  const fs::path dmx = VirtualBackend::Declare(adapters, "dmx", "VKDMX001", "DMX USB PRO");
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001", "VKLOR002"});
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  nets[0] = {"VKLOR001", 0};
  nets[1] = {"VKLOR002", 57600};
  nets[31] = {"VKDMX001", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(
      velkin::transport::AdapterAssignmentFile::DefaultPath(), nets);

  const fs::path tone = home / "tone.wav";
  velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(20.0));

  VelkinData3::File show;
  BuildShow(show, 20);
  show.Compose();
  const auto bytes = velkin::app::ReadFileBytes(VelkinData3::modSequenceFile::CachePath(
      VelkinData3::modSequenceFile::kComposedFile));
  const std::vector<VelkinData3::EventRecord> composed = VelkinData3::modSequenceFile::BytesToRecords(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1);
  ASSERT_GT(composed.size(), 400u);

  velkin::media::MediaPlayer player(std::make_unique<velkin::media::NullAudioOutput>());
  player.RenderFile(tone);
  MediaPlayerClock media(player);
  ShowRunnerHost host(media);
  std::vector<std::string> log;
  PlaybackServices services;
  services.log = [&](const std::string& line) { log.push_back(line); };
  PlaybackEngine engine(services);
  engine.Ports().SetControls(&host.controls);
  host.state.OutputMode = kLightsOnly;
  host.state.UseD2XXEngine = true;
  host.state.PlayFromSample = 0;
  host.state.PlayToSample = kShowSamples;
  host.state.ComposedEvents = composed;
  host.state.Channels = show.Channels().get();

  const auto channels = ReadChannelSetups(*show.Channels());
  const PerUnit expected1 = ExpectedPackets(1, channels, composed);
  const PerUnit expected2 = ExpectedPackets(2, channels, composed);
  const SlotChanges expected_dmx = ExpectedDmx(composed);

  StopServersAtEnd stop_servers;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    host.offsets.clear();
    const int64_t started = NowNs();
    engine.PlaybackLoop(host, true);
    const int64_t ended = NowNs();
    EXPECT_GE(ended - started, 19'000'000'000) << "the run played the show to its end";
    // The servers flush within milliseconds; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t zero = host.MediaZeroNs();
    using velkin::ftdi::ReadAdapterRecord;
    const auto rec = [](const fs::path& decl) {
      return ReadAdapterRecord(fs::path(decl).replace_extension(".record"));
    };
    ComparePackets("network 1", expected1, ActualPackets(rec(lor1), started), zero);
    ComparePackets("network 2", expected2, ActualPackets(rec(lor2), started), zero);
    CompareDmx(expected_dmx, ActualDmx(rec(dmx), started), zero);
  }
  EXPECT_TRUE(log.empty()) << log.front();

  // The stopper ends both servers: each closes its adapter.
  ASSERT_TRUE(engine.Launcher().StartStopper({"-silent"}));
  const auto closed = [](const fs::path& decl) {
    const auto r = velkin::ftdi::ReadAdapterRecord(fs::path(decl).replace_extension(".record"));
    return !r.empty() && r.back().call == "Close";
  };
  EXPECT_TRUE(WaitFor([&] { return closed(lor1) && closed(lor2) && closed(dmx); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return !engine.Launcher().StopperRunning(); }, 15000));
}

}  // namespace
