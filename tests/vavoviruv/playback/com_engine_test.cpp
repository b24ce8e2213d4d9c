#include <gtest/gtest.h>

#include "tests/support/pty.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"

namespace {

using namespace modPlayback;
using modPlayback::test::EngineFixture;
using velkin::test::Pty;
using Bytes = std::vector<uint8_t>;

const Bytes kGreeting = {0x00, 0xFF, 0x81, 0x00};
const Bytes kBeat = {0x00, 0xFF, 0x81, 0x56, 0x00};

Bytes Repeat(const Bytes& b, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Networks 1 and 2 on COM3 (56000) and COM4 (19200), network 5 on a COM9 the machine lacks.
class ComEngine : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com3.ok() && com4.ok());
    velkin::test::MapComPorts(velkin::test::FreshDir("config"),
                              {{3, com3.path()}, {4, com4.path()}, {9, "/dev/velkin-none"}});
    host.state.UseD2XXEngine = false;
    engine->Ports().AssignNetworkPort(1, 3, 56000);
    engine->Ports().AssignNetworkPort(2, 4, 19200);
    engine->Ports().AssignNetworkPort(5, 9, 56000);
  }
  Pty com3, com4;
};

TEST_F(ComEngine, OpeningGreetsEachPortSevenTimesThenBeatsEveryHalfSecond) {
  engine->OpenOutputPorts(host, false);
  EXPECT_EQ(host.controls(1).Settings(), "56000,N,8,1");
  EXPECT_EQ(host.controls(2).Settings(), "19200,N,8,1");
  const Bytes opening = Join(Repeat(kGreeting, 7), kBeat);
  EXPECT_EQ(com3.Read(), opening);
  EXPECT_EQ(com4.Read(), opening);
  EXPECT_EQ(host.pumps, 14);  // a pump after every greeting of the two present ports

  // The missing port got its settings, and nothing else.
  EXPECT_EQ(host.controls(3).Settings(), "56000,N,8,1");
  EXPECT_FALSE(host.controls(3).PortOpen());

  // The greeting stays in the frame string for the first frame boundary.
  EXPECT_EQ(Bytes(engine->Net().Bytes(1).begin(), engine->Net().Bytes(1).end()), kGreeting);

  clock->AdvanceNs(499'000'000);
  EXPECT_FALSE(engine->HeartbeatDue());
  clock->AdvanceNs(2'000'000);
  ASSERT_TRUE(engine->HeartbeatDue());
  engine->SendHeartbeats(host);
  EXPECT_EQ(com3.Read(), kBeat);
  EXPECT_EQ(com4.Read(), kBeat);
  EXPECT_FALSE(engine->HeartbeatDue());

  // Due by the monotonic clock only: a day later (the time of day back where it was) they go on.
  clock->AdvanceSeconds(86400.0);
  ASSERT_TRUE(engine->HeartbeatDue());
  engine->SendHeartbeats(host);
  EXPECT_EQ(com3.Read(), kBeat);
  clock->AdvanceNs(400'000'000);
  EXPECT_FALSE(engine->HeartbeatDue());
}

TEST_F(ComEngine, KeepPortsLeavesOpenPortsUngreetedWhileFalseReopensThem) {
  engine->OpenOutputPorts(host, true);
  com3.Read();
  com4.Read();
  engine->OpenOutputPorts(host, true);
  EXPECT_TRUE(com3.Read(100).empty());
  EXPECT_TRUE(host.controls(1).PortOpen());

  engine->OpenOutputPorts(host, false);  // an editor run: closed, opened and greeted again
  EXPECT_EQ(com3.Read(), Join(Repeat(kGreeting, 7), kBeat));
  EXPECT_TRUE(host.controls(1).PortOpen());

  engine->CloseAllPorts(host);
  EXPECT_FALSE(host.controls(1).PortOpen());
  EXPECT_FALSE(host.controls(2).PortOpen());
  engine->SendHeartbeats(host);  // closed ports hear nothing
  EXPECT_TRUE(com3.Read(100).empty());
}

TEST_F(ComEngine, UsbEngineOpensNothingAndSendsNoHeartbeat) {
  host.state.UseD2XXEngine = true;
  engine->OpenOutputPorts(host, false);
  engine->SendHeartbeats(host);
  EXPECT_FALSE(host.controls(1).PortOpen());
  EXPECT_TRUE(com3.Read(100).empty());
  EXPECT_TRUE(com4.Read().empty());
}

TEST_F(ComEngine, PortHelpersIgnoreMissingControlsExceptIsPortOpen) {
  EXPECT_TRUE(PlaybackEngine::PortExists(host, 2));
  EXPECT_FALSE(PlaybackEngine::PortExists(host, 7));
  PlaybackEngine::ClosePort(host, 7);  // passed over
  engine->CloseAllPorts(host);
  EXPECT_THROW(PlaybackEngine::IsPortOpen(host, 7), velkin::VelkinError);
  EXPECT_FALSE(PlaybackEngine::IsPortOpen(host, 2));
}

}  // namespace
