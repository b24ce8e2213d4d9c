#pragma once

// UniSock: the suite's socket class, a control-like object over POSIX sockets. Its events are
// raised on the program's one thread from the Qt event loop (or from inside the call that causes
// them), so any code that pumps events (QCoreApplication::processEvents) receives them.
//
// Behaviour on this platform:
// - Everything stays on the local machine: a local or remote address outside 127.0.0.0/8 is
//   refused with 10049 (address not available), whatever the caller asks.
// - UDP goes to and from the local machine only. An empty local address binds 127.0.0.1; a UDP
//   remote host that is not a dotted address ("0", "-1", names) means 127.0.0.1. Broadcast is
//   never switched on.
// - A received datagram is delivered whole: DataArrival carries its real length, GetData takes
//   exactly that one datagram, and a datagram the handler leaves unread is dropped afterwards so
//   it cannot block the socket. Datagrams whose sender the filter refuses (by default anything
//   but 127.0.0.1) are dropped unseen; SenderIP/SenderPort tell who sent the last one read.
// - One SendData is one datagram; a datagram that fails to send is reported and discarded.
// - No SO_REUSEADDR: a second bind of a port in use fails with 10048.
// - "ANSI" text is Windows-1252.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/host_lookup.h"
#include "platform/net/posix_socket.h"
#include "platform/net/socket_watcher.h"
#include "platform/object/event.h"
#include "transport/sock_value.h"

namespace velkin::transport {

namespace sock_state {
inline constexpr int32_t kClosed = 0;
inline constexpr int32_t kOpen = 1;
inline constexpr int32_t kResolving = 4;
inline constexpr int32_t kResolved = 5;
inline constexpr int32_t kConnecting = 6;
inline constexpr int32_t kConnected = 7;
inline constexpr int32_t kClosing = 8;
inline constexpr int32_t kError = 9;  // reported, never stored
}  // namespace sock_state

inline constexpr int32_t kProtocolTcp = 0;
inline constexpr int32_t kProtocolUdp = 1;

class UniSock {
 public:
  struct Events {
    object::Event<> Closing;
    object::Event<> Connect;
    object::Event<int32_t> ConnectionRequest;  // RequestID
    object::Event<int32_t> DataArrival;        // BytesTotal
    // Number, Description, sCode, Source, HelpFile, HelpContext, CancelDisplay
    object::Event<int16_t, std::string&, int32_t, const std::string&, const std::string&, int32_t,
                  bool&>
        Error;
    object::Event<> SendComplete;
    object::Event<int32_t, int32_t> SendProgress;  // BytesSent, BytesRemaining
    object::Event<int32_t> StatusChange;
    object::Event<std::string&, int32_t, bool> TextArrival;  // Text, LineChange, ANSI
  };
  using SenderFilter = std::function<bool(const net::Endpoint& sender)>;

  UniSock();
  ~UniSock();
  UniSock(const UniSock&) = delete;
  UniSock& operator=(const UniSock&) = delete;

  Events events;

  // Properties. Setters throw VelkinError (40014, 40020) as the class documents.
  int32_t BytesReceived() const;
  int32_t LineChange() const;
  void SetLineChange(int32_t value);
  std::string LocalHostname();
  std::string LocalIP();
  int32_t LocalPort() const { return bound_port_ != 0 ? bound_port_ : local_port_; }
  void SetLocalPort(int32_t value);
  int32_t Mode() const { return mode_; }
  void SetMode(int32_t value) { mode_ = value; }
  int32_t Protocol() const { return protocol_; }
  void SetProtocol(int32_t value);
  const std::string& RemoteHost() const { return remote_host_; }
  void SetRemoteHost(const std::string& value);
  std::string RemoteHostIP() const;
  int32_t RemoteIP() const { return static_cast<int32_t>(remote_ip_); }
  int32_t RemotePort() const { return remote_port_; }
  void SetRemotePort(int32_t value);
  std::string RequestHost() const;
  std::string RequestIP() const;
  int32_t RequestPort() const;
  int32_t SocketHandle() const { return sock_.valid() ? sock_.fd() : -1; }
  int32_t State() const { return state_; }
  // The identity a listener offers through ConnectionRequest.
  int32_t Identity() const { return identity_; }

