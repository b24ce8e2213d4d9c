#pragma once

// For tests that start the output servers, which bind fixed local ports: waiting on a condition,
// finding the ports free, and stopping the servers whatever happens to the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <thread>

#include "platform/process/process.h"

namespace velkin::test {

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

// Whether the servers' `ports` all come free within 20 s: servers of some other program (an
// earlier run stopped by hand) may still hold them.
inline bool ServerPortsFree(std::initializer_list<uint16_t> ports) {
  return WaitFor([&] { return std::all_of(ports.begin(), ports.end(), UdpPortFree); },
                 std::chrono::seconds(20));
}

// Whatever happens to the test, the servers it started do not outlive it.
struct StopServersAtEnd {
  StopServersAtEnd() = default;
  StopServersAtEnd(const StopServersAtEnd&) = delete;
  StopServersAtEnd& operator=(const StopServersAtEnd&) = delete;
  ~StopServersAtEnd() { process::ExecInstalledAndWait("Quellport", {"-silent"}); }
};

}  // namespace velkin::test
