// VelkinDMXHack run as a program against virtual adapters, fed over 127.0.0.1:15005.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"
#include "platform/process/process.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using velkin::ftdi::ReadAdapterRecord;
using velkin::ftdi::RecordEntry;
using velkin::ftdi::VirtualAdapterOptions;
using velkin::ftdi::VirtualBackend;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPort = 15005;
constexpr uint32_t kOtherLoopback = 0x0200007Fu;  // 127.0.0.2: local, but not 127.0.0.1

const std::vector<std::string> kSetUp = {"Open",
                                         "ResetDevice",
                                         "SetBaudRate 250000",
                                         "SetDataCharacteristics 8 2 0",
                                         "SetFlowControl 0 0 0",
                                         "ClrRts",
                                         "Purge 2",
                                         "Purge 1"};

// Polls until done() holds or a generous bound passes (a bound, not a speed check).
bool WaitFor(const std::function<bool()>& done, int bound_ms = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class Server {
 public:
  Server(const fs::path& adapters, const QStringList& args) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VELKIN_VIRTUAL_ADAPTERS", QString::fromStdString(adapters.string()));
    env.insert("VELKIN_HOME", QString::fromStdString(velkin::test::FreshDir("home").string()));
    p_.setProcessEnvironment(env);
    p_.setProcessChannelMode(QProcess::MergedChannels);
    p_.start(QString(VELKIN_BIN_DIR) + "/VelkinDMXHack", args);
    EXPECT_TRUE(p_.waitForStarted(10000));
  }
  ~Server() {
    if (p_.state() != QProcess::NotRunning) {
      p_.kill();
      p_.waitForFinished(5000);
    }
  }
  QProcess& process() { return p_; }

  // The server's reports so far.
  const std::string& Output() {
    p_.waitForReadyRead(10);
    out_ += p_.readAll().toStdString();
    return out_;
  }
  bool OutputHas(const std::string& text) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; });
  }
  // Exit code once it ended by itself, or -1 when it did not end within the bound.
  int WaitForExit() {
    if (!p_.waitForFinished(15000)) return -1;
    Output();
    return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
  }

 private:
  QProcess p_;
  std::string out_;
};

void Send(const Bytes& bytes, uint32_t from = velkin::net::kLoopback) {
  int32_t error = 0;
  auto s = velkin::net::PosixSocket::Create(velkin::net::SocketKind::kUdp, &error);
  ASSERT_EQ(s.Bind({from, 0}), 0);
  ASSERT_EQ(s.SendTo(bytes, {velkin::net::kLoopback, kPort}), 0);
}

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// The 513 bytes a frame carrying this datagram's slots is written as.
Bytes Written(const Bytes& datagram) {
  Bytes w(513, 0);
  std::copy(datagram.begin() + 1, datagram.begin() + std::min<size_t>(datagram.size(), 513),
            w.begin() + 1);
  return w;
}

std::vector<Bytes> Writes(const std::vector<RecordEntry>& record) {
  std::vector<Bytes> w;
  for (const auto& e : record) {
    if (e.call == "Write") w.push_back(e.bytes);
  }
  return w;
}

struct Adapters {
  fs::path folder = velkin::test::FreshDir("adapters");
  fs::path dmx_record = folder / "b_dmx.record";
  fs::path other_record = folder / "a_other.record";
  explicit Adapters(VirtualAdapterOptions dmx_options = {}) {
    VirtualBackend::Declare(folder, "a_other", "OTHER1", "USB DMX");
    VirtualBackend::Declare(folder, "b_dmx", "DMX00001", "USB DMX", dmx_options);
  }
  std::vector<RecordEntry> Record() const { return ReadAdapterRecord(dmx_record); }
  size_t CountWrites() const { return Writes(Record()).size(); }
  bool WriteSeen(const Bytes& frame) const {
    const auto w = Writes(Record());
    return std::find(w.begin(), w.end(), frame) != w.end();
  }
};

