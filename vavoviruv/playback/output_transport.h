#pragma once

// Where a run's datagrams go: one socket per output server port on this machine. The programs
// use the socket class over loopback; tests may capture the datagrams instead.

#include <cstdint>
#include <memory>
#include <span>

namespace modPlayback {

inline constexpr int32_t kDmxPort = 15005;
inline constexpr int32_t kFirstNetworkPort = 5505;  // network n's server listens on 5505 + n

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;
  // One datagram; false when it could not be sent.
  virtual bool Send(std::span<const uint8_t> datagram) = 0;
};

class OutputTransport {
 public:
  virtual ~OutputTransport() = default;
  // A socket sending to `port` of this machine; throws VelkinError when none can be made.
  virtual std::unique_ptr<DatagramSocket> Open(int32_t port) = 0;
};

// UniSock, UDP, "connected" to the remote host "0", which the socket class keeps on 127.0.0.1.
class LoopbackTransport final : public OutputTransport {
 public:
  std::unique_ptr<DatagramSocket> Open(int32_t port) override;
};

}  // namespace modPlayback
