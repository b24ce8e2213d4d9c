#pragma once

// One non-blocking IPv4 socket (UDP or TCP). Every call returns 0 or a Windows Sockets error
// number (see wsa_errors.h), so callers can report failures with the suite's own texts.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velkin::net {

struct Endpoint {
  uint32_t addr = 0;  // as stored by the socket interface (first octet in the low byte)
  uint16_t port = 0;  // host order
  bool operator==(const Endpoint&) const = default;
};

enum class SocketKind { kUdp, kTcp };

// Largest UDP payload over IPv4; Linux has no SO_MAX_MSG_SIZE.
inline constexpr int32_t kMaxUdpPayload = 65507;

class PosixSocket {
 public:
  PosixSocket() = default;
  explicit PosixSocket(int fd) : fd_(fd) {}
  ~PosixSocket();
  PosixSocket(PosixSocket&& other) noexcept;
  PosixSocket& operator=(PosixSocket&& other) noexcept;
  PosixSocket(const PosixSocket&) = delete;
  PosixSocket& operator=(const PosixSocket&) = delete;

  // Creates a non-blocking, close-on-exec socket. No SO_REUSEADDR: a second bind of a port in
  // use must fail, which is how servers stay single-instance.
  static PosixSocket Create(SocketKind kind, int32_t* wsa_error);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int32_t Close();

  int32_t SetBroadcast(bool on);
  int32_t Bind(Endpoint local);
  int32_t LocalEndpoint(Endpoint* out) const;
  int32_t PeerEndpoint(Endpoint* out) const;
  int32_t ReceiveBufferSize(int32_t* out) const;
  int32_t SendBufferSize(int32_t* out) const;

  // UDP. One call = one datagram of exactly bytes.size() bytes.
  int32_t SendTo(std::span<const uint8_t> bytes, Endpoint to);
  // Real length of the next queued datagram (0 is a valid empty datagram); kWsaWouldBlock when
  // none is queued.
  int32_t NextDatagram(size_t* length, Endpoint* sender);
  // Receives (or peeks) one datagram into buf. *copied is what fit, *length the datagram's real
  // length; a datagram longer than buf gives kWsaMessageTooLong (and is gone unless peeking).
  int32_t ReceiveFrom(std::span<uint8_t> buf, bool peek, size_t* copied, size_t* length,
                      Endpoint* sender);
  int32_t DropDatagram();

  // TCP.
  int32_t Listen(int backlog);
  PosixSocket Accept(Endpoint* peer, int32_t* wsa_error);
  // 0 on immediate success, kWsaWouldBlock when the connection completes later.
  int32_t Connect(Endpoint to);
  int32_t PendingError() const;  // SO_ERROR, mapped
  int32_t Send(std::span<const uint8_t> bytes, size_t* sent);
  // *got == 0 with result 0 means the peer closed.
  int32_t Receive(std::span<uint8_t> buf, size_t* got);
  int32_t BytesAvailable(int32_t* out) const;  // FIONREAD

 private:
  int fd_ = -1;
};

}  // namespace velkin::net