// Setup calls first, then only whole frames of break on, break off and 513 bytes, each with the
// break and mark-after-break at least as long as DMX512 asks; Close last when `closed`.
void ExpectWellFormed(const std::vector<RecordEntry>& record, bool closed) {
  ASSERT_GE(record.size(), kSetUp.size());
  for (size_t i = 0; i < kSetUp.size(); ++i) {
    EXPECT_EQ(record[i].call + (record[i].args.empty() ? "" : " " + record[i].args), kSetUp[i]);
  }
  size_t end = record.size();
  if (closed) {
    ASSERT_EQ(record.back().call, "Close");
    --end;
  }
  const size_t frames = (end - kSetUp.size()) / 3;
  ASSERT_EQ(kSetUp.size() + frames * 3, end) << "a frame was cut short";
  for (size_t f = 0; f < frames; ++f) {
    const RecordEntry& on = record[kSetUp.size() + f * 3];
    const RecordEntry& off = record[kSetUp.size() + f * 3 + 1];
    const RecordEntry& data = record[kSetUp.size() + f * 3 + 2];
    ASSERT_EQ(on.call, "SetBreakOn") << "frame " << f;
    ASSERT_EQ(off.call, "SetBreakOff") << "frame " << f;
    ASSERT_EQ(data.call, "Write") << "frame " << f;
    EXPECT_EQ(data.bytes.size(), 513u) << "frame " << f;
    EXPECT_EQ(data.bytes.at(0), 0) << "start code, frame " << f;
    EXPECT_GE(off.monotonic_ns - on.monotonic_ns, 92000) << "break, frame " << f;
    EXPECT_GE(data.monotonic_ns - off.monotonic_ns, 12000) << "mark after break, frame " << f;
  }
}

// Every test feeds and stops a server on the DMX port: another program's server there would be
// driven and ended instead.
class DmxServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!port_.Free()) GTEST_SKIP() << port_.Why();
  }
  velkin::test::ServerPorts port_{{kPort}};
};

TEST_F(DmxServer, WritesTheLatestLoopbackFrameUntilStopped) {
  Adapters adapters;
  Server server(adapters.folder, {"DMX00001"});
  ASSERT_TRUE(WaitFor([&] { return adapters.CountWrites() >= 3; })) << server.Output();
  // Before any datagram: zero slots.
  for (const Bytes& w : Writes(adapters.Record())) EXPECT_EQ(w, Bytes(513, 0));

  // Byte 0 of a datagram is not a slot.
  Bytes first = RandomBytes(513, 1);
  first[0] = 99;
  Send(first);
  ASSERT_TRUE(WaitFor([&] { return adapters.WriteSeen(Written(first)); }));

  // Several frames at once: the last one received wins and is repeated.
  const Bytes a = RandomBytes(513, 2), b = RandomBytes(513, 3), c = RandomBytes(513, 4);
  Send(a);
  Send(b);
  Send(c);
  ASSERT_TRUE(WaitFor([&] { return adapters.WriteSeen(Written(c)); }));
  const size_t c_seen = adapters.CountWrites();
  ASSERT_TRUE(WaitFor([&] { return adapters.CountWrites() >= c_seen + 3; }));
  {
    const auto w = Writes(adapters.Record());
    const auto first_c = std::find(w.begin(), w.end(), Written(c));
    for (auto it = first_c; it != w.end(); ++it) EXPECT_EQ(*it, Written(c));
  }

  // A short frame is padded with zeros, a long one cut; a sender other than 127.0.0.1 is
  // ignored (checked by the frame sent after it arriving without it ever being written).
  const Bytes short_frame = RandomBytes(100, 5), long_frame = RandomBytes(700, 6);
  const Bytes foreign = RandomBytes(513, 7), after_foreign = RandomBytes(513, 8);
  Send(short_frame);
  ASSERT_TRUE(WaitFor([&] { return adapters.WriteSeen(Written(short_frame)); }));
  Send(long_frame);
  ASSERT_TRUE(WaitFor([&] { return adapters.WriteSeen(Written(long_frame)); }));
  Send(foreign, kOtherLoopback);
  Send(after_foreign);
  ASSERT_TRUE(WaitFor([&] { return adapters.WriteSeen(Written(after_foreign)); }));
  EXPECT_FALSE(adapters.WriteSeen(Written(foreign)));

  // Any 28 bytes stop it, and the adapter is closed.
  Send(RandomBytes(28, 9));
  EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
  ExpectWellFormed(adapters.Record(), true);
  EXPECT_FALSE(fs::exists(adapters.other_record)) << "another adapter was opened";
}

