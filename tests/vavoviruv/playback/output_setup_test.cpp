#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <utility>

#include "data_model/channels.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/output_setup.h"

namespace {

using namespace modPlayback;
using modPlayback::test::Datagram;
using modPlayback::test::EngineFixture;
using velkin::transport::AdapterAssignment;
using velkin::transport::AdapterAssignmentFile;
namespace fs = std::filesystem;

std::vector<UnitCommandRecord> Records(const std::vector<uint8_t>& datagram) {
  std::vector<UnitCommandRecord> out;
  for (size_t at = 0; at + UnitCommandRecord::kSize <= datagram.size(); at += 28) {
    out.push_back(UnitCommandRecord::ReadFrom(datagram.data() + at));
  }
  return out;
}

UnitCommandRecord TypeRecord(int16_t unit, int32_t type) {
  UnitCommandRecord r;
  r.Unit = unit;
  r.Flags = UDP_CMD_SET_UNIT_TYPE;
  r.Value1 = type;
  return r;
}

ChannelSetup At(int32_t network, int32_t device, int32_t channel, int32_t type) {
  ChannelSetup c;
  c.Network = network;
  c.Device = device;
  c.Channel = channel;
  c.DeviceType = type;
  return c;
}

struct Sent {
  int32_t network;
  std::vector<uint8_t> bytes;
};

std::vector<Sent> SetUpRecords(const std::vector<ChannelSetup>& channels) {
  std::vector<Sent> sent;
  UnitTable units([&](int32_t n, std::span<const uint8_t> d) {
    sent.push_back({n, {d.begin(), d.end()}});
  });
  QueueUnitSetup(channels, units);
  return sent;
}

TEST(UnitSetup, OneControllerAnnouncesItsTypeOncePerChannelInOneDatagram) {
  std::vector<ChannelSetup> channels;
  for (int c = 1; c <= 16; ++c) channels.push_back(At(1, 5, c, DeviceType::kKestroPl16));
  const auto sent = SetUpRecords(channels);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].network, 1);
  ASSERT_EQ(sent[0].bytes.size(), 449u);
  EXPECT_EQ(sent[0].bytes.back(), 0);
  for (const UnitCommandRecord& r : Records(sent[0].bytes)) EXPECT_EQ(r, TypeRecord(5, 1));
}

TEST(UnitSetup, QueuesFlushAboveFortyRecordsSoNoDatagramPassesFortyFour) {
  struct Case {
    const char* name;
    std::vector<ChannelSetup> channels;
    std::vector<std::pair<int32_t, size_t>> datagrams;  // network, records
  };
  std::vector<ChannelSetup> plain41, plain42, forty_and_rgb;
  for (int i = 0; i < 42; ++i) {
    const auto c = At(2, 1 + i / 16, 1 + i % 16, DeviceType::kGenericLor1);
    if (i < 41) plain41.push_back(c);
    plain42.push_back(c);
  }
  for (int i = 0; i < 40; ++i) forty_and_rgb.push_back(At(3, 1 + i / 16, 1 + i % 16, 5));
  ChannelSetup rgb = At(3, 9, 1, DeviceType::kRgbChannel);
  rgb.GreenUnit = 10;
  rgb.BlueUnit = 11;
  rgb.GreenCircuit = 2;
  rgb.BlueCircuit = 3;
  forty_and_rgb.push_back(rgb);
  const Case cases[] = {
      // The 41st record goes at once; nothing is left for the closing send.
      {"41 plain", plain41, {{2, 41}}},
      {"42 plain", plain42, {{2, 41}, {2, 1}}},
      {"40 and an RGB channel", forty_and_rgb, {{3, 44}}},
  };
  for (const Case& c : cases) {
    const auto sent = SetUpRecords(c.channels);
    ASSERT_EQ(sent.size(), c.datagrams.size()) << c.name;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].network, c.datagrams[i].first) << c.name;
      EXPECT_EQ(sent[i].bytes.size(), c.datagrams[i].second * 28 + 1) << c.name;
    }
  }
  const auto rgb_records = Records(SetUpRecords(forty_and_rgb)[0].bytes);
  EXPECT_EQ(rgb_records[40], TypeRecord(9, 1));
  EXPECT_EQ(rgb_records[41], TypeRecord(10, 1));
  EXPECT_EQ(rgb_records[42], TypeRecord(11, 1));
  EXPECT_EQ(rgb_records[43].Flags, UDP_CMD_SET_RGB_MAP);
  EXPECT_EQ(rgb_records[43].Value1, 10 + 11 * 65536);
  EXPECT_EQ(rgb_records[43].Value2, 2 + 3 * 65536);
}

