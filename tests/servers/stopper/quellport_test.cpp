#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"
#include "tests/servers/tool_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

using velkin::test::RunTool;
using velkin::test::ToolRun;

// A datagram with the kernel's receive time, so arrival order holds across sockets.
struct Arrival {
  int64_t ns;
  uint16_t port;
  Bytes bytes;
};

std::vector<Arrival> Drain(const std::map<uint16_t, velkin::net::PosixSocket>& socks) {
  std::vector<Arrival> all;
  for (const auto& [port, s] : socks) {
    for (;;) {
      uint8_t buf[2048];
      char control[256];
      iovec iov{buf, sizeof buf};
      // Rebuilt on each pass, since recvmsg overwrites msg_controllen with the length it used.
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(s.fd(), &msg, MSG_DONTWAIT);
      // MSG_DONTWAIT makes recvmsg fail on an empty queue instead of blocking, which ends this
      // socket's loop.
      if (n < 0) break;
      int64_t ns = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          ns = ts.tv_sec * 1000000000LL + ts.tv_nsec;
        }
      }
      all.push_back({ns, port, Bytes(buf, buf + n)});
    }
  }
  // The map is read in port order, so 5506 comes before 5557 until this sort puts the earlier KILL
  // first.
  std::sort(all.begin(), all.end(), [](const Arrival& a, const Arrival& b) { return a.ns < b.ns; });
  return all;
}

TEST(Quellport, KillThenStopRecordsToEveryServerPortInOrder) {
  std::vector<uint16_t> ports = {5557};
  for (uint16_t p = 5506; p <= 5537; ++p) ports.push_back(p);
  ports.push_back(15005);

  for (const char* arg : {"-SILENT", "now"}) {
    std::map<uint16_t, velkin::net::PosixSocket> socks;
    for (const uint16_t port : ports) {
      int32_t err = 0;
      auto s = velkin::net::PosixSocket::Create(velkin::net::SocketKind::kUdp, &err);
      ASSERT_EQ(s.Bind({velkin::net::kLoopback, port}), 0) << "port " << port << " is busy";
      const int on = 1;
      // Without this option no timestamp is attached and ns stays 0, leaving nothing to sort by.
      setsockopt(s.fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
      socks.emplace(port, std::move(s));
    }
    const ToolRun run = RunTool("Quellport", {arg}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.exit_code, 0);
    const bool silent = std::string(arg) == "-SILENT";
    EXPECT_EQ(run.out, silent ? "" : "KILL command sent to local COM services\n") << arg;

    const auto got = Drain(socks);
    // 1 KILL + 32 serial ports + 15005 = 34, so got[i] lines up with ports[i].
    ASSERT_EQ(got.size(), 34u);
    EXPECT_EQ(got[0].port, 5557);
    EXPECT_EQ(got[0].bytes, Bytes({'K', 'I', 'L', 'L'}));
    Bytes stop(28, 0);
    stop[4] = 0x05;
    stop[7] = 0x80;
    for (size_t i = 1; i < got.size(); ++i) {
      EXPECT_EQ(got[i].port, ports[i]) << i;
      EXPECT_EQ(got[i].bytes, stop) << i;
    }
    // The stop records follow the KILL after the stopper's one-second wait.
    EXPECT_GE(got[1].ns - got[0].ns, 900000000LL);
  }
}

}  // namespace