// Without its adapter the universe would stay dark while the player believed it served: the
// server tells its starter why, on its readiness notice, and ends without touching any adapter.
TEST_F(DmxServer, WithoutItsAdapterItSaysWhyAndEnds) {
  const struct {
    std::vector<std::string> args;
    VirtualAdapterOptions options;
    const char* why;
  } cases[] = {
      {{"dmx00001"}, {}, "adapter dmx00001 is not plugged in"},
      {{"DMX0000"}, {}, "adapter DMX0000 is not plugged in"},
      {{"DMX00001", "X"}, {}, "adapter DMX00001 X is not plugged in"},
      {{}, {}, "no adapter serial number was given"},
      {{"DMX00001"}, {.busy = true}, "adapter DMX00001 is in use by another program"},
      {{"DMX00001"},
       {.unreadable = true},
       "adapter DMX00001 was not seen: an FTDI device (virtual adapter b_dmx) was found but cannot"
       " be opened: permissions?"},
  };
  const char* home = std::getenv("VELKIN_HOME");
  const std::string saved_home = home ? home : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Adapters adapters(c.options);
    setenv("VELKIN_VIRTUAL_ADAPTERS", adapters.folder.c_str(), 1);
    setenv("VELKIN_HOME", velkin::test::FreshDir("home").c_str(), 1);
    std::vector<std::string> argv{std::string(VELKIN_BIN_DIR) + "/VelkinDMXHack"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto exit_code = std::make_shared<std::atomic<int32_t>>(-1);
    velkin::process::ReadyNotice notice;
    const pid_t pid = velkin::process::StartDetachedWithNotice(
        argv, notice, [exit_code](int32_t code) { *exit_code = code; });
    ASSERT_GT(pid, 0);
    if (!WaitFor([&] { return *exit_code >= 0; })) {
      ::kill(pid, SIGKILL);
      WaitFor([&] { return *exit_code >= 0; });
      ADD_FAILURE() << "the server did not end";
      continue;
    }
    EXPECT_EQ(*exit_code, 3);
    EXPECT_EQ(notice.Poll(), velkin::process::ReadyNotice::State::kEnded);
    EXPECT_EQ(notice.Why(), c.why);
    EXPECT_TRUE(velkin::test::UdpPortFree(kPort)) << "the port was left held";
    EXPECT_FALSE(fs::exists(adapters.dmx_record));
    EXPECT_FALSE(fs::exists(adapters.other_record));
  }
  unsetenv("VELKIN_VIRTUAL_ADAPTERS");
  if (home) {
    setenv("VELKIN_HOME", saved_home.c_str(), 1);
  } else {
    unsetenv("VELKIN_HOME");
  }
}

