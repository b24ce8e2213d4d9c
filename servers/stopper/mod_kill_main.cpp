/*
 * Asks the servers on this machine to stop by sending UDP datagrams to its own local address. Main
 * sends the text first and the binary record afterwards, each through SendTo with its own socket,
 * so a failure on one port does not keep the others from being tried.
 */
#include "servers/stopper/mod_kill_main.h"

#include <memory>

#include "platform/app/app_paths.h"
#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"
#include "transport/uni_sock.h"

namespace modKillMain {
namespace {

constexpr uint32_t kStopFlags = 0x80000005u;

// One datagram from a fresh socket; any failure is skipped silently.
void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
  try {
    auto sock = std::make_unique<velkin::transport::UniSock>();
    sock->SetProtocol(velkin::transport::kProtocolUdp);
    if (!sock->Connect(sock->LocalIP(), port)) return;
    sock->SendData(bytes);
  } catch (const velkin::VelkinError&) {
  }
}

}  // namespace

std::vector<uint8_t> StopRecord() {
  std::vector<uint8_t> record(28, 0);
  // Only the flags at offset 4 are set. Value1 stays 0, which UnitCommandHandler's stop case
  // accepts whatever its own address is.
  velkin::le::PutU32(record.data() + 4, kStopFlags);
  return record;
}

void Main(const std::string& command_line, std::ostream& out) {
  SendTo(kKillPort, {'K', 'I', 'L', 'L'});
  velkin::app::SleepMs(1000);
  const std::vector<uint8_t> record = StopRecord();
  for (uint16_t port = kFirstNetworkPort; port <= kLastNetworkPort; ++port) SendTo(port, record);
  SendTo(kDmxPort, record);
  if (velkin::text::ToLowerAscii(command_line) != "-silent") {
    out << "KILL command sent to local COM services" << std::endl;
  }
}

}  // namespace modKillMain