TEST(UnitSetup, RecordsByDeviceType) {
  UnitCommandRecord map;
  map.Unit = 16;
  map.Circuit = 3;
  map.Flags = UDP_CMD_SET_RGB_MAP;
  map.Value1 = 0x120011;
  map.Value2 = 0x30003;
  struct Case {
    int32_t type;
    std::vector<UnitCommandRecord> records;
  };
  const Case cases[] = {
      {DeviceType::kEmberlet, {TypeRecord(16, 1), TypeRecord(17, 1), TypeRecord(18, 1), map}},
      {5, {TypeRecord(16, 1)}},  {7, {TypeRecord(16, 1)}},  {8, {TypeRecord(16, 2)}},
      {10, {TypeRecord(16, 2)}}, {1, {TypeRecord(16, 0)}},  {4, {TypeRecord(16, 0)}},
      {13, {TypeRecord(16, 0)}}, {-1, {TypeRecord(16, 0)}},
  };
  for (const Case& c : cases) {
    const auto sent = SetUpRecords({At(4, 16, 3, c.type)});
    ASSERT_EQ(sent.size(), 1u) << c.type;
    EXPECT_EQ(Records(sent[0].bytes), c.records) << c.type;
  }
}

TEST(UnitSetup, AddressesOutsideTheServedNetworksGiveNothing) {
  for (const ChannelSetup& c : {At(32, 1, 1, 5), At(0, 1, 1, 5), At(1, 241, 1, 5), At(1, 0, 1, 5),
                                At(-1, 0, 0, 5), At(33, 1, 1, 5)}) {
    EXPECT_TRUE(SetUpRecords({c}).empty()) << c.Network << "," << c.Device;
  }
}

TEST(DeviceTypeMapBuild, ANewChannelAtNetworkMinusOneSpoilsNothingAfterIt) {
  DeviceTypeMap map;
  const std::vector<ChannelSetup> channels = {At(1, 2, 1, 5), At(-1, 0, 0, 0),
                                              At(1, 3, 1, DeviceType::kEmberlet),
                                              At(1, 2, 2, DeviceType::kRgbChannel), At(32, 4, 1, 9)};
  BuildDeviceTypeMap(channels, map);
  EXPECT_EQ(map.Get(1, 3), DeviceType::kEmberlet);
  EXPECT_EQ(map.Get(1, 2), DeviceType::kRgbChannel);  // the later channel of the unit wins
  EXPECT_EQ(map.Get(32, 4), 9);
  EXPECT_EQ(map.Get(1, 9), DeviceType::kNone);
}

TEST(ReadChannelSetups, TakesRowsAfterTheReservedOneAndTheRgbSettings) {
  VelkinData3::Channels channels;
  const int32_t row = channels.Add(2, 7, 1, "Tree RGB", 1);
  channels.SetDeviceType(row, DeviceType::kRgbChannel);
  for (int s = 16; s <= 19; ++s) channels.SetSetting(row, s, s * 10);
  channels.SetDeviceType(channels.Add(2, 8, 1, "Star", 2), 6);
  const auto setups = ReadChannelSetups(channels);
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0].Network, 2);
  EXPECT_EQ(setups[0].Device, 7);
  EXPECT_EQ(setups[0].GreenUnit, 160);
  EXPECT_EQ(setups[0].BlueUnit, 170);
  EXPECT_EQ(setups[0].GreenCircuit, 180);
  EXPECT_EQ(setups[0].BlueCircuit, 190);
  EXPECT_EQ(setups[1].DeviceType, 6);
}

// Output set-up through a whole run: the media runs and reaches its end at once.
class OutputRun : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    host.state.OutputMode = kLightsOnly;
    host.state.UseD2XXEngine = true;
    host.state.PlayToSample = 2;
    host.state.Channels = &channels;
    const int32_t row = channels.Add(1, 5, 1, "Arch", 1);
    channels.SetDeviceType(row, 6);
  }
  void Assign(std::array<AdapterAssignment, 32> networks) {
    AdapterAssignmentFile::WriteAssignments(adapter_file, networks);
  }
  VelkinData3::Channels channels;
};

