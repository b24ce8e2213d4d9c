#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/process/process.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/run_queue_wait.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"

namespace {

using namespace modPlayback;
using lor_test::Bytes;
using lor_test::Column;
using lor_test::Datagram;
using lor_test::Hex;
using lor_test::Rec;
namespace fs = std::filesystem;

constexpr int32_t kSetI = UNIT_FLAG_LEVEL | UNIT_FLAG_INTENSITY;
const Bytes kHeartbeat = {0x00, 0xFF, 0x81, 0x56, 0x00};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls until done() or a generous bound passes (a bound, not a speed check).
bool WaitFor(const std::function<bool()>& done, int bound_ms = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A UDP socket bound to address:port (port 0: any free one).
struct Udp {
  explicit Udp(const char* address = "127.0.0.1", uint16_t port = 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound_port = ntohs(a.sin_port);
  }
  ~Udp() { close(fd); }
  void SendTo(uint16_t port, const Bytes& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram as text, or "" when none comes within wait_ms.
  std::string Receive(int wait_ms) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return "";
    char buf[2048];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  int fd = -1;
  uint16_t bound_port = 0;
};

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    // Networks 4 to 8: another program's server there would be fed and stopped instead.
    if (!ports.Free()) GTEST_SKIP() << ports.Why();
    home = velkin::test::FreshDir("home");
    adapters = home / "adapters";
    lor_test::MakeAdapterDatabase(home / "adapters.dat", {"A1B2C3D4"});
  }
  void TearDown() override {
    for (auto& p : running) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }
  void Declare(const velkin::ftdi::VirtualAdapterOptions& options = {}) {
    velkin::ftdi::VirtualBackend::Declare(adapters, "a", "A1B2C3D4", "Kestro USB-485", options);
  }
  QProcess* Start(int network) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VELKIN_HOME", QString::fromStdString(home.string()));
    env.insert("VELKIN_VIRTUAL_ADAPTERS", QString::fromStdString(adapters.string()));
    running.push_back(std::make_unique<QProcess>());
    QProcess* p = running.back().get();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QString(VELKIN_BIN_DIR) + "/VelkinSvrKestroLOR",
             {"-adapter", "A1B2C3D4", "-network", QString::number(network)});
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }
  bool WaitStarted() {
    return WaitFor([&] {
      return ReadAll(home / "adapters_log.txt").find("00 Velkin COM Service  A1B2C3D4 started.") !=
             std::string::npos;
    });
  }
  static int Finish(QProcess* p) {
    EXPECT_TRUE(p->waitForFinished(15000));
    return p->exitCode();
  }
  std::vector<velkin::ftdi::RecordEntry> Record() {
    return velkin::ftdi::ReadAdapterRecord(adapters / "a.record");
  }
  std::vector<velkin::ftdi::RecordEntry> Writes() {
    std::vector<velkin::ftdi::RecordEntry> w;
    for (auto& e : Record()) {
      if (e.call == "Write") w.push_back(e);
    }
    return w;
  }
  // Everything written, with the heartbeats taken out.
  Bytes WrittenWithoutHeartbeats() {
    Bytes all = velkin::ftdi::WrittenBytes(Record());
    Bytes out;
    for (size_t i = 0; i < all.size();) {
      if (i + 5 <= all.size() && Bytes(all.begin() + i, all.begin() + i + 5) == kHeartbeat) {
        i += 5;
      } else {
        out.push_back(all[i++]);
      }
    }
    return out;
  }
  std::string Row() {
    return Column(home / "adapters.dat",
                  "SELECT status || ',' || attached || ',' || handle FROM Adapters")[0];
  }
  std::vector<std::string> LogTail(size_t n) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(home / "adapters_log.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line.size() > 43 ? line.substr(43) : line);
    }
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - n);
    return lines;
  }
  static Bytes StopRecord() { return Datagram({Rec(0, 0, UDP_CMD_STOP)}, false); }

  velkin::test::ServerPorts ports{{5509, 5510, 5511, 5512, 5513}};
  fs::path home;
  fs::path adapters;
  std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(Server, DatagramsBecomeAdapterBytesAndTheStopRecordEndsTheServer) {
  Declare();
  QProcess* p = Start(4);
  ASSERT_TRUE(WaitStarted());
  EXPECT_EQ(Row(), "3,1,1");
  EXPECT_EQ(
      Column(home / "adapters.dat", "SELECT proto FROM Providers WHERE ft='Velkin DMX Adapter'"),
      std::vector<std::string>{"DMX"});
  // Idle: the start's four heartbeats, then one heartbeat at a time, 500 ms or more apart.
  ASSERT_TRUE(WaitFor([&] { return Writes().size() >= 3; }));
  auto writes = Writes();
  EXPECT_EQ(writes[0].bytes, lor_test::Concat({kHeartbeat, kHeartbeat, kHeartbeat, kHeartbeat}));
  EXPECT_EQ(writes[1].bytes, kHeartbeat);
  EXPECT_EQ(writes[2].bytes, kHeartbeat);
  // Queued at 500 ms, written at the next flush (at most 7 ms later). A write held back because
  // the server waited for a core brings the next one closer by as much: that wait is allowed.
  const int64_t waited = velkin::test::ProcessRunQueueWaitNs(static_cast<pid_t>(p->processId()));
  EXPECT_GE(writes[2].monotonic_ns - writes[1].monotonic_ns, 490'000'000 - waited)
      << "the server waited " << waited << " ns for a core";

  Udp player;
  player.SendTo(5509, Bytes(27, 0xFF));  // no whole record
  player.SendTo(5509, Bytes(1, 0));
  player.SendTo(5509, Datagram({Rec(1, 1, kSetI, 1, 1), Rec(1, 2, kSetI, 1, 1),
                                Rec(2, 0x0100, kSetI | UNIT_FLAG_MASK, 240, 240)}));
  const Bytes packets = {0x00, 0x02, 0x23, 0xF0, 0x01, 0x00, 0x00, 0x01, 0x33, 0x01, 0x03, 0x00};
  ASSERT_TRUE(WaitFor([&] { return WrittenWithoutHeartbeats() == packets; }))
      << Hex(WrittenWithoutHeartbeats());

  player.SendTo(5509, StopRecord());
  EXPECT_EQ(Finish(p), 0);
  EXPECT_EQ(Hex(WrittenWithoutHeartbeats()), Hex(packets) + " 00");  // then the presence test
  EXPECT_EQ(Record().back().call, "Close");
  EXPECT_EQ(Row(), "1,1,1");
  EXPECT_EQ(LogTail(3),
            (std::vector<std::string>{"00 Velkin COM Service  A1B2C3D4 started.",
                                      "01 Velkin COM Service  A1B2C3D4 stopped with code 0",
                                      "02 Velkin COM Service A1B2C3D4  terminated."}));
}

