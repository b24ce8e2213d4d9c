/*
 * Carries a run's datagrams over UDP, one socket per port, each connected as it is constructed.
 */
#include "vavoviruv/playback/output_transport.h"

#include <string>

#include "platform/base/velkin_error.h"
#include "transport/uni_sock.h"

namespace modPlayback {

namespace {

class UniSockDatagram final : public DatagramSocket {
 public:
  explicit UniSockDatagram(int32_t port) {
    sock_.SetProtocol(velkin::transport::kProtocolUdp);
    // A failed Connect throws out of Open, so the caller gets an exception and not a null pointer;
    // network 3, for example, comes here with port 5508.
    if (!sock_.Connect("0", port)) {
      throw velkin::VelkinError(10061, "DmxSocket", "No socket for port " + std::to_string(port));
    }
  }
  bool Send(std::span<const uint8_t> datagram) override { return sock_.SendData(datagram); }

 private:
  velkin::transport::UniSock sock_;
};

}  // namespace

std::unique_ptr<DatagramSocket> LoopbackTransport::Open(int32_t port) {
  return std::make_unique<UniSockDatagram>(port);
}

}  // namespace modPlayback