// A server that cannot serve lets go of its port before it says so: its starter, on hearing the
// failure, looks at the port, and one still held reads as another server serving the universe.
// The notice's pipe is filled first, so the server waits in its notice until the port has been
// looked at; its report, written just before, says it has got that far.
TEST_F(DmxServer, ThePortIsFreeOnceTheFailureIsSaid) {
  const struct {
    const char* name;
    const char* serial;
    VirtualAdapterOptions options;
    const char* why;
  } cases[] = {
      {"not plugged in", "DMX00009", {}, "adapter DMX00009 is not plugged in"},
      {"in use", "DMX00001", {.busy = true}, "adapter DMX00001 is in use by another program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Adapters adapters(c.options);
    const fs::path report = velkin::test::FreshDir("report") / "stderr.txt";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    size_t filled = 0;
    const std::string page(4096, 'x');
    for (size_t size : {page.size(), size_t{1}}) {
      ssize_t n;
      while ((n = ::write(ends[1], page.data(), size)) > 0) filled += static_cast<size_t>(n);
    }
    ::fcntl(ends[1], F_SETFL, 0);  // the server's notice must wait, not fail

    const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      if (!v.starts_with("VELKIN_READY_FD=") && !v.starts_with("VELKIN_VIRTUAL_ADAPTERS=") &&
          !v.starts_with("VELKIN_HOME=")) {
        env.emplace_back(v);
      }
    }
    env.push_back(std::string(velkin::process::kReadyNoticeVariable) + "=3");
    env.push_back("VELKIN_VIRTUAL_ADAPTERS=" + adapters.folder.string());
    env.push_back("VELKIN_HOME=" + velkin::test::FreshDir("home").string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::string(VELKIN_BIN_DIR) + "/VelkinDMXHack";
    std::string serial = c.serial;
    char* argv[] = {program.data(), serial.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ::close(out);
    ASSERT_EQ(spawned, 0);

    const auto reported = [&] {
      std::ifstream in(report);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      return text.find("the server ends") != std::string::npos;
    };
    const bool got_there = WaitFor(reported);
    EXPECT_TRUE(got_there) << "no report of the failure";
    // The server is held in its notice: what the port is now is what its starter finds.
    if (got_there) {
      EXPECT_TRUE(velkin::test::UdpPortFree(kPort)) << "the port is still held";
    } else {
      ::kill(pid, SIGKILL);
    }

    std::string notice;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) notice.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    ASSERT_GE(notice.size(), filled);
    EXPECT_EQ(notice.substr(filled), std::string("failed: ") + c.why + "\n");
  }
}

TEST_F(DmxServer, ASecondServerEndsWithoutTouchingTheFirstOnesAdapter) {
  Adapters adapters;
  Server first(adapters.folder, {"DMX00001"});
  ASSERT_TRUE(WaitFor([&] { return adapters.CountWrites() >= 2; })) << first.Output();

  Server second(adapters.folder, {"DMX00001"});
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_NE(second.Output().find("port 15005 is in use"), std::string::npos) << second.Output();

  // The first still runs and writes; a termination signal shuts it down cleanly, dark.
  const size_t writes = adapters.CountWrites();
  ASSERT_TRUE(WaitFor([&] { return adapters.CountWrites() >= writes + 2; }));
  first.process().terminate();
  EXPECT_EQ(first.WaitForExit(), velkin::process::kDarkStopExit) << first.Output();
  const auto record = adapters.Record();
  EXPECT_EQ(std::count_if(record.begin(), record.end(),
                          [](const RecordEntry& e) { return e.call == "Open"; }),
            1);
  ExpectWellFormed(record, true);
}

// A stop signal puts one dark frame on the line before the adapter closes, and the server's exit
// status says so: a service manager signals the player and its servers at once, so the player's
// dark frame finds no server, and the player tells this end from the stop datagram's, which
// leaves the universe as it was.
TEST_F(DmxServer, AStopSignalDarkensTheUniverseBeforeTheAdapterClosesAStopDatagramDoesNot) {
  const struct {
    const char* name;
    int signal;  // 0: the stop datagram
    bool dark;
  } cases[] = {
      {"SIGTERM", SIGTERM, true},
      {"SIGINT", SIGINT, true},
      {"SIGHUP", SIGHUP, true},
      {"stop datagram", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Adapters adapters;
    Server server(adapters.folder, {"DMX00001"});
    ASSERT_TRUE(WaitFor([&] { return adapters.CountWrites() >= 1; })) << server.Output();
    const Bytes lit = RandomBytes(513, 11);
    Send(lit);
    ASSERT_TRUE(WaitFor([&] { return adapters.WriteSeen(Written(lit)); }));
    if (c.signal != 0) {
      ASSERT_EQ(::kill(static_cast<pid_t>(server.process().processId()), c.signal), 0);
    } else {
      Send(Bytes(28, 0));
    }
    EXPECT_EQ(server.WaitForExit(), c.dark ? velkin::process::kDarkStopExit : 0) << server.Output();
    const auto record = adapters.Record();
    ExpectWellFormed(record, true);
    const auto writes = Writes(record);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), c.dark ? Bytes(513, 0) : Written(lit));
  }
}

TEST_F(DmxServer, AnUnpluggedAdapterIsReportedAndTheServerEnds) {
  VirtualAdapterOptions options;
  options.unplug_at_write = 4;
  Adapters adapters(options);
  Server server(adapters.folder, {"DMX00001"});
  EXPECT_EQ(server.WaitForExit(), 2) << server.Output();
  EXPECT_NE(server.Output().find("\"DMX00001\" stopped answering"), std::string::npos)
      << server.Output();
  const auto record = adapters.Record();
  EXPECT_EQ(Writes(record).size(), 3u);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.back().call, "Close");
}

}  // namespace
