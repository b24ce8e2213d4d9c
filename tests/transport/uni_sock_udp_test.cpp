/*
 * Tests UniSock over UDP on the loopback address, its state rules and error reports, and its
 * refusal of addresses outside this machine. Receivers bind to port 0, read back the port they
 * were given, and collect datagrams in a DataArrival handler while the test pumps the event loop.
 * One event stands for one datagram, and what its handler leaves unread is dropped when it
 * returns. Misuse throws VelkinError, while failures of the network calls mostly arrive through
 * the Error event, and the tests tell the two apart.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "platform/base/velkin_error.h"
#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"
#include "tests/transport/pump.h"
#include "transport/uni_sock.h"

namespace velkin::transport {
namespace {

using Bytes = std::vector<uint8_t>;
using test::PumpUntil;

// Copies what an Error event reports, so it can be checked after the event. The order is number,
// source, description, while the event passes the description before the source: hence {n, s, d}
// in the handlers.
struct ErrorSeen {
  int16_t number = 0;
  std::string source;
  std::string description;
};

// A receiver the way the servers set one up, collecting every datagram it is handed.
struct Receiver {
  // The handlers below capture `this`, so a Receiver must not be moved or copied once it is built.
  std::unique_ptr<UniSock> sock = std::make_unique<UniSock>();
  std::vector<Bytes> got;
  std::vector<int32_t> totals;
  std::vector<ErrorSeen> errors;

  Receiver() {
    sock->SetProtocol(kProtocolUdp);
    sock->events.DataArrival.Connect([this](int32_t total) {
      totals.push_back(total);
      SockValue v;
      int32_t type = vt::kByteArray;
      // A limit of 0 reads the datagram whole, whatever its length.
      if (sock->GetData(v, type, 0)) got.push_back(v.raw());
    });
    sock->events.Error.Connect([this](int16_t n, std::string& d, int32_t, const std::string& s,
                                      const std::string&, int32_t, bool&) {
      errors.push_back({n, s, d});
    });
    // Port 0 lets the system choose a free port; port() returns the one it chose.
    EXPECT_TRUE(sock->Bind(0));
  }
  uint16_t port() const { return static_cast<uint16_t>(sock->LocalPort()); }
};

// Connect on a UDP socket contacts nobody: it sets where SendData goes. The caller must keep the
// returned socket alive while it sends, and its LocalPort is the port receivers see as the
// sender's.
std::unique_ptr<UniSock> Sender(uint16_t port) {
  auto s = std::make_unique<UniSock>();
  s->SetProtocol(kProtocolUdp);
  EXPECT_TRUE(s->Connect("127.0.0.1", port));
  return s;
}

// Fills n bytes with a sequence that wraps at 256: Pattern(4, 1) is 1, 8, 15, 22. Different seeds
// give different data, so a swapped or merged datagram is noticed.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST(UniSockUdp, EachSendIsOneWholeDatagramAndQueuedOnesAllArrive) {
  Receiver rx;
  EXPECT_EQ(rx.sock->LocalIP(), "127.0.0.1");
  auto tx = Sender(rx.port());
  const Bytes a = Pattern(513, 1), b = Pattern(1373, 2), c = Pattern(28, 3);
  // All three are queued before the loop runs: none may be lost or merged.
  ASSERT_TRUE(tx->SendData(a));
  ASSERT_TRUE(tx->SendData(b));
  ASSERT_TRUE(tx->SendData(c));
  ASSERT_TRUE(PumpUntil([&] { return rx.got.size() >= 3; }));
  EXPECT_EQ(rx.got, std::vector<Bytes>({a, b, c}));
  // The event's argument is the length of its own datagram, not the sum of all that are waiting.
  EXPECT_EQ(rx.totals, std::vector<int32_t>({513, 1373, 28}));
  EXPECT_EQ(rx.sock->SenderIP(), "127.0.0.1");
  // The sender's address and port belong to the datagram last received.
  EXPECT_EQ(rx.sock->SenderPort(), tx->LocalPort());
}

TEST(UniSockUdp, BurstOfTenThousandKeepsEveryBoundary) {
  Receiver rx;
  auto tx = Sender(rx.port());
  // The fixed seed gives the same lengths on each run, so a failure can be repeated.
  std::mt19937 rng(8);
  std::vector<Bytes> sent;
  for (int i = 0; i < 10000; ++i) {
    // Lengths run from 4 to 1403 bytes, so there is always room for the number in the first two.
    Bytes d = Pattern(4 + rng() % 1400, static_cast<uint8_t>(i));
    // Stores the datagram's number, low byte first: 300 becomes 44, 1. With 10000 datagrams two
    // bytes are enough to make each one different.
    d[0] = static_cast<uint8_t>(i);
    d[1] = static_cast<uint8_t>(i >> 8);
    ASSERT_TRUE(tx->SendData(d));
    sent.push_back(std::move(d));
    // Let the receiver keep up so the kernel's buffer never overflows.
    if (i % 32 == 31) {
      ASSERT_TRUE(PumpUntil([&] { return rx.got.size() == sent.size(); }));
    }
  }
  ASSERT_TRUE(PumpUntil([&] { return rx.got.size() == sent.size(); }));
  // EXPECT_TRUE on the comparison keeps a failure from printing ten thousand datagrams.
  EXPECT_TRUE(rx.got == sent);
}

TEST(UniSockUdp, FailedSendNeverMergesIntoTheNext) {
  Receiver rx;
  auto tx = Sender(rx.port());
  std::vector<ErrorSeen> errors;
  tx->events.Error.Connect([&](int16_t n, std::string& d, int32_t, const std::string& s,
                               const std::string&, int32_t, bool&) {
    errors.push_back({n, s, d});
  });
  // Larger than any UDP datagram: the send fails.
  EXPECT_TRUE(tx->SendData(Bytes(70000, 9)));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 10040);
  EXPECT_EQ(errors[0].source, "UniSock.Private_Message");
  const Bytes record = Pattern(28, 5);
  ASSERT_TRUE(tx->SendData(record));
  ASSERT_TRUE(PumpUntil([&] { return !rx.got.empty(); }));
  // Just the record arrives: none of the failed 70000 bytes were kept to be sent in front of it.
  EXPECT_EQ(rx.got, std::vector<Bytes>({record}));
}

TEST(UniSockUdp, TooLongForTheAreaIsReportedAndDroppedWithoutLosingTheNext) {
  auto rx = std::make_unique<UniSock>();
  rx->SetProtocol(kProtocolUdp);
  ASSERT_TRUE(rx->Bind(0));
  std::vector<ErrorSeen> errors;
  rx->events.Error.Connect([&](int16_t n, std::string& d, int32_t, const std::string& s,
                               const std::string&, int32_t, bool&) {
    errors.push_back({n, s, d});
  });
  std::vector<Bytes> got;
  std::vector<bool> results;
  rx->events.DataArrival.Connect([&](int32_t) {
    SockValue v;
    int32_t type = vt::kByteArray;
    // The limit is 10 bytes. The datagram of 513 exceeds it, so GetData returns false and raises
    // 10040; the one of exactly 10 fits.
    const bool ok = rx->GetData(v, type, 10);
    results.push_back(ok);
    if (ok) got.push_back(v.raw());
  });
  auto tx = Sender(static_cast<uint16_t>(rx->LocalPort()));
  tx->SendData(Pattern(513, 1));
  tx->SendData(Pattern(10, 2));
  // Counts calls and not successes, because the first call is meant to fail.
  ASSERT_TRUE(PumpUntil([&] { return results.size() >= 2; }));
  EXPECT_EQ(results, std::vector<bool>({false, true}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 10040);
  EXPECT_EQ(errors[0].source, "UniSock.GetData");
  EXPECT_EQ(errors[0].description, "Message too long.");
  // The long datagram is not cut down to its first 10 bytes, and no rest of it turns up in the
  // next read.
  EXPECT_EQ(got, std::vector<Bytes>({Pattern(10, 2)}));
}

TEST(UniSockUdp, UnreadAndRefusedDatagramsDoNotBlockTheSocket) {
  auto rx = std::make_unique<UniSock>();
  rx->SetProtocol(kProtocolUdp);
  ASSERT_TRUE(rx->Bind(0));
  auto refused = Sender(static_cast<uint16_t>(rx->LocalPort()));
  auto allowed = Sender(static_cast<uint16_t>(rx->LocalPort()));
  // Connect has already given the sender a local port, so the filter can tell the two senders
  // apart before anything is sent.
  const uint16_t refused_port = static_cast<uint16_t>(refused->LocalPort());
  // This filter calls the loopback check itself and then turns away one port. It runs during
  // pumping, so the port it captures by reference must live as long as the socket uses it.
  rx->SetSenderFilter([&](const net::Endpoint& from) {
    return UniSock::IsLoopbackSender(from) && from.port != refused_port;
  });
  int arrivals = 0;
  std::vector<Bytes> got;
  rx->events.DataArrival.Connect([&](int32_t) {
    // The first one is left unread on purpose.
    if (++arrivals == 1) return;
    SockValue v;
    int32_t type = vt::kByteArray;
    if (rx->GetData(v, type)) got.push_back(v.raw());
  });
  allowed->SendData(Bytes{1});
  refused->SendData(Bytes{66});
  allowed->SendData(Bytes{2});
  refused->SendData(Bytes{66});
  allowed->SendData(Bytes{3});
  ASSERT_TRUE(PumpUntil([&] { return got.size() >= 2; }));
  // Five datagrams were sent, but the two refused ones raise no event at all.
  EXPECT_EQ(arrivals, 3);
  // The unread {1} is gone: the second event already offers {2}.
  EXPECT_EQ(got, std::vector<Bytes>({{2}, {3}}));
}

TEST(UniSockUdp, DefaultFilterAcceptsOnlyTheLoopbackAddress) {
  EXPECT_TRUE(UniSock::IsLoopbackSender({net::kLoopback, 5}));
  EXPECT_FALSE(UniSock::IsLoopbackSender({*net::ParseDotted("192.168.1.20"), 5}));
  // Senders are held to the one loopback address. This is stricter than IsLoopbackAddress, which
  // takes the whole 127 range.
  EXPECT_FALSE(UniSock::IsLoopbackSender({*net::ParseDotted("127.0.1.1"), 5}));
  EXPECT_FALSE(UniSock::IsLoopbackSender({0, 5}));
}

TEST(UniSockUdp, PeekLeavesTheDatagramAndTypesFollowThePassedValue) {
  auto rx = std::make_unique<UniSock>();
  rx->SetProtocol(kProtocolUdp);
  ASSERT_TRUE(rx->Bind(0));
  std::vector<Bytes> peeks;
  Bytes taken;
  int32_t type_back = 0;
  rx->events.DataArrival.Connect([&](int32_t) {
    for (int i = 0; i < 2; ++i) {
      SockValue v;
      int32_t type = vt::kByteArray;
      // A failed ASSERT in here leaves the handler, not the test; the checks after the pump still
      // run.
      ASSERT_TRUE(rx->PeekData(v, type, 0));
      peeks.push_back(v.raw());
    }
    SockValue holder = SockValue::Bytes({});  // a byte array wins over the type asked for
    int32_t type = vt::kInt32;
    // The limit equals the length of the datagram, which still fits.
    ASSERT_TRUE(rx->GetData(holder, type, 513));
    type_back = type;
    taken = holder.raw();
  });
  auto tx = Sender(static_cast<uint16_t>(rx->LocalPort()));
  const Bytes frame = Pattern(513, 4);
  tx->SendData(frame);
  ASSERT_TRUE(PumpUntil([&] { return !taken.empty(); }));
  EXPECT_EQ(peeks, std::vector<Bytes>({frame, frame}));
  EXPECT_EQ(taken, frame);
  // The type variable comes back with the type really used, not the kInt32 that was asked for.
  EXPECT_EQ(type_back, vt::kByteArray);
}

// Events arrive wherever the program pumps, also inside a handler that pumps itself.
TEST(UniSockUdp, EventsArriveInsideNestedPumping) {
  Receiver rx;
  auto tx = Sender(rx.port());
  int depth = 0, max_depth = 0;
  std::vector<int> order;
  // Runs after the Receiver's own handler, which was connected first, so rx.got already holds the
  // datagram of this event.
  rx.sock->events.DataArrival.Connect([&](int32_t) {
    ++depth;
    max_depth = std::max(max_depth, depth);
    order.push_back(static_cast<int>(rx.got.size()));
    // Just the first event sends and pumps again. The second datagram then arrives inside this
    // call, at depth 2, and finds two entries in rx.got, which ends the nesting.
    if (rx.got.size() == 1) {
      tx->SendData(Bytes{2});
      PumpUntil([&] { return rx.got.size() >= 2; }, 2000);
    }
    --depth;
  });
  tx->SendData(Bytes{1});
  ASSERT_TRUE(PumpUntil([&] { return rx.got.size() >= 2; }));
  EXPECT_EQ(rx.got, std::vector<Bytes>({{1}, {2}}));
  EXPECT_EQ(max_depth, 2);
}

// Each case gets its own UDP socket, bound first if `open` is set (state 1), and must throw with
// the given number and source.
TEST(UniSockState, MisuseRaisesTheDocumentedErrors) {
  struct Case {
    const char* what;
    std::function<void(UniSock&)> call;
    bool open;
    int32_t number;
    const char* source;
  };
  // The state is checked before the value: port 65536 gives 40014 on a closed socket, but 40020 on
  // an open one, where the port may not be changed at all.
  const Case cases[] = {
      {"Protocol in state 1", [](UniSock& s) { s.SetProtocol(0); }, true, 40020,
       "UniSock.Protocol"},
      {"LocalPort 65536 in state 0", [](UniSock& s) { s.SetLocalPort(65536); }, false, 40014,
       "UniSock.LocalPort"},
      {"LocalPort 65536 in state 1", [](UniSock& s) { s.SetLocalPort(65536); }, true, 40020,
       "UniSock.LocalPort"},
      {"RemotePort -1", [](UniSock& s) { s.SetRemotePort(-1); }, false, 40014,
       "UniSock.RemotePort"},
      {"LineChange 4", [](UniSock& s) { s.SetLineChange(4); }, false, 40014, "UniSock.LineChange"},
      {"GetData when closed",
       [](UniSock& s) {
         SockValue v;
         int32_t t = vt::kByteArray;
         s.GetData(v, t);
       },
       false, 40006, "UniSock.GetData"},
      {"unsupported send type", [](UniSock& s) { s.SendData(SockValue::NumericArray(9, {})); },
       true, 40018, "UniSock.SendData"},
      {"Accept in state 1", [](UniSock& s) { s.Accept(1); }, true, 40020, "UniSock.Accept"},
      {"Accept without listener", [](UniSock& s) { s.Accept(0x7FFFFFF0); }, false, 40014,
       "UniSock.Accept"},
  };
  for (const auto& c : cases) {
    UniSock s;
    s.SetProtocol(kProtocolUdp);
    if (c.open) {
      // Port 0 is enough here, as the cases need an open socket and not a certain port.
      ASSERT_TRUE(s.Bind(0)) << c.what;
    }
    try {
      c.call(s);
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), c.number) << c.what;
      EXPECT_EQ(e.source(), c.source) << c.what;
      EXPECT_FALSE(e.description().empty()) << c.what;
    }
  }
  UniSock s;
  // Accepted values read back unchanged, which sets them against the refused 4 in the table.
  s.SetLineChange(2);
  EXPECT_EQ(s.LineChange(), 2);
  s.SetLineChange(0);
  EXPECT_EQ(s.LineChange(), 0);
}

TEST(UniSockState, BindTwiceCloseAndPortInUse) {
  UniSock a;
  a.SetProtocol(kProtocolUdp);
  std::vector<int32_t> statuses;
  a.events.StatusChange.Connect([&](int32_t code) { statuses.push_back(code); });
  ASSERT_TRUE(a.Bind(0));
  const int32_t port = a.LocalPort();
  // Binding a bound socket succeeds and does nothing: the port stays and no second status 1 is
  // raised.
  EXPECT_TRUE(a.Bind(0));  // no rebind
  EXPECT_EQ(a.LocalPort(), port);
  EXPECT_EQ(statuses, std::vector<int32_t>({1}));

  // A second server on the same port must fail: that is how servers stay single-instance.
  UniSock b;
  b.SetProtocol(kProtocolUdp);
  b.SetLocalPort(port);
  std::vector<ErrorSeen> errors;
  b.events.Error.Connect([&](int16_t n, std::string& d, int32_t, const std::string& s,
                             const std::string&, int32_t, bool&) {
    errors.push_back({n, s, d});
  });
  // A port in use does not throw. Bind returns false, raises one Error event and leaves the socket
  // closed.
  EXPECT_FALSE(b.Bind(0));
  EXPECT_EQ(b.State(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 10048);
  EXPECT_EQ(errors[0].source, "UniSock.Private_Bind");
  EXPECT_EQ(errors[0].description, "Address already in use.");

  statuses.clear();
  EXPECT_TRUE(a.CloseSocket());
  // Closing raises 8 and then 0, and afterwards the port reads as 0.
  EXPECT_EQ(statuses, std::vector<int32_t>({8, 0}));
  EXPECT_EQ(a.LocalPort(), 0);
  statuses.clear();
  // Closing a closed socket returns false and raises no status, so it may be called twice.
  EXPECT_FALSE(a.CloseSocket());
  EXPECT_TRUE(statuses.empty());
}

TEST(UniSockState, SendWithoutRemoteHostReportsStatusNineOnly) {
  UniSock s;
  s.SetProtocol(kProtocolUdp);
  std::vector<int32_t> statuses;
  int error_events = 0;
  s.events.StatusChange.Connect([&](int32_t code) { statuses.push_back(code); });
  s.events.Error.Connect([&](int16_t, std::string&, int32_t, const std::string&, const std::string&,
                             int32_t, bool&) { ++error_events; });
  // With no remote host set, the call neither throws nor raises Error: false and status 9 are all
  // a caller gets, and the socket stays closed.
  EXPECT_FALSE(s.SendData(Bytes{1}));
  EXPECT_EQ(statuses, std::vector<int32_t>({9}));
  EXPECT_EQ(error_events, 0);
  EXPECT_EQ(s.State(), 0);
}

TEST(UniSockUdp, HostsThatAreNotDottedStayOnThisMachineAndPortsCanChange) {
  Receiver first, second;
  UniSock tx;
  tx.SetProtocol(kProtocolUdp);
  // "0" is not a dotted address, so it is taken as this machine.
  ASSERT_TRUE(tx.Connect("0", first.port()));  // was the broadcast address
  ASSERT_TRUE(tx.SendData(Bytes{1}));
  // Changes the target of later sends without another Connect, so {2} goes to the second receiver
  // and {1} stays the only one at the first.
  tx.SetRemotePort(second.port());
  ASSERT_TRUE(tx.SendData(Bytes{2}));
  ASSERT_TRUE(PumpUntil([&] { return !first.got.empty() && !second.got.empty(); }));
  EXPECT_EQ(first.got, std::vector<Bytes>({{1}}));
  EXPECT_EQ(second.got, std::vector<Bytes>({{2}}));
  EXPECT_EQ(tx.RemoteHostIP(), "127.0.0.1");
}

TEST(UniSockUdp, ErrorHandlerCanAskForTheMessage) {
  std::vector<std::pair<std::string, std::string>> shown;
  // The sink is shared by the whole class, not set per socket, and it refers to the local `shown`.
  UniSock::SetMessageSink(
      [&](const std::string& text, const std::string& title) { shown.emplace_back(text, title); });
  UniSock a, b;
  a.SetProtocol(kProtocolUdp);
  b.SetProtocol(kProtocolUdp);
  ASSERT_TRUE(a.Bind(0));
  b.SetLocalPort(a.LocalPort());
  // Setting cancel to false asks for the message to be shown; the sink then gets the description
  // as text and the source as title.
  b.events.Error.Connect([](int16_t, std::string&, int32_t, const std::string&, const std::string&,
                            int32_t, bool& cancel) { cancel = false; });
  EXPECT_FALSE(b.Bind(0));
  // Taken away before the first ASSERT below, which could leave the test early with the sink still
  // pointing at a local that is gone.
  UniSock::SetMessageSink(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Address already in use.");
  EXPECT_EQ(shown[0].second, "UniSock.Private_Bind");
}

// A flood of random datagrams from another thread: the receiver neither crashes nor leaks, and
// still takes the datagram that follows whole.
TEST(UniSockStress, MillionRandomDatagramsLeaveTheReceiverWorking) {
  // The receiver stays on this thread and is served by its event loop; the other thread has a
  // plain socket of its own and shares just the port number and the `done` flag.
  auto rx = std::make_unique<UniSock>();
  rx->SetProtocol(kProtocolUdp);
  ASSERT_TRUE(rx->Bind(0));
  const uint16_t port = static_cast<uint16_t>(rx->LocalPort());
  uint64_t arrivals = 0;
  Bytes last;
  rx->events.DataArrival.Connect([&](int32_t total) {
    ++arrivals;
    SockValue v;
    int32_t type = vt::kByteArray;
    // Takes turns between four ways to treat a datagram, so each follows the others many times:
    // the first arrival is read whole, the second read with a limit, the third peeked at, the
    // fourth ignored.
    switch (arrivals % 4) {
      case 0:
        break;  // left unread
      case 1:
        rx->GetData(v, type, 0);
        break;  // read whole
      case 2:
        // For 100 bytes the limit is 51, which is too short. Lengths of 0, 1 and 2 still fit, as
        // the limit is then 1, 1 and 2.
        rx->GetData(v, type, total / 2 + 1);
        break;  // usually too long
      case 3:
        rx->PeekData(v, type, 0);
        break;  // peeked, then dropped
    }
    if (v.type() == vt::kByteArray) last = v.raw();
  });
  // The limited reads raise Error many times over; these errors are expected and ignored.
  rx->events.Error.Connect([](int16_t, std::string&, int32_t, const std::string&,
                              const std::string&, int32_t, bool&) {});
  std::atomic<bool> done{false};
  std::thread flood([&] {
    int32_t err = 0;
    net::PosixSocket s = net::PosixSocket::Create(net::SocketKind::kUdp, &err);
    std::mt19937 rng(1);
    Bytes buf(2000);
    for (int i = 0; i < 1000000; ++i) {
      // Lengths run from 0 to 2000, so empty datagrams are part of the mix.
      const size_t n = rng() % 2001;
      for (size_t k = 0; k < n; ++k) buf[k] = static_cast<uint8_t>(rng());
      // The result is ignored: the system may drop datagrams when the receiver falls behind, which
      // is why the test later asks for some arrivals and not for a million.
      s.SendTo(std::span(buf).first(n), {net::kLoopback, port});
    }
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The thread must be joined before its std::thread object is destroyed, or the program is
  // terminated.
  flood.join();
  // Works off what is still queued, for ten seconds at most, so the final datagram does not wait
  // behind the flood.
  PumpUntil([&] { return rx->BytesReceived() == 0; }, 10000);
  EXPECT_GT(arrivals, 0u);

  auto tx = Sender(port);
  // Removes the handler of the flood first. Otherwise it would run for the marker too and could
  // take it before the new handler reads it.
  rx->events.DataArrival.DisconnectAll();
  Bytes final_got;
  rx->events.DataArrival.Connect([&](int32_t) {
    SockValue v;
    int32_t type = vt::kByteArray;
    // Overwrites with each arrival, so a late datagram of the flood is replaced once the marker
    // comes.
    if (rx->GetData(v, type)) final_got = v.raw();
  });
  const Bytes marker = Pattern(1373, 77);
  tx->SendData(marker);
  ASSERT_TRUE(PumpUntil([&] { return !final_got.empty(); }));
  EXPECT_EQ(final_got, marker);
}

}  // namespace
}  // namespace velkin::transport

namespace velkin::transport {
namespace {
// The class itself keeps to this machine: whatever address a caller gives, nothing is bound,
// connected or sent outside 127.0.0.0/8, and each refusal is the Winsock error 10049.
TEST(UniSockLoopbackOnly, OutsideAddressesAreRefusedWith10049) {
  // Each case acts on a fresh socket. The refusal may come as an exception or as an Error event,
  // and the loop accepts either.
  struct Case {
    const char* what;
    std::function<void(UniSock&)> act;
  };
  const Case cases[] = {
      {"UDP bind to another local address",
       [](UniSock& s) {
         s.SetProtocol(kProtocolUdp);
         std::string ip = "0.0.0.0";
         EXPECT_FALSE(s.Bind(0, ip));
       }},
      {"UDP send to another host",
       [](UniSock& s) {
         s.SetProtocol(kProtocolUdp);
         // Starts with an allowed host, so the socket is ready to send; the outside host is set
         // afterwards and the refusal comes with the send itself.
         ASSERT_TRUE(s.Connect("127.0.0.1", 9));
         s.SetRemoteHost("192.0.2.7");
         s.SendData(Bytes{1, 2, 3});
       }},
      {"TCP connect to another host",
       [](UniSock& s) {
         try {
           s.Connect("192.0.2.7", 80);
         } catch (const VelkinError& e) {
           EXPECT_EQ(e.number(), 10049);
           // Passed on after the number is checked, so the loop below sees that the call was
           // refused.
           throw;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UniSock s;
    std::vector<ErrorSeen> errors;
    s.events.Error.Connect([&](int16_t n, std::string& d, int32_t, const std::string& src,
                               const std::string&, int32_t, bool&) {
      errors.push_back({n, src, d});
    });
    bool thrown = false;
    try {
      c.act(s);
    } catch (const VelkinError&) {
      thrown = true;
    }
    // At least one of the two reports must have come: a call that is quietly ignored fails the
    // test.
    ASSERT_TRUE(thrown || !errors.empty());
    if (!errors.empty()) {
      EXPECT_EQ(errors.back().number, 10049);
    }
    // A refused address must not leave the socket connecting or connected.
    EXPECT_NE(s.State(), sock_state::kConnecting);
    EXPECT_NE(s.State(), sock_state::kConnected);
  }
  // Any 127.x.y.z address is this machine.
  EXPECT_TRUE(UniSock::IsLoopbackAddress(net::kLoopback));
  EXPECT_TRUE(UniSock::IsLoopbackAddress(net::ParseDotted("127.9.8.7").value()));
  EXPECT_FALSE(UniSock::IsLoopbackAddress(net::ParseDotted("128.0.0.1").value()));
  // Only the first number of the address counts; 127 in the last place does not make it local.
  EXPECT_FALSE(UniSock::IsLoopbackAddress(net::ParseDotted("10.0.0.127").value()));
}
}  // namespace
}  // namespace velkin::transport
