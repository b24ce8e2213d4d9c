/*
 * Tests TCP connections between UniSock objects in one process, over the loopback address. Nothing
 * arrives by itself: events are raised while PumpUntil runs the event loop, so each test connects
 * its handlers, acts, and then pumps until a condition holds. A listener's ConnectionRequest
 * handler must accept the connection into another UniSock before it returns. The state numbers
 * seen here are 0 closed, 1 listening, 4 and 5 while a name is resolved, 6 connecting, 7 connected
 * and 8 closing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/velkin_error.h"
#include "tests/transport/pump.h"
#include "transport/uni_sock.h"

namespace velkin::transport {
namespace {

using Bytes = std::vector<uint8_t>;
using test::PumpUntil;

// A listener that hands each connection to a new instance, and a client connected to it.
struct Loopback {
  // Members are destroyed from the last to the first: the client goes before the accepted socket,
  // and the listener last.
  UniSock listener;
  std::unique_ptr<UniSock> server;
  UniSock client;
  int client_connects = 0;
  int server_connects = 0;

  // The handlers capture `this`, so a Loopback must stay where it was built. ASSERT cannot be used
  // in a constructor, which is why the tests check `server` themselves before they use it.
  Loopback() {
    listener.events.ConnectionRequest.Connect([this](int32_t id) {
      server = std::make_unique<UniSock>();
      // Connected before Accept, so the Connect event cannot be missed.
      server->events.Connect.Connect([this] { ++server_connects; });
      EXPECT_TRUE(server->Accept(id));
    });
    client.events.Connect.Connect([this] { ++client_connects; });
    EXPECT_TRUE(listener.Listen());
    EXPECT_EQ(listener.State(), 1);
    EXPECT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
    EXPECT_EQ(client.State(), 6);
    // The two ends finish connecting in separate events, so both are waited for.
    EXPECT_TRUE(PumpUntil([&] { return client_connects == 1 && server_connects == 1; }));
  }
};

TEST(UniSockTcp, ConnectAcceptEchoAndPeerClose) {
  Loopback net;
  ASSERT_TRUE(net.server);
  EXPECT_EQ(net.server->State(), 7);
  EXPECT_EQ(net.client.State(), 7);
  EXPECT_EQ(net.client.RemotePort(), net.listener.LocalPort());
  EXPECT_EQ(net.server->RemotePort(), net.client.LocalPort());

  net.server->events.DataArrival.Connect([&](int32_t) {
    SockValue v;
    // The type is passed as a variable because GetData also writes to it.
    int32_t type = vt::kByteArray;
    if (net.server->GetData(v, type)) net.server->SendData(v);
  });
  Bytes echoed;
  int completes = 0;
  net.client.events.SendComplete.Connect([&] { ++completes; });
  // TCP keeps no message boundaries: the echo may come back in pieces of any size, so they are
  // joined and the total length decides when to stop.
  net.client.events.DataArrival.Connect([&](int32_t) {
    SockValue v;
    int32_t type = vt::kByteArray;
    if (net.client.GetData(v, type)) echoed.insert(echoed.end(), v.raw().begin(), v.raw().end());
  });
  Bytes payload(100000);
  // The values repeat every 256 bytes, so a lost or doubled piece of another length shifts the
  // pattern and shows up in the comparison.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(net.client.SendData(payload));
  ASSERT_TRUE(PumpUntil([&] { return echoed.size() >= payload.size(); }));
  EXPECT_EQ(echoed, payload);
  // How many times it is raised depends on how the payload was split, so just the lower bound is
  // fixed.
  EXPECT_GE(completes, 1);

  int closings = 0;
  std::vector<int32_t> statuses;
  net.server->events.Closing.Connect([&] { ++closings; });
  net.server->events.StatusChange.Connect([&](int32_t s) { statuses.push_back(s); });
  EXPECT_TRUE(net.client.CloseSocket());
  ASSERT_TRUE(PumpUntil([&] { return net.server->State() == 0; }));
  EXPECT_EQ(closings, 1);
  // When the peer closes, this end passes through 8 to 0 without a call of its own, and Closing is
  // raised once.
  EXPECT_EQ(statuses, std::vector<int32_t>({8, 0}));
}

TEST(UniSockTcp, HeldBytesAreTakenByTypeAndPeekKeepsThem) {
  Loopback net;
  ASSERT_TRUE(net.server);
  ASSERT_TRUE(net.client.SendData(Bytes{1, 2, 3, 4, 5}));
  ASSERT_TRUE(PumpUntil([&] { return net.server->BytesReceived() == 5; }));

  for (int i = 0; i < 2; ++i) {
    SockValue v;
    int32_t type = vt::kByteArray;
    ASSERT_TRUE(net.server->PeekData(v, type));
    EXPECT_EQ(v.raw(), Bytes({1, 2, 3, 4, 5}));
  }
  SockValue v;
  // Takes exactly four of the five bytes, lowest first: 01 02 03 04 becomes 0x04030201, and the 05
  // stays held.
  int32_t type = vt::kInt32;
  ASSERT_TRUE(net.server->GetData(v, type));
  EXPECT_EQ(v.AsInt32(), 0x04030201);
  EXPECT_EQ(net.server->BytesReceived(), 1);
  ASSERT_TRUE(net.client.SendData(Bytes{6, 7, 8, 9}));
  ASSERT_TRUE(PumpUntil([&] { return net.server->BytesReceived() == 5; }));
  SockValue arr;
  // The byte left over and the four new ones make five, which the array rounds up to two whole
  // elements by adding three zeros.
  type = vt::kArray + vt::kInt32;
  ASSERT_TRUE(net.server->GetData(arr, type));
  EXPECT_EQ(arr.raw(), Bytes({5, 6, 7, 8, 9, 0, 0, 0}));
  EXPECT_EQ(net.server->BytesReceived(), 0);
  SockValue none;
  // With nothing held, GetData on an open connection returns false and does not throw.
  EXPECT_FALSE(net.server->GetData(none, type));
}

TEST(UniSockTcp, TextModeDeliversLinesAndSendTextEncodes) {
  Loopback net;
  ASSERT_TRUE(net.server);
  net.server->SetMode(1);
  std::vector<std::tuple<std::string, int32_t, bool>> lines;
  net.server->events.TextArrival.Connect(
      [&](std::string& text, int32_t kind, bool ansi) { lines.emplace_back(text, kind, ansi); });
  ASSERT_TRUE(net.client.SendText("one", 0));
  // SendData adds no line end, unlike SendText. So "two" is complete, while "thr" waits at the
  // server until "ee" and its line end arrive.
  ASSERT_TRUE(net.client.SendData(SockValue::Text("two\r\nthr")));
  ASSERT_TRUE(PumpUntil([&] { return lines.size() >= 2; }));
  ASSERT_TRUE(net.client.SendText("ee", 0));
  ASSERT_TRUE(PumpUntil([&] { return lines.size() >= 3; }));
  EXPECT_EQ(std::get<0>(lines[0]), "one");
  EXPECT_EQ(std::get<0>(lines[1]), "two");
  EXPECT_EQ(std::get<0>(lines[2]), "three");
  EXPECT_EQ(std::get<1>(lines[2]), 1);
  EXPECT_FALSE(std::get<2>(lines[2]));
  // Text mode has no typed reads.
  SockValue v;
  int32_t type = vt::kByteArray;
  // Throws whatever type is asked for here, because in text mode the bytes are handed out through
  // TextArrival.
  EXPECT_THROW(net.server->GetData(v, type), VelkinError);
}

// A text-mode peer that never ends its line is cut off at 1 MB with error 10040; lines sent in
// many small pieces still arrive whole.
TEST(UniSockTcp, AnEndlessLineEndsTheConnection) {
  Loopback net;
  ASSERT_TRUE(net.server);
  net.server->SetMode(1);
  std::vector<std::string> lines;
  std::vector<int16_t> errors;
  net.server->events.TextArrival.Connect(
      [&](std::string& text, int32_t, bool) { lines.push_back(text); });
  net.server->events.Error.Connect([&](int16_t n, std::string&, int32_t, const std::string&,
                                       const std::string&, int32_t, bool&) {
    errors.push_back(n);
  });
  const std::string piece(1000, 'x');
  // 300 pieces of 1000 characters make a line of 300000, well below the limit, and the line is not
  // finished until the separate line end below.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(net.client.SendData(SockValue::Text(piece)));
  ASSERT_TRUE(net.client.SendData(SockValue::Text("\r\n")));
  ASSERT_TRUE(PumpUntil([&] { return !lines.empty(); }));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 300000u);
  EXPECT_TRUE(errors.empty());

  const std::string big(64 * 1024, 'y');
  // Twenty pieces of 65536 characters come to 1310720, enough to pass 1 MB. The loop stops as soon
  // as the server leaves the connected state.
  for (int i = 0; i < 20 && net.server->State() == sock_state::kConnected; ++i) {
    net.client.SendData(SockValue::Text(big));
    // Runs the full 200 ms while the connection holds, which gives the server time to read the
    // piece. The result does not matter.
    PumpUntil([&] { return net.server->State() != sock_state::kConnected; }, 200);
  }
  ASSERT_TRUE(PumpUntil([&] { return net.server->State() == sock_state::kClosed; }));
  EXPECT_EQ(errors, std::vector<int16_t>({10040}));
  // The overlong text is discarded: the one line is still the earlier one.
  EXPECT_EQ(lines.size(), 1u);
}

TEST(UniSockTcp, SendTextFormatsAreByteExact) {
  Loopback net;
  ASSERT_TRUE(net.server);
  Bytes got;
  net.server->events.DataArrival.Connect([&](int32_t) {
    SockValue v;
    int32_t type = vt::kByteArray;
    if (net.server->GetData(v, type)) got.insert(got.end(), v.raw().begin(), v.raw().end());
  });
  ASSERT_TRUE(net.client.SendText("AB", 0));
  ASSERT_TRUE(net.client.SendText("AB", 2));
  ASSERT_TRUE(net.client.SendText("AB", 1));
  // Format 0 is single-byte text and line end (4 bytes), format 2 has both in UTF-16 (8 bytes),
  // and format 1 has UTF-16 text with a single-byte CR LF (6 bytes), 18 in all.
  const Bytes expected = {0x41, 0x42, 0x0D, 0x0A, 0x41, 0x00, 0x42, 0x00, 0x0D,
                          0x00, 0x0A, 0x00, 0x41, 0x00, 0x42, 0x00, 0x0D, 0x0A};
  ASSERT_TRUE(PumpUntil([&] { return got.size() >= expected.size(); }));
  EXPECT_EQ(got, expected);
  // An empty array is not sent, and the call says so by returning false.
  EXPECT_FALSE(net.client.SendData(Bytes{}));
}

TEST(UniSockTcp, RefusedConnectionIsReportedAndSendNeedsAConnection) {
  UniSock probe;
  ASSERT_TRUE(probe.Listen());
  // Listening on a port the system chose and then closing gives a number that is very likely free.
  const int32_t port = probe.LocalPort();
  probe.CloseSocket();  // nothing listens there now

  UniSock client;
  std::vector<int16_t> errors;
  client.events.Error.Connect([&](int16_t n, std::string&, int32_t, const std::string& s,
                                  const std::string&, int32_t, bool&) {
    errors.push_back(n);
    EXPECT_EQ(s, "UniSock.WndProc");
  });
  // Without a connection SendData throws at once, whereas the refusal below comes later, as an
  // Error event from the event loop.
  EXPECT_THROW(client.SendData(Bytes{1}), VelkinError);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0], 10061);
  // The refusal does not change the state, so a caller learns of it from the Error event.
  EXPECT_EQ(client.State(), 6);
}

TEST(UniSockTcp, ConnectByNameResolvesFirst) {
  UniSock listener;
  ASSERT_TRUE(listener.Listen());
  std::unique_ptr<UniSock> server;
  listener.events.ConnectionRequest.Connect([&](int32_t id) {
    EXPECT_EQ(listener.RequestIP(), "127.0.0.1");
    server = std::make_unique<UniSock>();
    server->Accept(id);
  });
  UniSock client;
  std::vector<int32_t> statuses;
  client.events.StatusChange.Connect([&](int32_t s) { statuses.push_back(s); });
  ASSERT_TRUE(client.Connect("localhost", listener.LocalPort()));
  // Both are needed: the system can complete the client's connection before the listener's handler
  // has run.
  ASSERT_TRUE(PumpUntil([&] { return client.State() == 7 && server; }));
  // A name takes two more steps, 4 and 5, before the connection is started.
  EXPECT_EQ(statuses, std::vector<int32_t>({4, 5, 6, 7}));
}

TEST(UniSockTcp, UnacceptedConnectionIsClosedAndAcceptLaterIsRefused) {
  UniSock listener;
  ASSERT_TRUE(listener.Listen());
  int32_t offered = 0;
  // Keeps the id but does not accept. Once the handler returns the connection is closed, which the
  // client sees as Closing.
  listener.events.ConnectionRequest.Connect([&](int32_t id) { offered = id; });
  UniSock client;
  int closings = 0;
  client.events.Closing.Connect([&] { ++closings; });
  ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
  ASSERT_TRUE(PumpUntil([&] { return offered != 0 && closings == 1; }));
  // The id names the listener and not the single connection, so it is worth nothing after the
  // event.
  EXPECT_EQ(offered, listener.Identity());
  UniSock late;
  EXPECT_THROW(late.Accept(offered), VelkinError);
  EXPECT_EQ(late.State(), 0);
}

}  // namespace
}  // namespace velkin::transport
