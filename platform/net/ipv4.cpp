/*
 * Converts IPv4 addresses between dotted text and the 32-bit socket form, and asks the system
 * resolver for host names and addresses. The resolver calls block the calling thread, and failures
 * come back as Windows Sockets numbers where the caller passes a place for them.
 */
#include "platform/net/ipv4.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/wsa_errors.h"

namespace velkin::net {

std::optional<uint32_t> ParseDotted(std::string_view text) {
  uint32_t octets[4] = {};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t digits = 0;
    uint32_t v = 0;
    // Stopping after four digits keeps v at 9999 or less, so it cannot overflow, while a fourth
    // digit still gets the text refused below.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      v = v * 10 + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || v > 255) return std::nullopt;
    octets[i] = v;
  }
  // Anything left after the fourth number, such as a space or another dot, refuses the whole text.
  if (pos != text.size()) return std::nullopt;
  return octets[0] | (octets[1] << 8) | (octets[2] << 16) | (octets[3] << 24);
}

uint32_t InetAddr(std::string_view text) { return ParseDotted(text).value_or(kBroadcast); }

std::string DottedText(uint32_t addr) {
  return std::to_string(addr & 0xFF) + "." + std::to_string((addr >> 8) & 0xFF) + "." +
         std::to_string((addr >> 16) & 0xFF) + "." + std::to_string((addr >> 24) & 0xFF);
}

std::string HostName(int32_t* wsa_error) {
  char buf[257] = {};
  if (gethostname(buf, 256) != 0) {
    if (wsa_error) *wsa_error = WsaFromErrno(errno);
    return {};
  }
  buf[256] = '\0';
  return std::string(buf, strnlen(buf, 256));
}

std::optional<uint32_t> FirstIPv4OfName(const std::string& name, int32_t* wsa_error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    if (wsa_error) *wsa_error = rc != 0 ? WsaFromResolver(rc) : kWsaHostNotFound;
    return std::nullopt;
  }
  uint32_t addr = 0;
  bool found = false;
  for (addrinfo* p = res; p && !found; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      addr = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
      found = true;
    }
  }
  // The address was copied out by value, so the list can go before the result is checked.
  freeaddrinfo(res);
  if (!found) {
    if (wsa_error) *wsa_error = 11004;
    return std::nullopt;
  }
  return addr;
}

std::string ReverseLookup(uint32_t addr) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  char host[257] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof(sa), host, 256, nullptr, 0,
                  NI_NAMEREQD) != 0) {
    return {};
  }
  return std::string(host, strnlen(host, 256));
}

}  // namespace velkin::net