TEST_F(OutputRun, NoAdapterFileStartsNothingAndMakesNoFile) {
  engine->PlaybackLoop(host, false);
  EXPECT_TRUE(launcher->started.empty());
  EXPECT_FALSE(fs::exists(adapter_file));
  // The sockets are made all the same, and the set-up goes out.
  EXPECT_EQ(transport->opened, 32);
  EXPECT_EQ(transport->To(5506).size(), 1u);
}

TEST_F(OutputRun, StartsEveryConfiguredServerFromAnArgumentList) {
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  nets[2] = {"Q;9$(x)", 57600};  // shell characters travel as one plain argument
  nets[31] = {"DMX00001", 250000};
  Assign(nets);
  // A serial no adapter can have (written by hand) means no adapter.
  {
    std::fstream f(adapter_file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(AdapterAssignmentFile::SerialOffset(5));
    f.write("A;rm -rf", 8);
  }
  engine->PlaybackLoop(host, false);
  const std::vector<std::vector<std::string>> expected = {
      {"VelkinDMXHack", "DMX00001"},
      {"VelkinSvrKestroLOR", "-adapter", "A1B2C3D4", "-network", "1", "-baud", "115200"},
      {"VelkinSvrKestroLOR", "-adapter", "Q;9$(x)", "-network", "3", "-baud", "57600"},
  };
  EXPECT_EQ(launcher->started, expected);
  // Every run starts them again.
  engine->PlaybackLoop(host, false);
  EXPECT_EQ(launcher->started.size(), 6u);
}

TEST_F(OutputRun, ComEngineStartsOnlyTheDmxServer) {
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  nets[31] = {"DMX00001", 0};
  Assign(nets);
  host.state.UseD2XXEngine = false;
  engine->PlaybackLoop(host, false);
  ASSERT_EQ(launcher->started.size(), 1u);
  EXPECT_EQ(launcher->started[0][0], "VelkinDMXHack");
  EXPECT_EQ(transport->opened, 1);
  EXPECT_TRUE(transport->To(5506).empty());
}

TEST_F(OutputRun, AServerAlreadyServingItsPortIsNotStartedAgain) {
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  nets[2] = {"B1B2C3D4", 0};
  nets[31] = {"DMX00001", 0};
  Assign(nets);
  std::vector<int32_t> asked;
  launcher->live = [&](int32_t port) {
    asked.push_back(port);
    return port == 5506 || port == 15005;
  };
  engine->PlaybackLoop(host, false);
  // The set-up asks each port once; only the start that ended at once (this launcher gives no
  // notice) is asked about again: does another server serve its port now?
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(std::vector<int32_t>(asked.begin(), asked.begin() + 3),
            (std::vector<int32_t>{15005, 5506, 5508}));
  EXPECT_EQ(std::count(asked.begin() + 3, asked.end(), 5508), asked.end() - asked.begin() - 3);
  ASSERT_EQ(launcher->started.size(), 1u);
  EXPECT_EQ(launcher->started[0][3], "-network");
  EXPECT_EQ(launcher->started[0][4], "3");
}

// Servers a stopper is about to end are not live: the ports are looked at once it has ended.
TEST_F(OutputRun, PortsAreLookedAtOnceAStopperHasEnded) {
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  Assign(nets);
  std::atomic<bool> stopping{true};
  launcher->stopper_running = [&] { return stopping.load(); };
  bool asked_while_stopping = false;
  launcher->live = [&](int32_t) {
    asked_while_stopping = asked_while_stopping || stopping;
    return true;
  };
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stopping = false;
  });
  engine->PlaybackLoop(host, false);
  stopper.join();
  EXPECT_FALSE(asked_while_stopping);
  EXPECT_TRUE(launcher->started.empty());
}

TEST(LoopbackUdpPort, HeldWhileASocketHasIt) {
  for (const uint32_t address : {INADDR_LOOPBACK, INADDR_ANY}) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int32_t port = ntohs(a.sin_port);
    EXPECT_TRUE(InstalledProgramLauncher().ServerLive(port)) << address;
    close(fd);
    EXPECT_FALSE(InstalledProgramLauncher().ServerLive(port)) << address;
  }
  EXPECT_FALSE(LoopbackUdpPortHeld(0));
  EXPECT_FALSE(LoopbackUdpPortHeld(70000));
}

