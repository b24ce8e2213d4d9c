/*
 * Runs the whole server in-process on a fake adapter and a manual clock, then judges it by the
 * recorded adapter calls, the adapter log, the database and the exit code. Loop::Run wires these
 * together and blocks until Main returns, so a test acts on the running server from its script,
 * which is called as the loop sleeps. Records enter through Protocol::OnDatagram rather than a
 * socket, yet the server binds the real loopback port 5508, so two of these runs cannot go on at
 * the same time.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <fstream>
#include <sstream>

#include "platform/process/process.h"
#include "servers/lor_server/ending_mark.h"
#include "servers/lor_server/protocol.h"
#include "tests/servers/lor_server/fake_adapter.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/temp_home.h"

namespace {

using namespace modPlayback;
using lor_test::Bytes;
using lor_test::Column;
using lor_test::Datagram;
using lor_test::FakeWorld;
using lor_test::Hex;
using lor_test::Rec;
using velkin::lor_server::Protocol;

constexpr int32_t kSetI = UNIT_FLAG_LEVEL | UNIT_FLAG_INTENSITY;
const Bytes kHeartbeat = {0x00, 0xFF, 0x81, 0x56, 0x00};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A UDP socket bound to 127.0.0.1:port, or -1 when the port is taken.
int BindLoopback(uint16_t port) {
  // SO_REUSEADDR is not set, so the bind fails while another socket holds the port, which is what
  // the tests use it to find out.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = velkin::test::FreshDir("loop");
    // The description matters as much as the serial: the server takes an adapter only if its kind
    // is accepted.
    world.adapters = {{"A1B2C3D4", "Kestro USB-485"}};
  }

  // Runs the server to its end; the script runs at every new fake millisecond.
  int Run(const std::vector<std::string>& args, std::function<void(int64_t)> script = {}) {
    lor_test::FakeBackend backend(world);
    // The clock's hook has to exist before the server that it may stop, so it reaches the server
    // through this pointer, filled in once the server is built.
    Protocol* running = nullptr;
    velkin::timing::ManualClock clock(
        0, lor_test::FollowSleeps(world, [&](int64_t now) {
          if (script) script(now);
          if (now > 30000 && running) running->RequestStop();  // a bound, should a test go wrong
        }));
    Protocol::Environment env;
    env.backend = &backend;
    env.clock = &clock;
    env.folder = folder;
    // Qt events are handled when the loop calls this, on the test's own thread, so scripts and
    // server code never run at the same time.
    env.pump = [] { QCoreApplication::processEvents(); };
    env.timestamp = [] { return std::string("2026-12-14 09:05:07"); };
    Protocol server(env);
    running = &server;
    // Set just for the length of Main: scripts may use it, while code after Run finds null.
    protocol = &server;
    const int rc = server.Main(args);
    protocol = nullptr;
    return rc;
  }
  // Compares for equality, so the stop is asked for once, at that millisecond, and not again on
  // later sleeps.
  void StopAt(int64_t now, int64_t at) {
    if (now == at) protocol->RequestStop();
  }
  void Deliver(const std::vector<UnitCommandRecord>& records) {
    // Goes straight to the handler with the players' trailing byte added. The script runs during a
    // sleep, so the loop acts on the records when it wakes.
    const Bytes d = Datagram(records);
    protocol->OnDatagram(d, "127.0.0.1");
  }
  // The messages of the log, without date, time and program name.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> out;
    std::istringstream in(ReadAll(folder / "adapters_log.txt"));
    std::string line;
    while (std::getline(in, line)) {
      // The fixed part is 43 characters: 19 of date and time, a space, the 22-wide name column and
      // a space. It is checked on each line here, so tests compare just the message.
      EXPECT_EQ(line.substr(0, 43), "2026-12-14 09:05:07 VelkinSvrKestroLOR     ");
      // getline takes off the "\n" and leaves the "\r" of the log's line end.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line.substr(43));
    }
    return out;
  }
  // Nothing is there until a test calls MakeAdapterDatabase; the other tests run the server
  // without a database.
  std::filesystem::path Db() const { return folder / "adapters.dat"; }

  std::filesystem::path folder;
  FakeWorld world;
  Protocol* protocol = nullptr;
};

// Network 3 is the one whose port is 5508, which the tests below probe or occupy.
const std::vector<std::string> kArgs = {"-adapter", "A1B2C3D4", "-network", "3"};

TEST_F(Loop, OpensConfiguresBindsAndBeatsTheHeartWhileIdle) {
  // Starts at 0, not -1, so the check below also fails if the script never gets to 600.
  int port_probe = 0;
  const int rc = Run(kArgs, [&](int64_t now) {
    if (now == 600) {
      port_probe = BindLoopback(5508);
      if (port_probe >= 0) close(port_probe);
    }
    StopAt(now, 1200);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_LT(port_probe, 0) << "the server should hold 127.0.0.1:5508";
  const auto names = world.CallNames();
  ASSERT_GE(names.size(), 6u);
  // The order counts: the port settings are made right after the open, before the first write.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"Open A1B2C3D4", "SetBaudRate 115200",
                                      "SetDataCharacteristics 8 0 0", "SetFlowControl 0", "ClrDtr",
                                      "SetTimeouts 1 1"}));
  const auto writes = world.Writes();
  // One burst at the start, heartbeats near 500 and 1000, and the shutdown's single byte. The stop
  // at 1200 comes before a third heartbeat would be due.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].t, 0);
  EXPECT_EQ(writes[0].bytes, lor_test::Concat({kHeartbeat, kHeartbeat, kHeartbeat, kHeartbeat}));
  EXPECT_EQ(writes[1].bytes, kHeartbeat);
  EXPECT_GE(writes[1].t, 500);
  // The loop wakes in steps, so a heartbeat may come a few milliseconds after its due time but not
  // before it.
  EXPECT_LT(writes[1].t, 507);
  EXPECT_EQ(writes[2].bytes, kHeartbeat);
  EXPECT_GE(writes[2].t, 1000);
  EXPECT_LT(writes[2].t, 1007);
  EXPECT_EQ(writes[3].bytes, Bytes{0x00});  // the shutdown's presence test
  EXPECT_EQ(names.back(), "Close");
  EXPECT_EQ(LogMessages().back(), "02 Velkin COM Service A1B2C3D4  terminated.");
}

TEST_F(Loop, CommandsOfOnePassShareOneWriteWithinAFlushInterval) {
  Run(kArgs, [&](int64_t now) {
    if (now == 100) {
      Deliver({Rec(1, 1, kSetI, 1, 1), Rec(1, 2, kSetI, 1, 1)});
      // UNIT_FLAG_MASK makes the circuit field a bit mask: 0x0100 means circuit 9, not circuit
      // number 256.
      Deliver({Rec(2, 0x0100, kSetI | UNIT_FLAG_MASK, 240, 240)});
    }
    if (now == 150) Deliver({Rec(3, 1, kSetI, 120, 120)});
    StopAt(now, 200);
  });
  const auto writes = world.Writes();
  ASSERT_EQ(writes.size(), 4u);
  // Circuits 1 and 2 of unit 1 had equal values and were merged into one packet with mask 03,
  // although they came as two records. Unit 2 goes out first even though its datagram came second.
  EXPECT_EQ(Hex(writes[1].bytes), "00 02 23 F0 01 00 00 01 33 01 03 00");
  EXPECT_GE(writes[1].t, 100);
  EXPECT_LE(writes[1].t, 107);
  // Sent soon after 150 and on its own: a command does not wait for the next heartbeat, which
  // would be due much later.
  EXPECT_EQ(Hex(writes[2].bytes), "00 03 33 78 01 00");
  EXPECT_LE(writes[2].t, 157);
}

TEST_F(Loop, StopRecordEndsTheLoopDroppingWhatIsQueued) {
  lor_test::MakeAdapterDatabase(Db(), {"A1B2C3D4", "OTHER123"});
  std::string status_while_running;
  const int rc = Run(kArgs, [&](int64_t now) {
    if (now == 50) {
      // Read from inside the script because the value changes again when the server ends: 3 while
      // it serves, 1 afterwards.
      status_while_running =
          Column(Db(), "SELECT status FROM Adapters WHERE adapter_id='A1B2C3D4'")[0];
    }
    // The set stands before the stop in the same datagram and is still not sent: the stop wins
    // over what is queued.
    if (now == 100) Deliver({Rec(1, 1, kSetI, 1, 1), Rec(0, 0, UDP_CMD_STOP, 0)});
  });
  EXPECT_EQ(rc, 0);
  const auto writes = world.Writes();
  ASSERT_EQ(writes.size(), 2u);  // the start's heartbeats and the presence test only
  EXPECT_EQ(writes[1].bytes, Bytes{0x00});
  EXPECT_EQ(status_while_running, "3");
  // 42 is the number FakeAdapter::HandleNumber gives. The second row keeps the values it was made
  // with, so the server wrote to its own adapter's row alone.
  EXPECT_EQ(Column(Db(),
                   "SELECT status || ',' || attached || ',' || handle FROM Adapters "
                   "ORDER BY adapter_id"),
            (std::vector<std::string>{"1,1,42", "0,1,0"}));
  const auto log = LogMessages();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"00 Velkin COM Service  A1B2C3D4 started.",
                                      "01 Velkin COM Service  A1B2C3D4 stopped with code 0",
                                      "02 Velkin COM Service A1B2C3D4  terminated."}));
}

// A dark stop (a termination signal) lets go of the port as its loop ends, before its offs and
// the adapter's close: a player that finds the port still held a moment after its datagrams left
// counts on them having been taken, which a server on its way out no longer does.
TEST_F(Loop, ADarkStopLetsGoOfItsPortBeforeItsOffs) {
  // Off until the stop is asked for, so the calls of the start and of normal running are not
  // probed.
  bool stopping = false;
  std::vector<bool> held;  // at each adapter call from the stop on
  world.on_call = [&] {
    if (!stopping) return;
    // Tries to take the port in the middle of each adapter call. Failure means the server still
    // holds it; on success it must be closed at once, or the next probe would fail because of this
    // one.
    const int fd = BindLoopback(5508);
    held.push_back(fd < 0);
    if (fd >= 0) close(fd);
  };
  const int rc = Run(kArgs, [&](int64_t now) {
    if (now == 100) Deliver({Rec(1, 1, kSetI, 1, 1)});
    if (now == 200) {
      stopping = true;
      protocol->RequestDarkStop();
    }
  });
  // The callback refers to locals of this test while the world belongs to the fixture and lives
  // longer, so it is taken off here.
  world.on_call = nullptr;
  EXPECT_EQ(rc, velkin::process::kDarkStopExit);
  // The offs, the presence test and the close.
  ASSERT_EQ(held.size(), 3u) << ::testing::PrintToString(world.CallNames());
  // Free at all three calls: the port was let go before the first of them, not somewhere between.
  EXPECT_EQ(held, std::vector<bool>(3, false));
}

TEST_F(Loop, FailedWriteEndsTheServerAsUnplugged) {
  lor_test::MakeAdapterDatabase(Db(), {"A1B2C3D4"});
  // Write 1 is the burst at time 0, so write 2 falls due near 500 and fails.
  world.fail_from_write = 2;  // the first heartbeat after the start
  const int rc = Run(kArgs);
  EXPECT_EQ(rc, 0);
  // No script asks for a stop, so the failed write itself must end the loop at once; otherwise the
  // time would run on to Run's 30000 limit.
  EXPECT_LT(world.now, 520);
  // Attached goes to 0 here, unlike after a normal stop, where it stays 1.
  EXPECT_EQ(Column(Db(), "SELECT status || ',' || attached FROM Adapters"),
            std::vector<std::string>{"1,0"});
  // The last but one line, since "terminated" is logged after it. Code 4 goes with the kIoError
  // that the fake's write returned.
  EXPECT_EQ(LogMessages()[LogMessages().size() - 2],
            "01 Velkin COM Service  A1B2C3D4 stopped (adapter unplugged) with code 4");
}

TEST_F(Loop, RateRecordReopensTheAdapterAtTheNewRate) {
  Run(kArgs, [&](int64_t now) {
    if (now == 100) Deliver({Rec(0, 0, UDP_CMD_SET_BAUD, 57600)});
    if (now == 200) Deliver({Rec(1, 1, kSetI, 1, 1)});
    StopAt(now, 300);
  });
  const auto names = world.CallNames();
  // The first "Close" is the one for the new rate; the shutdown's comes at the end of the list.
  const auto reopen = std::find(names.begin(), names.end(), "Close");
  ASSERT_NE(reopen, names.end());
  EXPECT_EQ(std::vector<std::string>(reopen, reopen + 3),
            (std::vector<std::string>{"Close", "Open A1B2C3D4", "SetBaudRate 57600"}));
  // Index 1 comes right after the start's burst, so reopening wrote nothing of its own, and the
  // command went out through the new adapter.
  EXPECT_EQ(Hex(world.Writes()[1].bytes), "00 01 33 01 01 00");
}

// Each start that fails says its true cause: in the adapter log's stop line, and to whoever
// started the server (its readiness notice), which the player shows and logs.
TEST_F(Loop, StartsThatFailNeverRunTheLoopNorTouchTheRowAndSayWhy) {
  using velkin::ftdi::AdapterInfo;
  using velkin::ftdi::Status;
  const std::string adapter = "01 Velkin COM Service  A1B2C3D4 stopped ";
  // A device that is listed without serial or description, known just by where it is plugged in.
  // It can come before the wanted adapter, which must still be found, at index 1, or be the one
  // hint that permissions are the cause.
  const AdapterInfo locked{"", "", false, "0403:6001 on USB bus 1, device 7"};
  // The code in the stop line goes with the status of the open: 3 for kDeviceNotOpened, 18 for
  // kOtherError. When no open was tried it is 1, both for an adapter that is absent or of another
  // kind and for a bad command line.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<AdapterInfo> adapters;
    Status refuse;  // what an open answers; kDeviceNotOpened: held by another server
    std::string stop_line;
    std::string why;        // the announced cause; "" when none is announced
    std::string scan_line;  // "" when no scan is expected
  } cases[] = {
      {"NotAKestroAdapter",
       kArgs,
       {{"A1B2C3D4", "USB Serial Converter"}},
       Status::kOk,
       adapter + "(adapter not of an accepted kind) with code 1",
       "adapter A1B2C3D4 is not an adapter of an accepted kind ('USB Serial Converter')",
       "32 Adapter A1B2C3D4 scans as '' at index -1"},
      {"AdapterHeldByAnotherServer",
       kArgs,
       {{"A1B2C3D4", "Kestro USB-485"}},
       Status::kDeviceNotOpened,
       adapter + "(adapter in use) with code 3",
       "adapter A1B2C3D4 is in use by another program",
       "32 Adapter A1B2C3D4 scans as 'Kestro USB-485' at index 0"},
      {"AdapterThisUserMayNotOpen",
       kArgs,
       {locked, {"A1B2C3D4", "Kestro USB-485"}},
       Status::kOtherError,
       adapter + "(adapter found but cannot be opened: permissions?) with code 18",
       "adapter A1B2C3D4 was found but cannot be opened: permissions?",
       "32 Adapter A1B2C3D4 scans as 'Kestro USB-485' at index 1"},
      {"OnlyADeviceThisUserMayNotRead",
       kArgs,
       {locked, {"B2", "Kestro USB-485"}},
       Status::kOk,
       adapter + "(adapter not seen; an FTDI device found cannot be opened: permissions?)"
                 " with code 1",
       "adapter A1B2C3D4 was not seen: an FTDI device (0403:6001 on USB bus 1, device 7) was"
       " found but cannot be opened: permissions?",
       "32 Adapter A1B2C3D4 scans as '' at index -1"},
      {"NoAdapterAtAll",
       kArgs,
       {},
       Status::kOk,
       adapter + "(adapter unplugged) with code 1",
       "adapter A1B2C3D4 is not plugged in",
       "32 Adapter A1B2C3D4 scans as '' at index -1"},
      {"NetworkValueMissing",
       {"-adapter", "A1B2C3D4", "-network"},
       {{"A1B2C3D4", "Kestro USB-485"}},
       Status::kOk,
       adapter + "(adapter unplugged) with code 1",
       "",
       ""},
      {"NetworkNotANumber",
       {"-adapter", "A1B2C3D4", "-network", "x"},
       {{"A1B2C3D4", "Kestro USB-485"}},
       Status::kOk,
       adapter + "(adapter unplugged) with code 1",
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, as the log is appended to and the line counts below would take
    // in earlier cases.
    folder = velkin::test::FreshDir(c.name);
    lor_test::MakeAdapterDatabase(Db(), {"A1B2C3D4"});
    // With attached still 1, the row reads 3,1,7. These are values a failing start would not leave
    // by chance, so a write to another server's row shows up below.
    lor_test::Sql(Db(), "UPDATE Adapters SET status = 3, handle = 7;");  // the running server's
    world = {};
    world.adapters = c.adapters;
    // Held by another server is played through busy, which the fake records as "OpenBusy"; other
    // refusals go through refuse.
    world.busy = c.refuse == Status::kDeviceNotOpened;
    world.refuse = world.busy ? Status::kOk : c.refuse;
    // As the player starts it: a notice to announce to.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The server finds the write end by its descriptor number in this variable, as a child process
    // would; the notice keeps the read end.
    setenv(velkin::process::kReadyNoticeVariable, std::to_string(ends[1]).c_str(), 1);
    velkin::process::ReadyNotice notice(ends[0]);
    EXPECT_EQ(Run(c.args), 1);
    // A pipe reports its end when its last write end is closed. If the variable is still set, the
    // run left that to the test, and without this close the notice would not come to kEnded.
    // Unsetting it keeps later runs from using a dead descriptor.
    if (getenv(velkin::process::kReadyNoticeVariable)) {
      unsetenv(velkin::process::kReadyNoticeVariable);
      close(ends[1]);  // nothing was announced
    }
    EXPECT_EQ(notice.Poll(), velkin::process::ReadyNotice::State::kEnded);
    EXPECT_EQ(notice.Why(), c.why);
    // Not even the shutdown's one-byte test goes out when no adapter was opened.
    EXPECT_EQ(world.Writes().size(), 0u);
    EXPECT_EQ(Column(Db(), "SELECT status || ',' || attached || ',' || handle FROM Adapters"),
              std::vector<std::string>{"3,1,7"});
    const auto log = LogMessages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], c.stop_line);
    EXPECT_EQ(log.back(), "02 Velkin COM Service A1B2C3D4  terminated.");
    if (c.scan_line.empty()) {
      // A bad command line ends the start before any scan, so the stop and terminated lines are
      // all there is.
      EXPECT_EQ(log.size(), 2u);
    } else {
      EXPECT_NE(std::find(log.begin(), log.end(), c.scan_line), log.end());
    }
  }
}

// A server started as its network's previous one lets go of its port finds the adapter still
// held while that one sends its offs and writes its row and log: it waits for it, a second at
// most, and serves. An adapter held by anything else is refused at once.
TEST_F(Loop, AnAdapterHeldByItsNetworksEndingServerIsWaitedForAndNothingElseIs) {
  // The wait retries each millisecond: with the adapter freed at 60 the last refusal is at 59, and
  // freed at 1 it is the very first try at 0. Where no wait is due, the refusal at 0 is the last
  // one too.
  const struct {
    const char* name;
    int32_t ending_network;  // whose ending server holds the adapter; 0: another program's
    int64_t freed_at;        // when it closes the adapter; -1: never
    bool serves;
    int64_t last_refusal;    // when the last open was refused
  } cases[] = {
      {"its network's ending server, done at 60 ms", 3, 60, true, 59},
      {"its network's ending server, done at its first look", 3, 1, true, 0},
      {"its network's ending server, stuck", 3, -1, false, Protocol::kEndingWaitMs},
      {"another network's ending server", 4, 60, false, 0},
      {"another program", 0, 60, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder = velkin::test::FreshDir("ending");
    world = {};
    world.adapters = {{"A1B2C3D4", "Kestro USB-485"}};
    world.busy = true;
    // The mark is tied to this folder and a network number. The server runs with network 3, so a
    // mark for network 4 must not make it wait.
    velkin::lor_server::EndingMark ending(folder, c.ending_network);
    if (c.ending_network != 0) {
      ASSERT_TRUE(ending.Hold());
    }
    const int rc = Run(kArgs, [&](int64_t now) {
      if (now == c.freed_at) {
        // This order matters. With the mark gone first, the server could meet a busy adapter that
        // no ending server accounts for, and would refuse it at once.
        world.busy = false;  // the adapter closes, then the mark goes
        ending.Release();
      }
      // Cases that serve need an end of their own, 100 ms after the adapter is free; the others
      // end by failing to start.
      if (c.serves && now == c.freed_at + 100) protocol->RequestStop();
    });
    // Also covers the cases where the script never released it, so no mark is held into the next
    // one.
    ending.Release();
    EXPECT_EQ(rc, c.serves ? 0 : 1);
    // The loop keeps the time of the latest refusal; -1 would mean the adapter was never found
    // busy.
    int64_t refused = -1;
    for (const auto& call : world.calls) {
      if (call.what == "OpenBusy A1B2C3D4") refused = call.t;
    }
    if (c.last_refusal == Protocol::kEndingWaitMs) {
      // The stuck case allows 2 ms, as the last try before the limit need not fall exactly on it.
      // It may not come later than the limit.
      EXPECT_GE(refused, c.last_refusal - 2);
      EXPECT_LE(refused, c.last_refusal);
    } else {
      EXPECT_EQ(refused, c.last_refusal);
    }
    const auto log = LogMessages();
    // The two log checks are opposites: a start either says the adapter was in use or says it
    // started.
    const bool in_use =
        std::find(log.begin(), log.end(),
                  "01 Velkin COM Service  A1B2C3D4 stopped (adapter in use) with code 3") !=
        log.end();
    EXPECT_EQ(in_use, !c.serves);
    EXPECT_EQ(std::find(log.begin(), log.end(), "00 Velkin COM Service  A1B2C3D4 started.") !=
                  log.end(),
              c.serves);
  }
}

TEST_F(Loop, TakenPortEndsTheStartAndReleasesTheAdapter) {
  // Taken before the server starts, so its own bind must fail.
  const int holder = BindLoopback(5508);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(Run(kArgs), 1);
  close(holder);
  const auto names = world.CallNames();
  // The adapter is opened before the port is bound, so a failed bind has to undo it: the one-byte
  // test, then the close.
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
            (std::vector<std::string>{"Write", "Close"}));
  EXPECT_EQ(world.Writes().back().bytes, Bytes{0x00});
}

TEST_F(Loop, ProviderRowMakesAnAdapterAcceptable) {
  lor_test::MakeAdapterDatabase(Db(), {"A1B2C3D4"});
  // Such a description is not accepted by itself; this row, with its 'Kestro / LOR' proto, is what
  // lets the adapter in.
  lor_test::Sql(Db(), "INSERT INTO Providers VALUES ('Generic 485', 'svc', 'Kestro / LOR');");
  world.adapters = {{"A1B2C3D4", "Generic 485"}};
  EXPECT_EQ(Run(kArgs, [&](int64_t now) { StopAt(now, 20); }), 0);
  EXPECT_EQ(world.CallNames().front(), "Open A1B2C3D4");
}

TEST_F(Loop, DebugModeLogsTheScanAndDumpsEveryWrite) {
  // Four kinds of scan entry: a blank description, one of another kind, an accepted kind with
  // another serial, and the wanted adapter, placed last so that its index is 3.
  world.adapters = {
      {"ZZZ", ""}, {"YYY", "Other Thing"}, {"QQQ", "Kestro B"}, {"A1B2C3D4", "Kestro USB-485"}};
  Run({"-debug", "-adapter", "A1B2C3D4", "-network", "3"}, [&](int64_t now) { StopAt(now, 20); });
  std::vector<std::string> numbers;
  // Keeps the number before the first space, so lines can be counted by kind without their texts.
  for (const auto& m : LogMessages()) numbers.push_back(m.substr(0, m.find(' ')));
  const std::vector<std::string>& scan = numbers;
  EXPECT_EQ(std::count(scan.begin(), scan.end(), "31.20"), 1);
  EXPECT_EQ(std::count(scan.begin(), scan.end(), "31.19"), 1);
  EXPECT_EQ(std::count(scan.begin(), scan.end(), "31.18"), 1);
  EXPECT_EQ(std::count(scan.begin(), scan.end(), "31.16"), 1);
  EXPECT_EQ(numbers.front(), "20");
  const auto log = LogMessages();
  EXPECT_EQ(log.front(),
            "20 Velkin COM Service   protocol server configured for detailed debugging mode.");
  // The description is logged as a field 40 characters wide: 14 of text, a zero byte and 25
  // spaces. The zero is added as a std::string of its own, since a literal would be cut off there.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "31.06 sDeviceDescription = 'Kestro USB-485" + std::string(1, '\0') +
                          std::string(25, ' ') + "'"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "31.17 FTDI_Descriptor = 'Kestro USB-485' "
                      "FTDI_Adapter_Ndx = 3"),
            log.end());
  const std::string dump = ReadAll(folder / "A1B2C3D4_Network_3_debug.txt");
  // The first dump line is the start's burst, four heartbeats of 5 bytes in one write, which shows
  // that the dump has one line per write and not one per packet.
  EXPECT_EQ(dump.substr(0, dump.find("\r\n")),
            "2026-12-14 09:05:07:  00 FF 81 56 00 00 FF 81 56 00 00 FF 81 56 00 00 FF 81 56 00");
}

}  // namespace
