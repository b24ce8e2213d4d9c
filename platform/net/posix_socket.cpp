/*
 * Wraps one IPv4 descriptor and turns each system call's outcome into 0 or a Windows Sockets
 * number. Endpoints pass through ToSockaddr and FromSockaddr, which swap only the port's byte
 * order. Data calls repeat when a signal interrupts them and otherwise return at once, so a caller
 * waits for readiness elsewhere and treats kWsaWouldBlock as "try later". The object owns its
 * descriptor: moving hands it over and leaves -1 behind.
 */
#include "platform/net/posix_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/net/wsa_errors.h"

namespace velkin::net {
namespace {

sockaddr_in ToSockaddr(Endpoint e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = e.addr;
  // Only the port is swapped: Endpoint keeps it in host order, while addr already has the socket
  // interface's layout.
  sa.sin_port = htons(e.port);
  return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
  return Endpoint{sa.sin_addr.s_addr, ntohs(sa.sin_port)};
}

// Must directly follow the failed call, since any later library call may overwrite errno.
int32_t LastError() { return WsaFromErrno(errno); }

}  // namespace

PosixSocket::~PosixSocket() { Close(); }

PosixSocket::PosixSocket(PosixSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PosixSocket& PosixSocket::operator=(PosixSocket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, otherwise overwriting fd_ would leak it.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PosixSocket PosixSocket::Create(SocketKind kind, int32_t* wsa_error) {
  const int type =
      (kind == SocketKind::kUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  const int fd = ::socket(AF_INET, type, kind == SocketKind::kUdp ? IPPROTO_UDP : IPPROTO_TCP);
  if (fd < 0 && wsa_error) *wsa_error = LastError();
  // On failure fd is negative, so the returned object reports valid() as false.
  return PosixSocket(fd);
}

int32_t PosixSocket::Close() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 before the result is known, so even a failed close is not repeated; a second
  // close could hit a descriptor the process has since reused.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : LastError();
}

int32_t PosixSocket::SetBroadcast(bool on) {
  const int v = on ? 1 : 0;
  return setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 ? 0 : LastError();
}

int32_t PosixSocket::Bind(Endpoint local) {
  const sockaddr_in sa = ToSockaddr(local);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : LastError();
}

int32_t PosixSocket::LocalEndpoint(Endpoint* out) const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // After a bind to port 0, this is how the port chosen by the system is learned.
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return LastError();
  *out = FromSockaddr(sa);
  return 0;
}

int32_t PosixSocket::PeerEndpoint(Endpoint* out) const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return LastError();
  *out = FromSockaddr(sa);
  return 0;
}

int32_t PosixSocket::ReceiveBufferSize(int32_t* out) const {
  int v = 0;
  socklen_t len = sizeof v;
  // Linux reports twice the size that was set with SO_RCVBUF, as it counts its own bookkeeping
  // space.
  if (getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &v, &len) != 0) return LastError();
  *out = v;
  return 0;
}

int32_t PosixSocket::SendBufferSize(int32_t* out) const {
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &v, &len) != 0) return LastError();
  *out = v;
  return 0;
}

int32_t PosixSocket::SendTo(std::span<const uint8_t> bytes, Endpoint to) {
  const sockaddr_in sa = ToSockaddr(to);
  for (;;) {
    const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // A datagram is sent whole or not at all, so there is no partial count to hand back.
    if (n >= 0) return 0;
    if (errno != EINTR) return LastError();
  }
}

int32_t PosixSocket::NextDatagram(size_t* length, Endpoint* sender) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  uint8_t dummy = 0;
  for (;;) {
    // MSG_TRUNC makes Linux return the real datagram length, not the copied one.
    const ssize_t n = ::recvfrom(fd_, &dummy, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      *length = static_cast<size_t>(n);
      if (sender) *sender = FromSockaddr(sa);
      return 0;
    }
    if (errno != EINTR) return LastError();
  }
}

int32_t PosixSocket::ReceiveFrom(std::span<uint8_t> buf, bool peek, size_t* copied, size_t* length,
                                 Endpoint* sender) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // MSG_TRUNC makes the result the datagram's full length even when buf is shorter, which is what
  // lets the overflow be detected below.
  const int flags = MSG_TRUNC | MSG_DONTWAIT | (peek ? MSG_PEEK : 0);
  for (;;) {
    const ssize_t n =
        ::recvfrom(fd_, buf.data(), buf.size(), flags, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      *length = static_cast<size_t>(n);
      *copied = std::min(*length, buf.size());
      if (sender) *sender = FromSockaddr(sa);
      // A 1500-byte datagram read into a 512-byte buf gives length 1500, copied 512 and
      // kWsaMessageTooLong; the first 512 bytes are still usable.
      return *length > buf.size() ? kWsaMessageTooLong : 0;
    }
    if (errno != EINTR) return LastError();
  }
}

int32_t PosixSocket::DropDatagram() {
  uint8_t dummy = 0;
  for (;;) {
    // Reading zero bytes without MSG_PEEK still removes the whole datagram from the queue.
    if (::recv(fd_, &dummy, 0, MSG_TRUNC | MSG_DONTWAIT) >= 0) return 0;
    if (errno != EINTR) return LastError();
  }
}

int32_t PosixSocket::Listen(int backlog) { return ::listen(fd_, backlog) == 0 ? 0 : LastError(); }

PosixSocket PosixSocket::Accept(Endpoint* peer, int32_t* wsa_error) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  for (;;) {
    // Linux does not pass the listener's non-blocking flag on to accepted sockets, so both flags
    // are asked for again here.
    const int fd =
        ::accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      if (peer) *peer = FromSockaddr(sa);
      return PosixSocket(fd);
    }
    if (errno != EINTR) {
      if (wsa_error) *wsa_error = LastError();
      return PosixSocket();
    }
  }
}

int32_t PosixSocket::Connect(Endpoint to) {
  const sockaddr_in sa = ToSockaddr(to);
  // Unlike the data calls, an interrupted connect is not repeated: it carries on in the
  // background. The outcome is read with PendingError once the socket becomes writable.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  // A non-blocking connect in progress is Windows' would-block.
  if (errno == EINPROGRESS || errno == EINTR) return kWsaWouldBlock;
  return LastError();
}

int32_t PosixSocket::PendingError() const {
  int v = 0;
  socklen_t len = sizeof v;
  // Reading SO_ERROR also clears it, so an error is reported once and a second call may return 0.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &v, &len) != 0) return LastError();
  return WsaFromErrno(v);
}

int32_t PosixSocket::Send(std::span<const uint8_t> bytes, size_t* sent) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that could
    // end the process. The count may be less than bytes.size(), and the caller sends the rest.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      *sent = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return LastError();
  }
}

int32_t PosixSocket::Receive(std::span<uint8_t> buf, size_t* got) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return LastError();
  }
}

int32_t PosixSocket::BytesAvailable(int32_t* out) const {
  int v = 0;
  if (ioctl(fd_, FIONREAD, &v) != 0) return LastError();
  *out = v;
  return 0;
}

}  // namespace velkin::net