TEST_F(Server, SecondServerForTheSameNetworkLeavesTheFirstAndItsRowAlone) {
  Declare();
  QProcess* first = Start(5);
  ASSERT_TRUE(WaitStarted());
  QProcess* second = Start(5);
  EXPECT_EQ(Finish(second), 1);
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(Row(), "3,1,1");

  Udp player;
  player.SendTo(5510, Datagram({Rec(9, 3, kSetI, 120, 120)}));
  ASSERT_TRUE(WaitFor([&] { return Hex(WrittenWithoutHeartbeats()) == "00 09 33 78 04 00"; }));
  player.SendTo(5510, StopRecord());
  EXPECT_EQ(Finish(first), 0);
  EXPECT_EQ(Row(), "1,1,1");
}

// A stop signal ends the server like a stop record, except that the units it drove go off
// first, and its exit status says so: a service manager signals the player and its servers at
// once, so the player's offs find no server, and the player tells this end from a stop
// record's, which leaves the units as they are.
TEST_F(Server, AStopSignalSetsTheDrivenUnitsOffBeforeTheAdapterClosesAStopRecordDoesNot) {
  // Unit 2 by one circuit, unit 9 by a mask, every unit once (255); unit 7 only set up.
  const Bytes lit = {0x00, 0x09, 0x13, 0x78, 0x01, 0x80, 0x00, 0x00, 0xFF, 0x33,
                     0x3C, 0x01, 0x00, 0x00, 0x02, 0x33, 0x01, 0x04, 0x00};
  const Bytes offs = {0x00, 0x02, 0x13, 0xF0, 0xFF, 0xFF, 0x00, 0x00, 0x09, 0x13, 0xF0,
                      0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x13, 0xF0, 0xFF, 0xFF, 0x00};
  const struct {
    const char* name;
    int signal;  // 0: the stop record
    Bytes after_lit;
  } cases[] = {
      {"SIGTERM", SIGTERM, lor_test::Concat({offs, {0x00}})},
      {"SIGINT", SIGINT, lor_test::Concat({offs, {0x00}})},
      {"SIGHUP", SIGHUP, lor_test::Concat({offs, {0x00}})},
      {"stop record", 0, {0x00}},
  };
  Declare();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(adapters / "a.record");
    QProcess* p = Start(8);
    ASSERT_TRUE(WaitFor([&] {
      const auto rows = Column(home / "adapters.dat",
                               "SELECT status || ',' || attached || ',' || handle FROM Adapters");
      return !rows.empty() && rows[0] == "3,1,1";
    }));
    Udp player;
    player.SendTo(5513, Datagram({Rec(7, 0, UDP_CMD_SET_UNIT_TYPE, 1), Rec(2, 3, kSetI, 1, 1),
                                  Rec(9, 0x8001, kSetI | UNIT_FLAG_MASK, 120, 120),
                                  Rec(-1, 1, kSetI, 60, 60)}));
    ASSERT_TRUE(WaitFor([&] { return WrittenWithoutHeartbeats() == lit; }))
        << Hex(WrittenWithoutHeartbeats());
    if (c.signal != 0) {
      ASSERT_EQ(::kill(static_cast<pid_t>(p->processId()), c.signal), 0);
    } else {
      player.SendTo(5513, StopRecord());
    }
    EXPECT_EQ(Finish(p), c.signal != 0 ? velkin::process::kDarkStopExit : 0);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    // Then the presence test's 0 byte, and the close.
    EXPECT_EQ(Hex(WrittenWithoutHeartbeats()), Hex(lor_test::Concat({lit, c.after_lit})));
    EXPECT_EQ(Record().back().call, "Close");
    EXPECT_EQ(Row(), "1,1,1");
  }
}