// A stand-in server: the notice's writing end, written after a delay (or never).
struct StandIn {
  explicit StandIn(int delay_ms) : delay_ms(delay_ms) {}
  ~StandIn() {
    if (writer.joinable()) writer.join();
    if (write_end >= 0) close(write_end);
  }
  void Give(velkin::process::ReadyNotice& notice) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    notice = velkin::process::ReadyNotice(ends[0]);
    write_end = ends[1];
    if (delay_ms < 0) return;  // never announces
    writer = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      announced_at = std::chrono::steady_clock::now();
      [[maybe_unused]] ssize_t n = write(write_end, "ready\n", 6);
    });
  }
  int delay_ms;
  int write_end = -1;
  std::thread writer;
  std::chrono::steady_clock::time_point announced_at;
};

TEST_F(OutputRun, SetUpWaitsForTheServersNotice) {
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  Assign(nets);
  StandIn server(300);
  launcher->give_notice = [&](velkin::process::ReadyNotice& n) { server.Give(n); };
  engine->PlaybackLoop(host, false);
  const auto setup = transport->To(5506);
  ASSERT_FALSE(setup.empty());
  EXPECT_GE(setup.front().at, server.announced_at);
  EXPECT_TRUE(log.empty());
}

TEST_F(OutputRun, AServerThatNeverAnnouncesCostsTheLimitAndALogLine) {
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  Assign(nets);
  StandIn server(-1);
  launcher->give_notice = [&](velkin::process::ReadyNotice& n) { server.Give(n); };
  const auto start = std::chrono::steady_clock::now();
  engine->PlaybackLoop(host, false);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("network 1 did not announce"), std::string::npos) << log[0];
  // The run went on; the silent server's set-up waits for its notice, should it come later.
  EXPECT_FALSE(transport->To(kDmxPort).empty());
  EXPECT_TRUE(transport->To(5506).empty());
}

TEST_F(OutputRun, SetUpWaitsWhileAStopperStillRuns) {
  std::atomic<bool> stopping{true};
  std::chrono::steady_clock::time_point stopped_at;
  launcher->stopper_running = [&] { return stopping.load(); };
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    stopped_at = std::chrono::steady_clock::now();
    stopping = false;
  });
  engine->PlaybackLoop(host, false);
  stopper.join();
  const auto setup = transport->To(5506);
  ASSERT_FALSE(setup.empty());
  EXPECT_GE(setup.front().at, stopped_at);
}

// A stop (a click, a signal) taken in a pump of the run's set-up: while a stopper still runs,
// while a server has not yet announced itself, or while the media is starting. The run ends
// there and then: the media is never started after it, the all-off is the last that leaves, and
// the log says it was stopped, not that something failed. The waits are set far longer than the
// bound the test allows (15 s against 5 s), so a wait that does not end at the stop shows.
TEST_F(OutputRun, AStopInTheSetUpEndsTheRunAtOnce) {
  namespace test = modPlayback::test;
  struct Case {
    const char* name;
    bool stopper;        // a stopper started earlier still runs
    bool silent_server;  // network 1's server never announces itself
    bool media_starts;
    int media_runs;  // the media was asked to run before the stop
  };
  const Case cases[] = {
      {"waiting for a stopper", true, false, true, 0},
      {"waiting for a server", false, true, true, 0},
      {"starting the media", false, false, false, 1},
  };
  // Unit 5 is lit from the start, so the all-off has a circuit to turn off.
  const std::vector<VelkinData3::EventRecord> events = {
      test::Ev{.Device = 5, .Start = 1, .End = 1, .Sample = -1}.Record()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackServices services;
    transport = std::make_shared<test::CapturingTransport>();
    launcher = std::make_shared<test::RecordingLauncher>();
    services.transport = transport;
    services.launcher = launcher;
    services.clock = clock;
    services.log = [this](const std::string& line) { log.push_back(line); };
    services.adapter_file = adapter_file;
    services.server_wait_ms = 15000;
    services.media_start_ms = 15000;
    engine = std::make_unique<PlaybackEngine>(services);
    log.clear();
    host.media.runs = 0;
    host.media.running = false;
    host.media.starts = c.media_starts;
    host.state.ComposedEvents = modPlayback::MakeComposedShow(events);
    host.state.PlayToSample = 88200 * 60;

    std::array<AdapterAssignment, 32> nets{};
    if (c.silent_server) nets[0] = {"A1B2C3D4", 0};
    Assign(nets);
    StandIn server(-1);
    launcher->give_notice = [&](velkin::process::ReadyNotice& n) { server.Give(n); };
    launcher->stopper_running = [&] { return c.stopper; };

    bool stopped = false, set_up_when_stopped = false;
    size_t sent_before_stop = 0, sent_at_stop = 0;
    host.on_pump = [&] {
      if (std::exchange(stopped, true)) return;
      set_up_when_stopped = engine->RunSettingUp();
      sent_before_stop = transport->sent.size();
      engine->EndRun();
      sent_at_stop = transport->sent.size();
    };
    const auto start = std::chrono::steady_clock::now();
    engine->PlaybackLoop(host, false);
    host.on_pump = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(set_up_when_stopped);
    EXPECT_FALSE(engine->RunActive());

    EXPECT_EQ(host.media.runs, c.media_runs) << "the media was started after the stop";
    EXPECT_FALSE(host.media.running);
    EXPECT_EQ(transport->sent.size(), sent_at_stop) << "something left after the all-off";
    for (size_t i = sent_before_stop; i < transport->sent.size(); ++i) {
      const Datagram& d = transport->sent[i];
      if (d.port == kDmxPort) {
        EXPECT_EQ(d.bytes, std::vector<uint8_t>(513, 0));
        continue;
      }
      for (const UnitCommandRecord& r : Records(d.bytes)) {
        if (r.Flags != 0) {
          EXPECT_EQ(r.Value1, 240) << "a level of the show after the stop";
        }
      }
    }
    if (c.media_runs > 0) {
      // Lit by the opening state: the off for unit 5 left at the stop.
      const auto first = transport->sent.begin() + static_cast<std::ptrdiff_t>(sent_before_stop);
      EXPECT_TRUE(std::any_of(first, transport->sent.end(),
                              [](const Datagram& d) { return d.port == 5506; }));
    }
    EXPECT_FALSE(host.state.BackupSuspended);
    for (const std::string& line : log) {
      EXPECT_EQ(line.find("abandoned"), std::string::npos) << line;
    }
    EXPECT_EQ(log, std::vector<std::string>{"Playback: The run was stopped during its set-up"});
  }
}

