/*
 * Checks the address parsing, the error number mapping and the UDP socket wrapper against real
 * sockets on the loopback address. The socket tests bind to port 0, ask for the port they were
 * given and send there, so they need no fixed port. Receiving goes in two steps: NextDatagram
 * reports what is waiting, and ReceiveFrom takes it off the queue.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <vector>

#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"
#include "platform/net/wsa_errors.h"

namespace velkin::net {
namespace {

TEST(Ipv4, DottedParsingIsStrictAndNonDottedMeansBroadcast) {
  struct Case {
    const char* text;
    bool dotted;
    uint32_t addr;
  };
  const Case cases[] = {
      {"127.0.0.1", true, kLoopback},
      {"10.1.2.3", true, 0x0302010Au},
      {"255.255.255.255", true, kBroadcast},
      {"0", false, kBroadcast},
      {"-1", false, kBroadcast},
      {"localhost", false, kBroadcast},
      {"256.0.0.1", false, kBroadcast},
      {"1.2.3", false, kBroadcast},
      {"1.2.3.4.5", false, kBroadcast},
      {"1.2.3.4 ", false, kBroadcast},
      {"", false, kBroadcast},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDotted(c.text).has_value(), c.dotted) << c.text;
    EXPECT_EQ(InetAddr(c.text), c.addr) << c.text;
  }
  EXPECT_EQ(DottedText(0x0302010Au), "10.1.2.3");
}

TEST(WsaErrors, ErrnoAndResolverCodesMapToSocketNumbers) {
  EXPECT_EQ(WsaFromErrno(EADDRINUSE), 10048);
  EXPECT_EQ(WsaFromErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(WsaFromErrno(EMSGSIZE), 10040);
  EXPECT_EQ(WsaFromErrno(EWOULDBLOCK), 10035);
  EXPECT_EQ(WsaFromErrno(EINPROGRESS), 10036);
  EXPECT_EQ(WsaFromErrno(EADDRNOTAVAIL), 10049);
  EXPECT_EQ(WsaFromErrno(ENETUNREACH), 10051);
  EXPECT_EQ(WsaFromErrno(0), 0);
  EXPECT_EQ(WsaFromResolver(EAI_NONAME), 11001);
}

// Linux reports an oversized datagram only through MSG_TRUNC; the wrapper must turn that into
// the too-long error and still tell the real length.
TEST(PosixSocket, DatagramLengthsAreRealAndOversizeIsReported) {
  int32_t err = 0;
  PosixSocket rx = PosixSocket::Create(SocketKind::kUdp, &err);
  PosixSocket tx = PosixSocket::Create(SocketKind::kUdp, &err);
  ASSERT_EQ(rx.Bind({kLoopback, 0}), 0);
  Endpoint at;
  ASSERT_EQ(rx.LocalEndpoint(&at), 0);
  size_t len = 0;
  // Nothing has been sent yet, so this also shows that the call returns at once instead of
  // blocking.
  EXPECT_EQ(rx.NextDatagram(&len, nullptr), kWsaWouldBlock);

  const std::vector<uint8_t> big(1373, 0xAB), small(3, 1);
  ASSERT_EQ(tx.SendTo(big, at), 0);
  ASSERT_EQ(tx.SendTo(small, at), 0);
  ASSERT_EQ(tx.SendTo({}, at), 0);
  Endpoint from;
  // Polls until a datagram is reported. It stays queued, so the ReceiveFrom below still gets it.
  for (int i = 0; i < 1000 && rx.NextDatagram(&len, &from) != 0; ++i) {
  }
  EXPECT_EQ(len, 1373u);
  EXPECT_EQ(from.addr, kLoopback);

  std::vector<uint8_t> buf(100);
  size_t copied = 0;
  EXPECT_EQ(rx.ReceiveFrom(buf, false, &copied, &len, &from), kWsaMessageTooLong);
  EXPECT_EQ(len, 1373u);
  EXPECT_EQ(copied, 100u);
  // The oversized datagram is gone; the next one is whole.
  for (int i = 0; i < 1000 && rx.NextDatagram(&len, nullptr) != 0; ++i) {
  }
  EXPECT_EQ(rx.ReceiveFrom(buf, false, &copied, &len, &from), 0);
  EXPECT_EQ(len, 3u);
  for (int i = 0; i < 1000 && rx.NextDatagram(&len, nullptr) != 0; ++i) {
  }
  // len still held 3 from the receive before, so 0 shows that the empty datagram was reported.
  EXPECT_EQ(len, 0u);  // an empty datagram is still a datagram
}

TEST(PosixSocket, SecondBindOfAPortInUseFails) {
  int32_t err = 0;
  PosixSocket a = PosixSocket::Create(SocketKind::kUdp, &err);
  PosixSocket b = PosixSocket::Create(SocketKind::kUdp, &err);
  ASSERT_EQ(a.Bind({kLoopback, 0}), 0);
  Endpoint at;
  ASSERT_EQ(a.LocalEndpoint(&at), 0);
  EXPECT_EQ(b.Bind(at), kWsaAddressInUse);
}

}  // namespace
}  // namespace velkin::net
