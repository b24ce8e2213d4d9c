// The guard of the tests and benchmarks that drive the output servers: the machine-wide lock,
// and the stopper only over servers the caller owns.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"
#include "tests/support/machine_lock.h"
#include "tests/support/service_ports.h"

namespace {

using velkin::test::MachineLock;
using velkin::test::OwnedServers;
using namespace std::chrono_literals;

// A UDP socket on the loopback port, standing for a server of another program; invalid when
// the port is taken.
velkin::net::PosixSocket Listen(uint16_t port) {
  int32_t err = 0;
  auto s = velkin::net::PosixSocket::Create(velkin::net::SocketKind::kUdp, &err);
  if (s.Bind({velkin::net::kLoopback, port}) != 0) return {};
  return s;
}

size_t Waiting(const velkin::net::PosixSocket& s) {
  size_t n = 0;
  uint8_t buf[64];
  while (recv(s.fd(), buf, sizeof buf, MSG_DONTWAIT) >= 0) ++n;
  return n;
}

// Another program's server on any port the stopper reaches, even one the test never uses: the
// test does not own the servers, skips, and the stopper does not run at its end.
TEST(OwnedServers, AnotherProgramsServerIsLeftAlone) {
  struct Case {
    const char* who;
    uint16_t port;
  } cases[] = {
      {"serial network 1, which the tests use", 5506},
      {"serial network 5, which no test uses", 5510},
      {"serial network 32", 5537},
      {"the DMX universe", 15005},
      {"the stopper's KILL port", 5557},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const auto other = Listen(c.port);
    ASSERT_TRUE(other.valid()) << "port " << c.port << " is busy";
    {
      OwnedServers servers(100ms);
      EXPECT_FALSE(servers.Free());
      EXPECT_NE(servers.Why().find(std::to_string(c.port)), std::string::npos) << servers.Why();
    }
    // The stopper runs to its end before the guard's end returns: anything it sent is here.
    EXPECT_EQ(Waiting(other), 0u);
  }
}

// With every port free the servers are the test's own, and the stopper ends them at its end.
TEST(OwnedServers, OwnServersAreStoppedAtTheEnd) {
  velkin::net::PosixSocket own;
  {
    OwnedServers servers(5s);
    ASSERT_TRUE(servers.Free()) << servers.Why();
    own = Listen(5510);  // a server the test started
    ASSERT_TRUE(own.valid());
  }
  EXPECT_EQ(Waiting(own), 1u) << "the stop record";
}

// A lock this process holds is shared by a second taker; one a parent holds (a command run under
// flock(1)) counts as held, where waiting would never end.
TEST(MachineLock, HeldHereOrByAParentIsHeld) {
  const std::string name = "lock-test-" + std::to_string(getpid());
  const auto path = MachineLock::PathOf(name);
  struct Remove {
    std::filesystem::path p;
    ~Remove() { std::filesystem::remove(p); }
  } remove{path};
  {
    MachineLock first(name);
    ASSERT_TRUE(first.Held()) << first.Error();
    MachineLock second(name);
    EXPECT_TRUE(second.Held());
  }

  // As flock(1) does: lock, then run the command as a child.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fd);
    alarm(20);  // a wait for the parent's lock ends the child instead of the run
    MachineLock lock(name);
    _exit(lock.Held() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ::close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