// This program's stopper started (from a menu) while the set-up waits for a server: the output
// is taken as it is mid-show. The show's opening state, DMX image included, never leaves, only
// the universe's zeros; the window says why, and the silent server is not waited for any more.
TEST_F(OutputRun, AStopperStartedWhileTheServersStartTakesTheOutput) {
  namespace test = modPlayback::test;
  std::array<AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  Assign(nets);
  StandIn server(-1);
  launcher->give_notice = [&](velkin::process::ReadyNotice& n) { server.Give(n); };
  // Unit 5 and the universe's first slot lit from the start.
  const std::vector<VelkinData3::EventRecord> events = {
      test::Ev{.Device = 5, .Start = 1, .End = 1, .Sample = -1}.Record(),
      test::Ev{.Device = 1, .Start = 1, .End = 1, .Network = 32, .Sample = -1}.Record()};
  host.state.ComposedEvents = modPlayback::MakeComposedShow(events);
  bool announced = false;
  host.on_pump = [&] {
    if (std::exchange(announced, true)) return;
    StopperStarting();
  };
  engine->PlaybackLoop(host, false);
  host.on_pump = nullptr;

  ASSERT_TRUE(announced);
  EXPECT_TRUE(transport->To(5506).empty());
  const auto frames = transport->To(kDmxPort);
  ASSERT_FALSE(frames.empty());
  for (const Datagram& d : frames) {
    EXPECT_EQ(d.bytes, std::vector<uint8_t>(513, 0)) << "the opening image left";
  }
  EXPECT_NE(std::find(host.sub_statuses.begin(), host.sub_statuses.end(), kOutputStoppedStatus),
            host.sub_statuses.end());
  EXPECT_TRUE(log.empty()) << log.front();
}

// The real sockets: set-up datagrams reach a listener on the server's port over loopback.
TEST(OutputOnLoopback, SetUpDatagramReachesTheNetworkPort) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(5506);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  LoopbackTransport transport;
  test::RecordingLauncher launcher;
  OutputSession session(transport, launcher, [](std::string_view, std::string_view) {});
  session.OpenNetworks();
  UnitTable units([&](int32_t n, std::span<const uint8_t> d) { session.SendNetwork(n, d); });
  std::vector<ChannelSetup> channels;
  for (int c = 1; c <= 16; ++c) channels.push_back(At(1, 5, c, 6));
  QueueUnitSetup(channels, units);

  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  uint8_t buf[2048];
  EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 449);
  EXPECT_EQ(UnitCommandRecord::ReadFrom(buf), TypeRecord(5, 1));
  session.Release();
  close(fd);
}

}  // namespace