// A server ended by a signal lets go of its port first, then sends its offs and writes its row
// and log before its adapter closes; here its row write waits on a slow disk (the database
// locked by another). A server of the same network started as the port frees, as a player's
// watch starts one, waits for the adapter and serves; the row then says it runs.
TEST_F(Server, ASuccessorStartedAsThePortFreesServes) {
  Declare();
  QProcess* first = Start(4);
  ASSERT_TRUE(WaitStarted());
  sqlite3* slow = nullptr;
  ASSERT_EQ(sqlite3_open((home / "adapters.dat").c_str(), &slow), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(slow, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGTERM), 0);
  ASSERT_TRUE(WaitFor([] {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(5509);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return free;
  }));
  QProcess* second = Start(4);
  // It has looked for its adapter; then the disk catches up.
  const auto looked = [&] {
    const std::string log = ReadAll(home / "adapters_log.txt");
    const std::string checking = "31 Checking for adapter A1B2C3D4";
    const auto at = log.find(checking);
    return at != std::string::npos && log.find(checking, at + 1) != std::string::npos;
  };
  ASSERT_TRUE(WaitFor(looked));
  sqlite3_exec(slow, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(slow);

  EXPECT_EQ(Finish(first), velkin::process::kDarkStopExit);
  // Its start is logged either way: started, or stopped.
  const std::string started = "00 Velkin COM Service  A1B2C3D4 started.";
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = ReadAll(home / "adapters_log.txt");
    const auto at = log.find(started);
    return log.find("in use") != std::string::npos ||
           (at != std::string::npos && log.find(started, at + 1) != std::string::npos);
  }));
  ASSERT_EQ(ReadAll(home / "adapters_log.txt").find("in use"), std::string::npos)
      << ReadAll(home / "adapters_log.txt");
  EXPECT_EQ(Row(), "3,1,1");
  Udp player;
  player.SendTo(5509, Datagram({Rec(9, 3, kSetI, 120, 120)}));
  ASSERT_TRUE(WaitFor([&] {
    return Hex(WrittenWithoutHeartbeats()).find("00 09 33 78 04 00") != std::string::npos;
  }));
  player.SendTo(5509, StopRecord());
  EXPECT_EQ(Finish(second), 0);
  EXPECT_EQ(Row(), "1,1,1");
}

TEST_F(Server, UnpluggedAdapterEndsTheServerWithTheReasonLogged) {
  Declare({.unplug_at_write = 2});
  QProcess* p = Start(6);
  EXPECT_EQ(Finish(p), 0);
  EXPECT_EQ(Row(), "1,0,1");
  EXPECT_EQ(LogTail(2),
            (std::vector<std::string>{
                "01 Velkin COM Service  A1B2C3D4 stopped (adapter unplugged) with code 4",
                "02 Velkin COM Service A1B2C3D4  terminated."}));
}

TEST_F(Server, IdentifyIsAnsweredOnlyToTheAsker) {
  Declare();
  QProcess* p = Start(7);
  ASSERT_TRUE(WaitStarted());
  Udp asker;
  Udp elsewhere("127.0.0.2");
  // A request naming another address is dropped; the asker's own is answered.
  asker.SendTo(5512, Datagram({Rec(0, 0, UDP_CMD_IDENTIFY, 0x7F000002, elsewhere.bound_port)}));
  asker.SendTo(5512, Datagram({Rec(0, 0, UDP_CMD_IDENTIFY, 0x7F000001, asker.bound_port)}));
  EXPECT_EQ(asker.Receive(10000), "1," VELKIN_VERSION_TEXT
                                  ",127.0.0.1,5512,7,Kestro / LOR,Kestro USB-485,A1B2C3D4,115200");
  EXPECT_EQ(elsewhere.Receive(0), "");
  asker.SendTo(5512, StopRecord());
  EXPECT_EQ(Finish(p), 0);
}

}  // namespace
