#pragma once

// For tests and benchmarks that start, use or stop the output servers, which bind fixed local
// ports: the machine-wide lock on those ports, a check that no other program's server holds the
// ports they use (the launcher reuses any live server it finds, so a run would drive it), and
// the stopper only where they own every server it reaches.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "tests/support/machine_lock.h"

namespace velkin::test {

// The lock's name: also the CTest resource lock of the tests that bind these ports.
inline constexpr char kServicePortsLock[] = "service_ports";

// Asks `done` every `step` until it holds; false when `bound` passed first.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound,
                    std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// Whether a UDP port on the loopback address is free to bind.
inline bool UdpPortFree(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return free;
}

// Every port the stopper sends to: its KILL port, the 32 serial networks' servers and the DMX
// server.
inline std::vector<uint16_t> StopperPorts() {
  std::vector<uint16_t> ports = {5557};
  for (uint16_t p = 5506; p <= 5537; ++p) ports.push_back(p);
  ports.push_back(15005);
  return ports;
}

// The machine-wide lock on the servers' ports, and whether `ports` all came free within `bound`
// (servers an earlier run stopped may still be ending). When some stay held, Why() names them:
// the caller skips rather than drive another program's servers.
class ServerPorts {
 public:
  explicit ServerPorts(std::vector<uint16_t> ports,
                       std::chrono::milliseconds bound = std::chrono::seconds(20))
      : lock_(kServicePortsLock) {
    if (!lock_.Held()) {
      why_ = "no machine-wide lock on the servers' ports: " + lock_.Error();
      return;
    }
    WaitFor([&] { return std::all_of(ports.begin(), ports.end(), UdpPortFree); }, bound);
    std::string held;
    for (const uint16_t p : ports) {
      if (!UdpPortFree(p)) held += (held.empty() ? "" : ", ") + std::to_string(p);
    }
    if (!held.empty()) why_ = "another program holds the servers' ports " + held;
  }
  ServerPorts(const ServerPorts&) = delete;
  ServerPorts& operator=(const ServerPorts&) = delete;

  bool Free() const { return why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  MachineLock lock_;
  std::string why_;
};

// Every port the stopper reaches, free: the servers there are the caller's own. Only then does
// the stopper end them at the end, whatever happens to the test.
class OwnedServers : public ServerPorts {
 public:
  explicit OwnedServers(std::chrono::milliseconds bound = std::chrono::seconds(20))
      : ServerPorts(StopperPorts(), bound) {}
  ~OwnedServers() { Stop(); }

  // Runs the stopper now, once, when the servers are the caller's own.
  void Stop() {
    if (Free() && !stopped_) process::ExecInstalledAndWait("Quellport", {"-silent"});
    stopped_ = true;
  }

 private:
  bool stopped_ = false;
};

}  // namespace velkin::test
