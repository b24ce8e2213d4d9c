/*
 * Runs one TCP or UDP socket through numbered states and reports what happens through events.
 * Public calls create and bind the socket, then a watcher calls OnReadable and OnWritable, which
 * accept, read, finish a connect or flush queued bytes. SetState is the common route for state
 * changes and for failures reported as events, while misuse of a call is thrown by Raise. Event
 * handlers run inside these methods and may close or destroy the object, so code that goes on
 * using members after an event first checks a weak token on alive_. A listener and the instance
 * that accepts its connection meet through a registry of identities.
 */
#include "transport/uni_sock.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>

#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"
#include "platform/net/ipv4.h"
#include "platform/net/wsa_errors.h"
#include "transport/sock_errors.h"
#include "transport/text_lines.h"

namespace velkin::transport {
namespace {

using namespace sock_state;

// Live instances by identity, so Accept can find the listener a RequestID names.
std::unordered_map<int32_t, UniSock*>& Registry() {
  // A function-local static is built on first use, so an instance constructed during program
  // start-up still finds a working map.
  static std::unordered_map<int32_t, UniSock*> registry;
  return registry;
}

// Counts upward, skips identities still in use and wraps from 2147483647 to 1. Zero is never
// issued, which lets Accept reject a request_id of 0 outright.
int32_t NextIdentity() {
  static int32_t last = 0;
  do {
    last = last == INT32_MAX ? 1 : last + 1;
  } while (Registry().count(last) != 0);
  return last;
}

// Returned by reference so SetMessageSink can replace the stored function. An empty function turns
// the display off, because SetState tests it before calling.
UniSock::MessageSink& Sink() {
  static UniSock::MessageSink sink = [](const std::string& text, const std::string& title) {
    std::cerr << title << ": " << text << "\n";
  };
  return sink;
}

// Datagrams handled per read notification before the event loop gets a turn.
constexpr int kDatagramsPerWake = 64;

}  // namespace

UniSock::UniSock() : identity_(NextIdentity()) { Registry()[identity_] = this; }

UniSock::~UniSock() {
  // Unregistered first, so that no Accept can reach this object while it is being torn down.
  Registry().erase(identity_);
  // Close quietly: nobody can listen to events of an object being destroyed.
  events = Events();
  CloseSocket();
  // A socket a failed bind left open in state 0 is released now, not at program end.
  watcher_.reset();
  sock_.Close();
}

void UniSock::SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

bool UniSock::IsLoopbackSender(const net::Endpoint& sender) {
  return sender.addr == net::kLoopback;
}

// ---- status and errors ----

void UniSock::SetState(int32_t code, const std::string& source, int32_t error,
                       std::string description) {
  // kError is announced but leaves state_ alone: a refused connect raises StatusChange(9) while
  // State() still returns 6.
  if (code != kError) state_ = code;
  const std::weak_ptr<bool> token = alive_;
  events.StatusChange.Raise(code);
  // With error 0 the report ends at StatusChange, so SetState(kError, "Connect") raises no Error
  // event. The token check covers a StatusChange handler that destroyed this object.
  if (error == 0 || !Alive(token)) return;
  if (description.empty()) description = ErrorDescription(error);
  const std::string full_source = source.empty() ? "UniSock" : "UniSock." + source;
  // Handlers receive this flag by reference. It starts true, so the sink is used only when a
  // handler clears it. From here on only locals and the static sink are touched, so an Error
  // handler may destroy the object.
  bool cancel_display = true;
  events.Error.Raise(static_cast<int16_t>(error), description, 0, full_source, std::string(), 0,
                     cancel_display);
  if (!cancel_display && Sink()) Sink()(description, full_source);
}

void UniSock::Raise(int32_t number, const std::string& member) const {
  throw VelkinError(number, "UniSock." + member, ErrorDescription(number));
}

// ---- properties ----

int32_t UniSock::BytesReceived() const {
  // TCP counts bytes already moved into receive_, whereas a UDP datagram stays in the system's
  // queue until it is read, so its length has to be asked for. No waiting datagram gives 0.
  if (protocol_ != kProtocolUdp) return static_cast<int32_t>(receive_.size());
  if (!sock_.valid()) return 0;
  // The next datagram's real length (what one GetData takes), not all queued bytes.
  size_t len = 0;
  auto& s = const_cast<net::PosixSocket&>(sock_);
  return s.NextDatagram(&len, nullptr) == 0 ? static_cast<int32_t>(len) : 0;
}

// Derives the number from the stored text: the initial CR LF pair gives 1, and text that is
// neither two characters long, LF nor CR gives 0.
int32_t UniSock::LineChange() const {
  if (line_end_.size() == 2) return 1;
  if (line_end_ == "\n") return 2;
  if (line_end_ == "\r") return 3;
  return 0;
}

void UniSock::SetLineChange(int32_t value) {
  if (value < 0 || value > 3) Raise(kSockBadArgument, "LineChange");
  line_end_ = LineEndText(value);
}

std::string UniSock::LocalHostname() {
  int32_t error = 0;
  std::string name = net::HostName(&error);
  // Even a getter can raise events here. The result is already in a local, so returning it stays
  // valid whatever the handler does.
  if (error != 0) SetState(kError, "Private_LocalHostName", error);
  return name;
}

std::string UniSock::LocalIP() {
  if (state_ == kOpen) return bound_address_text_;
  // The suite's own traffic stays on this machine: its local address is the loopback one.
  return net::DottedText(net::kLoopback);
}

void UniSock::SetLocalPort(int32_t value) {
  if (state_ != kClosed) Raise(kSockInvalidState, "LocalPort");
  // Port 0 is allowed: PrivateBind then lets the system choose a port and reads it back.
  if (value < 0 || value > 65535) Raise(kSockBadArgument, "LocalPort");
  local_port_ = value;
}

void UniSock::SetProtocol(int32_t value) {
  if (state_ != kClosed) Raise(kSockInvalidState, "Protocol");
  protocol_ = value;
}

void UniSock::SetRemoteHost(const std::string& value) {
  // UDP may change its target between datagrams because WriteUdp reads the host and port on each
  // send. For TCP they are fixed once the state leaves 0.
  if (protocol_ != kProtocolUdp && state_ != kClosed) Raise(kSockInvalidState, "RemoteHost");
  remote_host_ = value;
}

void UniSock::SetRemotePort(int32_t value) {
  if (protocol_ != kProtocolUdp && state_ != kClosed) Raise(kSockInvalidState, "RemotePort");
  // 0 passes here, but ConnectIP refuses it when a TCP connection is started.
  if (value < 0 || value > 65535) Raise(kSockBadArgument, "RemotePort");
  remote_port_ = value;
}

std::string UniSock::RemoteHostIP() const { return net::DottedText(remote_ip_); }

std::string UniSock::RequestHost() const {
  // There is an answer only while a connection is on offer, which means inside a ConnectionRequest
  // handler and before Accept takes it.
  return pending_.valid() ? net::ReverseLookup(pending_peer_.addr) : std::string();
}

std::string UniSock::RequestIP() const {
  return pending_.valid() ? net::DottedText(pending_peer_.addr) : std::string();
}

int32_t UniSock::RequestPort() const { return pending_.valid() ? pending_peer_.port : 0; }

std::string UniSock::SenderIP() const {
  // Address and port both zero mean that no datagram has been read yet.
  return sender_.addr == 0 && sender_.port == 0 ? std::string() : net::DottedText(sender_.addr);
}

// ---- socket creation and binding ----

bool UniSock::CreateSocket(const char* source) {
  // An existing socket is reused, so Bind followed by Connect works on the same descriptor.
  if (sock_.valid()) return true;
  int32_t error = 0;
  const bool udp = protocol_ != kProtocolTcp;
  sock_ = net::PosixSocket::Create(udp ? net::SocketKind::kUdp : net::SocketKind::kTcp, &error);
  if (!sock_.valid()) {
    // Only Connect reports a creation failure through events; a caller of Bind learns of it from
    // the false result alone.
    if (std::string(source) == "Connect") SetState(kError, source, error);
    return false;
  }
  if (udp) {
    receive_chunk_ = send_chunk_ = net::kMaxUdpPayload;
  } else {
    sock_.ReceiveBufferSize(&receive_chunk_);
    sock_.SendBufferSize(&send_chunk_);
    // The floor keeps both chunks positive whatever the system reports: a buffer size of 512
    // becomes 1024. ReadTcp therefore has room to receive into, and WriteTcp never tries a piece
    // of zero bytes.
    receive_chunk_ = std::max(receive_chunk_, 1024);
    send_chunk_ = std::max(send_chunk_, 1024);
  }
  Watch();
  return true;
}

void UniSock::Watch() {
  // The callbacks hold a bare this and the watcher is tied to one descriptor. It must be dropped
  // before the socket closes or the object dies, and built anew when sock_ is replaced.
  watcher_ = std::make_unique<net::SocketWatcher>(
      sock_.fd(), [this] { OnReadable(); }, [this] { OnWritable(); });
}

uint32_t UniSock::PrivateLocalIP(std::string& address_text) {
  if (!address_text.empty()) {
    if (const auto dotted = net::ParseDotted(address_text)) return *dotted;
    int32_t error = 0;
    if (const auto found = net::FirstIPv4OfName(address_text, &error)) return *found;
    SetState(kError, "Private_LocalIP", error);
    return net::kBroadcast;
  }
  // The caller's empty text is filled with the host name, although the address used is 127.0.0.1.
  address_text = net::HostName();
  return net::kLoopback;
}

bool UniSock::PrivateBind(int32_t port, std::string& address_text) {
  // Already bound counts as success and the port passed is ignored. Listen relies on this when it
  // calls Bind(0) after an explicit Bind.
  if (state_ == kOpen) return true;
  if (!sock_.valid()) return false;
  // An unusable port falls back to the property: with LocalPort set to 5000, Bind(0) binds 5000.
  // If that is 0 too, the system picks one.
  if (port < 1 || port > 65535) port = local_port_;
  const uint32_t addr = PrivateLocalIP(address_text);
  if (!IsLoopbackAddress(addr)) {
    SetState(kError, "Private_Bind", net::kWsaAddressNotAvailable);
    return false;
  }
  const int32_t error = sock_.Bind({addr, static_cast<uint16_t>(port)});
  if (error != 0) {
    SetState(kError, "Private_Bind", error);
    return false;
  }
  net::Endpoint local;
  // A port chosen by the system goes to bound_port_ and leaves local_port_ at 0; LocalPort()
  // prefers bound_port_ when it is set.
  if (port == 0) {
    const int32_t e = sock_.LocalEndpoint(&local);
    if (e != 0) {
      SetState(kError, "Private_Bind", e);
      return false;
    }
    bound_port_ = local.port;
  } else {
    local_port_ = port;
  }
  bound_address_text_ = net::DottedText(addr);
  // Announced last, so a StatusChange handler already sees the bound address and port.
  SetState(kOpen);
  return true;
}

bool UniSock::Bind(int32_t local_port, std::string& local_ip) {
  if (!CreateSocket("Bind")) return false;
  return PrivateBind(local_port, local_ip);
}

bool UniSock::Bind(int32_t local_port) {
  std::string ip;
  return Bind(local_port, ip);
}

// Passes through state 8 to state 0. False means it was already closed, the system's close failed,
// or a handler destroyed the object on the way.
bool UniSock::CloseSocket() {
  if (state_ == kClosed) return false;
  const std::weak_ptr<bool> token = alive_;
  SetState(kClosing);
  if (!Alive(token)) return false;
  // The lookup is cancelled so a late answer cannot start a connect on a closed object, and the
  // watcher goes before the descriptor it watches.
  lookup_.Cancel();
  watcher_.reset();
  const int32_t error = sock_.Close();
  if (error != 0) SetState(kError, "CloseSocket", error);
  pending_.Close();
  receive_.clear();
  held_has_line_end_ = false;
  send_.clear();
  bound_address_text_.clear();
  // The local port is forgotten and must be set again before the next bind. Remote host, remote
  // port, protocol, mode and line end survive, so the object can connect again with the same
  // settings.
  local_port_ = 0;
  bound_port_ = 0;
  pending_peer_ = {};
  SetState(kClosed);
  return error == 0;
}

// ---- connecting ----

bool UniSock::Connect(const std::string& remote_host, int32_t remote_port) {
  // An empty host or a port outside 1 to 65535 keeps the stored value, so Connect("", 0) uses the
  // properties as they stand; the remote port starts at 80.
  if (!remote_host.empty()) remote_host_ = remote_host;
  if (remote_port >= 1 && remote_port <= 65535) remote_port_ = remote_port;
  if (remote_host_.empty()) {
    SetState(kError, "Connect");
    return false;
  }
  if (!CreateSocket("Connect")) return false;
  // For UDP, connecting only binds a local port; no peer is fixed. SendData and SendText use this
  // to bind on first use, which needs a non-empty remote host.
  if (protocol_ != kProtocolTcp) {
    std::string address;
    return PrivateBind(0, address);
  }
  // A dotted address skips states 4 and 5 and goes straight to 6.
  if (const auto dotted = net::ParseDotted(remote_host_)) return ConnectIP(*dotted, false);
  const std::weak_ptr<bool> token = alive_;
  const bool started = lookup_.Start(remote_host_, [this, token](uint32_t addr, int32_t error) {
    // The lookup finishes later, when this object may be gone, so the token is tested before any
    // member is used.
    if (!Alive(token)) return;
    if (error != 0) {
      SetState(kError, "Connect", error);
      return;
    }
    SetState(kResolved);
    if (Alive(token)) ConnectIP(addr, true);
  });
  SetState(started ? kResolving : kError);
  return started;
}

// Starts the TCP connect. The inside_lookup flag decides how a refused address is reported: thrown
// to a direct caller, but raised as an event from the lookup callback, where the code that called
// Connect can no longer catch it.
bool UniSock::ConnectIP(uint32_t addr, bool inside_lookup) {
  if (!sock_.valid() || remote_port_ < 1 || remote_port_ > 65535) {
    SetState(kError, "ConnectIP");
    return false;
  }
  if (!IsLoopbackAddress(addr)) {
    if (!inside_lookup) Raise(net::kWsaAddressNotAvailable, "ConnectIP");
    SetState(kError, "ConnectIP", net::kWsaAddressNotAvailable);
    return false;
  }
  const std::weak_ptr<bool> token = alive_;
  SetState(kConnecting);
  if (!Alive(token)) return false;
  remote_ip_ = addr;
  const int32_t error = sock_.Connect({addr, static_cast<uint16_t>(remote_port_)});
  // Immediate success and "in progress" are treated alike, so the Connect event comes from
  // OnWritable in both cases. True therefore means started, not connected.
  if (error == 0 || error == net::kWsaWouldBlock) {
    // Completion (or refusal) shows up as writability.
    if (watcher_) watcher_->SetWriteEnabled(true);
    return true;
  }
  if (error == net::kWsaAddressNotAvailable && !inside_lookup) {
    Raise(error, "ConnectIP");
  }
  SetState(kError, "ConnectIP", error);
  return false;
}

// Binds first if needed, and the state stays 1 while listening; OnReadable takes a readable TCP
// socket in that state for a listener. A failing listen call is thrown, not raised as an event.
bool UniSock::Listen() {
  if (state_ != kClosed && state_ != kOpen) Raise(kSockInvalidState, "Listen");
  if (!Bind(0)) return false;
  const int32_t error = sock_.Listen(5);
  if (error != 0) Raise(error, "Listen");
  return true;
}

// Takes over the connection another instance is offering. Call it on a closed instance from within
// the ConnectionRequest handler, because AcceptIncoming closes an untaken connection as soon as
// the event returns.
bool UniSock::Accept(int32_t request_id) {
  if (state_ != kClosed || request_id == 0) Raise(kSockInvalidState, "Accept");
  const auto it = Registry().find(request_id);
  // A listener that holds no pending connection has nothing to hand over: refuse.
  if (it == Registry().end() || !it->second->pending_.valid()) Raise(kSockBadArgument, "Accept");
  UniSock& listener = *it->second;
  CloseSocket();
  // CloseSocket does nothing in state 0, so a watcher left by a failed bind has to be dropped
  // here, before sock_ is replaced.
  watcher_.reset();
  sock_ = std::move(listener.pending_);
  // The peer is copied before the listener's record is cleared, and the listener is not touched
  // once events start.
  const net::Endpoint peer = listener.pending_peer_;
  listener.pending_peer_ = {};
  receive_.clear();
  protocol_ = kProtocolTcp;
  sock_.ReceiveBufferSize(&receive_chunk_);
  sock_.SendBufferSize(&send_chunk_);
  receive_chunk_ = std::max(receive_chunk_, 1024);
  send_chunk_ = std::max(send_chunk_, 1024);
  Watch();
  const std::weak_ptr<bool> token = alive_;
  net::Endpoint local;
  const int32_t error = sock_.LocalEndpoint(&local);
  if (error != 0) {
    SetState(kError, "Accept", error);
    // An unreadable local address is reported but does not undo the accept; the connection carries
    // on without it.
    if (!Alive(token)) return false;
  } else {
    bound_address_text_ = net::DottedText(local.addr);
    bound_port_ = local.port;
  }
  remote_host_ = net::ReverseLookup(peer.addr);
  remote_ip_ = peer.addr;
  remote_port_ = peer.port;
  SetState(kConnected);
  // Still true when a handler destroyed the object, since the connection had been taken.
  if (!Alive(token)) return true;
  events.Connect.Raise();
  return true;
}

// ---- sending ----

bool UniSock::SendData(const SockValue& data) {
  if (protocol_ != kProtocolTcp) {
    if (state_ != kOpen && !Connect("", 0)) return false;
  } else if (state_ != kConnected) {
    Raise(kSockWrongProtocolOrState, "SendData");
  }
  auto bytes = EncodeForSend(data, line_end_);
  if (!bytes) Raise(kSockUnsupportedType, "SendData");
  return Queue(std::move(*bytes));
}

// Format 0 sends the text's bytes plus the line end, 1 sends UTF-16 text with a single-byte line
// end, and other values send both as UTF-16. With CR LF, "A" becomes 41 0D 0A, then 41 00 0D 0A,
// then 41 00 0D 00 0A 00. An unconnected TCP socket gives false here, where SendData throws.
bool UniSock::SendText(const std::string& text, int32_t text_format) {
  std::vector<uint8_t> bytes;
  if (text_format == 0) {
    const std::string all = text + line_end_;
    bytes.assign(all.begin(), all.end());
  } else {
    const std::u16string wide = text::Utf8ToUtf16(text_format == 1 ? text : text + line_end_);
    for (const char16_t c : wide) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (text_format == 1) bytes.insert(bytes.end(), line_end_.begin(), line_end_.end());
  }
  if (protocol_ != kProtocolTcp && state_ != kOpen && !Connect("", 0)) return false;
  if (protocol_ == kProtocolTcp && state_ != kConnected) return false;
  return Queue(std::move(bytes));
}

// True means the bytes were handed over, not that they were sent; send failures arrive as events.
// UDP replaces send_ to keep one call to one datagram, while TCP appends so that new bytes follow
// those still waiting.
bool UniSock::Queue(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return false;
  if (protocol_ != kProtocolTcp) {
    send_ = std::move(bytes);
    WriteUdp();
  } else {
    send_.insert(send_.end(), bytes.begin(), bytes.end());
    WriteTcp();
  }
  return true;
}

void UniSock::WriteUdp() {
  if (send_.empty() || !sock_.valid()) return;
  // The suite's datagrams stay on this machine: a host that is no dotted address means here.
  const uint32_t to = net::ParseDotted(remote_host_).value_or(net::kLoopback);
  remote_ip_ = to;
  if (!IsLoopbackAddress(to)) {
    send_.clear();
    SetState(kError, "Private_Message", net::kWsaAddressNotAvailable);
    return;
  }
  const int32_t error = sock_.SendTo(send_, {to, static_cast<uint16_t>(remote_port_)});
  // Sent or not, these bytes are done: a failed datagram must never merge into the next one.
  send_.clear();
  if (error != 0) SetState(kError, "Private_Message", error);
}

// Sends in pieces until the queue is empty or the system takes no more. With send_chunk_ at 65536,
// 150000 bytes go as 65536, 65536 and 18928.
void UniSock::WriteTcp() {
  if (!sock_.valid()) return;
  const std::weak_ptr<bool> token = alive_;
  size_t total = 0;
  while (total < send_.size()) {
    const size_t piece = std::min(send_.size() - total, static_cast<size_t>(send_chunk_));
    size_t sent = 0;
    const int32_t error = sock_.Send(std::span(send_).subspan(total, piece), &sent);
    if (error == net::kWsaWouldBlock) break;
    if (error != 0) {
      // Bytes already accepted are removed and the rest stay until CloseSocket clears them. Write
      // watching stops so that the same error is not met again on each wake.
      send_.erase(send_.begin(), send_.begin() + static_cast<std::ptrdiff_t>(total));
      if (watcher_) watcher_->SetWriteEnabled(false);
      SetState(kError, "Private_Message", error);
      return;
    }
    total += sent;
  }
  send_.erase(send_.begin(), send_.begin() + static_cast<std::ptrdiff_t>(total));
  // Watched only while bytes wait: an idle socket is nearly always writable and would wake the
  // event loop without end.
  if (watcher_) watcher_->SetWriteEnabled(!send_.empty());
  if (!send_.empty()) {
    if (total > 0) {
      // If 100000 of 150000 bytes were accepted, this raises (100000, 50000). When a later wake
      // sends the rest, (50000, 0) follows and then SendComplete.
      events.SendProgress.Raise(static_cast<int32_t>(total), static_cast<int32_t>(send_.size()));
    }
    return;
  }
  // A wake with nothing queued raises no events.
  if (total == 0) return;
  events.SendProgress.Raise(static_cast<int32_t>(total), 0);
  if (Alive(token)) events.SendComplete.Raise();
}

void UniSock::OnWritable() {
  if (state_ == kConnecting) {
    const std::weak_ptr<bool> token = alive_;
    if (watcher_) watcher_->SetWriteEnabled(false);
    // Writability only says that the connect attempt has ended; the pending socket error tells
    // whether it succeeded.
    const int32_t error = sock_.PendingError();
    if (error != 0) {
      // Refused or unreachable: reported; the state stays until CloseSocket.
      if (watcher_) watcher_->SetReadEnabled(false);
      SetState(kError, "WndProc", error);
      return;
    }
    net::Endpoint peer;
    // A socket without a peer is not connected even if no error is pending. No error number is
    // passed, so only StatusChange(9) is raised.
    if (sock_.PeerEndpoint(&peer) != 0) {
      SetState(kError, "Private_Message");
      return;
    }
    remote_ip_ = peer.addr;
    remote_port_ = peer.port;
    net::Endpoint local;
    if (sock_.LocalEndpoint(&local) == 0) {
      bound_address_text_ = net::DottedText(local.addr);
      bound_port_ = local.port;
    }
    if (watcher_) watcher_->SetReadEnabled(true);
    SetState(kConnected);
    if (Alive(token)) events.Connect.Raise();
    return;
  }
  if (protocol_ == kProtocolTcp) {
    WriteTcp();
  } else if (watcher_) {
    // UDP keeps no backlog, so there is nothing to wait for.
    watcher_->SetWriteEnabled(false);
  }
}

// ---- receiving ----

void UniSock::OnReadable() {
  if (!sock_.valid()) return;
  if (protocol_ != kProtocolTcp) {
    ReadUdp();
  } else if (pending_.valid() || state_ == kOpen) {
    AcceptIncoming();
  } else {
    ReadTcp();
  }
}

void UniSock::ReadUdp() {
  const std::weak_ptr<bool> token = alive_;
  for (int i = 0; i < kDatagramsPerWake && sock_.valid(); ++i) {
    size_t length = 0;
    net::Endpoint from;
    if (sock_.NextDatagram(&length, &from) != 0) return;
    const bool allowed = sender_filter_ ? sender_filter_(from) : IsLoopbackSender(from);
    // Empty datagrams are dropped without an event, since ReceiveUdp returns false for zero bytes
    // and could not take them.
    if (!allowed || length == 0) {
      sock_.DropDatagram();
      continue;
    }
    // The counter shows whether the handler consumed anything. If it was 5, GetData makes it 6 and
    // nothing is dropped; PeekData leaves it at 5, so the datagram is discarded.
    const uint64_t taken_before = datagrams_taken_;
    events.DataArrival.Raise(static_cast<int32_t>(length));
    if (!Alive(token) || !sock_.valid()) return;
    // Left unread by the handler: drop it so it cannot block the socket.
    if (datagrams_taken_ == taken_before) sock_.DropDatagram();
  }
}

void UniSock::AcceptIncoming() {
  if (state_ != kOpen) return;
  int32_t error = 0;
  net::PosixSocket incoming = sock_.Accept(&pending_peer_, &error);
  if (!incoming.valid()) {
    if (error != net::kWsaWouldBlock) {
      // Not listening (or broken): stop watching instead of failing on every wake.
      if (watcher_) watcher_->SetReadEnabled(false);
      SetState(kError, "Private_Message", error);
    }
    return;
  }
  // Stored before the event, so that RequestIP answers and another instance's Accept can find the
  // connection during the handler.
  pending_ = std::move(incoming);
  const std::weak_ptr<bool> token = alive_;
  events.ConnectionRequest.Raise(identity_);
  if (!Alive(token)) return;
  // Nobody took it.
  pending_.Close();
  pending_peer_ = {};
}

void UniSock::ReadTcp() {
  if (state_ != kConnected) {
    // Nothing to read before the connection completes; avoid spinning on a dead socket.
    if (state_ != kConnecting && watcher_) watcher_->SetReadEnabled(false);
    return;
  }
  const size_t held = receive_.size();
  // Grows the buffer by one chunk, receives behind the held bytes, then trims: 10 held and 300
  // received leave 310.
  receive_.resize(held + static_cast<size_t>(receive_chunk_));
  size_t got = 0;
  const int32_t error = sock_.Receive(std::span(receive_).subspan(held), &got);
  receive_.resize(held + got);
  if (error == net::kWsaWouldBlock) return;
  if (error != 0) {
    // Reset by the peer: reported; the state stays until CloseSocket.
    if (watcher_) watcher_->SetReadEnabled(false);
    SetState(kError, "Private_Message", error);
    return;
  }
  // Zero bytes without an error mean the peer finished sending. Closing is raised while the state
  // is still 7, so a handler can still take held bytes with GetData before CloseSocket clears
  // them.
  if (got == 0) {
    const std::weak_ptr<bool> token = alive_;
    events.Closing.Raise();
    if (Alive(token)) CloseSocket();
    return;
  }
  DeliverTcp(static_cast<int32_t>(got));
}

// In mode 0 the event carries only the new bytes: with 100 unread and 50 arriving it says 50,
// while BytesReceived() says 150. Other modes split the held bytes into lines.
void UniSock::DeliverTcp(int32_t count) {
  if (mode_ == 0) {
    held_has_line_end_ = true;  // not looked at: a later switch to text scans them all
    events.DataArrival.Raise(count);
    return;
  }
  auto has_line_end = [](auto first, auto last) {
    return std::find_if(first, last, [](uint8_t b) { return b == '\r' || b == '\n'; }) != last;
  };
  // Only the new bytes are searched while the held ones hold no line end: a long line arriving
  // in many pieces is not rescanned from its start each time.
  const auto fresh = receive_.end() - std::min<std::ptrdiff_t>(count, std::ssize(receive_));
  if (held_has_line_end_ || has_line_end(fresh, receive_.end())) {
    const std::weak_ptr<bool> token = alive_;
    // The lines leave receive_ before any handler runs, so a handler that closes the socket or
    // reads data cannot disturb this list.
    std::vector<TextLine> lines = TakeLines(receive_);
    held_has_line_end_ = has_line_end(receive_.begin(), receive_.end());
    for (TextLine& line : lines) {
      events.TextArrival.Raise(line.text, line.kind, line.ansi);
      if (!Alive(token)) return;
    }
  }
  // Exactly 1048576 held bytes are still allowed; one more ends the connection. The state is
  // tested because a TextArrival handler may already have closed it.
  if (receive_.size() > kMaxUnreadLine && state_ == kConnected) {
    // A peer that never ends its line would make the socket hold all it sends.
    receive_.clear();
    held_has_line_end_ = false;
    const std::weak_ptr<bool> token = alive_;
    SetState(kError, "Private_Message", net::kWsaMessageTooLong);
    if (Alive(token) && state_ != kClosed) CloseSocket();
  }
}

bool UniSock::GetData(SockValue& data, int32_t& var_type, int32_t max_len) {
  return TakeData(data, var_type, max_len, false);
}

bool UniSock::PeekData(SockValue& data, int32_t& var_type, int32_t max_len) {
  return TakeData(data, var_type, max_len, true);
}

bool UniSock::TakeData(SockValue& data, int32_t& var_type, int32_t max_len, bool peek) {
  // A value already in data decides the type and overwrites the caller's var_type.
  if (!data.empty()) var_type = data.type();
  if (protocol_ == kProtocolTcp && state_ == kConnected && mode_ == 0) {
    size_t n = receive_.size();
    // A max_len below 1 means no limit.
    if (max_len >= 1 && static_cast<size_t>(max_len) < n) n = static_cast<size_t>(max_len);
    if (n == 0) return false;
    if (!IsSupportedType(var_type)) Raise(kSockUnsupportedType, "GetData");
    const size_t scalar = (var_type & vt::kArray) ? 0 : ElementSize(var_type);
    // A scalar takes no more than its own size: with 10 bytes held, max_len 6 and a 4-byte type, n
    // goes to 6 and then 4, leaving 6 held. Arrays and types with element size 0 take all n.
    if (scalar != 0) n = std::min(n, scalar);
    data = DecodeReceived(var_type, std::span(receive_).first(n), n);
    if (!peek) receive_.erase(receive_.begin(), receive_.begin() + static_cast<std::ptrdiff_t>(n));
    held_has_line_end_ = true;
    return true;
  }
  if (protocol_ == kProtocolUdp && state_ == kOpen) {
    return ReceiveUdp(data, var_type, max_len, peek);
  }
  Raise(kSockWrongProtocolOrState, "GetData");
}

bool UniSock::ReceiveUdp(SockValue& data, int32_t type, int32_t max_len, bool peek) {
  size_t length = 0;
  net::Endpoint from;
  // Skip datagrams from refused senders that queued up since the notification.
  for (;;) {
    if (sock_.NextDatagram(&length, &from) != 0) return false;
    // The filter runs again on a datagram ReadUdp has already passed, so it should give the same
    // answer for the same sender.
    const bool allowed = sender_filter_ ? sender_filter_(from) : IsLoopbackSender(from);
    if (allowed) break;
    sock_.DropDatagram();
  }
  size_t n = length;
  if (max_len >= 1 && static_cast<size_t>(max_len) < n) n = static_cast<size_t>(max_len);
  if (n == 0) return false;
  if (!IsSupportedType(type)) Raise(kSockUnsupportedType, "GetData");
  const size_t scalar = (type & vt::kArray) ? 0 : ElementSize(type);
  if (scalar != 0) n = std::min(n, scalar);
  std::vector<uint8_t> area(n);
  size_t copied = 0;
  const int32_t error = sock_.ReceiveFrom(area, peek, &copied, &length, &from);
  // Counted before the error check; otherwise ReadUdp would take a failed read for an unread
  // datagram and drop the next one in the queue.
  if (!peek) ++datagrams_taken_;  // taken, or dropped as too long
  if (error != 0) {
    SetState(kError, "GetData", error);
    return false;
  }
  // Set only after a successful read, so a failure keeps the previous sender.
  sender_ = from;
  data = DecodeReceived(type, std::span(area).first(copied), n);
  return true;
}

}  // namespace velkin::transport