  // Sender of the datagram last taken or peeked by GetData/PeekData.
  std::string SenderIP() const;
  int32_t SenderPort() const { return sender_.port; }
  // Replaces the default sender check (only 127.0.0.1 may send to a UDP socket).
  void SetSenderFilter(SenderFilter filter) { sender_filter_ = std::move(filter); }
  static bool IsLoopbackSender(const net::Endpoint& sender);
  // 127.0.0.0/8: the only addresses the class binds, connects or sends to.
  static bool IsLoopbackAddress(uint32_t addr) { return (addr & 0xFF) == 127; }
  // A text-mode peer's line that grows past this without a line end ends the connection.
  static constexpr size_t kMaxUnreadLine = size_t{1} << 20;

  // Methods.
  bool Accept(int32_t request_id);
  bool Bind(int32_t local_port, std::string& local_ip);
  bool Bind(int32_t local_port = 0);
  bool CloseSocket();
  bool Connect(const std::string& remote_host = "", int32_t remote_port = 0);
  bool GetData(SockValue& data, int32_t& var_type, int32_t max_len = 0);
  bool PeekData(SockValue& data, int32_t& var_type, int32_t max_len = 0);
  bool Listen();
  bool SendData(const SockValue& data);
  bool SendData(std::span<const uint8_t> bytes) {
    return SendData(SockValue::Bytes(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  }
  bool SendText(const std::string& text, int32_t text_format);

  // Where a message box would appear (an Error handler that clears CancelDisplay). The default
  // writes to standard error; a windowed program installs its dialog service here.
  using MessageSink = std::function<void(const std::string& text, const std::string& title)>;
  static void SetMessageSink(MessageSink sink);

 private:
  void SetState(int32_t code, const std::string& source = "", int32_t error = 0,
                std::string description = "");
  [[noreturn]] void Raise(int32_t number, const std::string& member) const;
  bool CreateSocket(const char* source);
  void Watch();
  bool PrivateBind(int32_t port, std::string& address_text);
  uint32_t PrivateLocalIP(std::string& address_text);
  bool ConnectIP(uint32_t addr, bool inside_lookup);
  bool Queue(std::vector<uint8_t> bytes);
  void WriteUdp();
  void WriteTcp();
  void OnReadable();
  void OnWritable();
  void ReadUdp();
  void ReadTcp();
  void AcceptIncoming();
  void DeliverTcp(int32_t count);
  bool TakeData(SockValue& data, int32_t& var_type, int32_t max_len, bool peek);
  bool ReceiveUdp(SockValue& data, int32_t type, int32_t max_len, bool peek);
  bool Alive(const std::weak_ptr<bool>& token) const { return !token.expired(); }

  int32_t identity_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  net::PosixSocket sock_;
  std::unique_ptr<net::SocketWatcher> watcher_;
  net::HostLookup lookup_;
  int32_t state_ = sock_state::kClosed;
  int32_t protocol_ = kProtocolTcp;
  int32_t mode_ = 0;
  std::string line_end_ = "\r\n";
  std::string bound_address_text_;
  int32_t local_port_ = 0;
  int32_t bound_port_ = 0;
  std::string remote_host_;
  uint32_t remote_ip_ = 0;
  int32_t remote_port_ = 80;
  int32_t receive_chunk_ = net::kMaxUdpPayload;
  int32_t send_chunk_ = net::kMaxUdpPayload;
  std::vector<uint8_t> receive_;  // TCP bytes held
  bool held_has_line_end_ = false;  // a CR or LF byte is among the held bytes
  std::vector<uint8_t> send_;     // TCP bytes not yet sent
  net::PosixSocket pending_;      // connection offered through ConnectionRequest
  net::Endpoint pending_peer_;
  net::Endpoint sender_;
  SenderFilter sender_filter_;
  uint64_t datagrams_taken_ = 0;
};

}  // namespace velkin::transport
