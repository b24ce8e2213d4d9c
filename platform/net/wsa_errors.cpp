/*
 * Translates Linux errno values and resolver codes into Windows Sockets numbers through two
 * switches. Zero stays zero in both, and codes without an entry fall to a general failure number,
 * so an error never turns into success.
 */
#include "platform/net/wsa_errors.h"

#include <netdb.h>

#include <cerrno>

namespace velkin::net {

int32_t WsaFromErrno(int e) {
  switch (e) {
    // PendingError passes SO_ERROR straight in, where 0 means that no error is pending.
    case 0:
      return 0;
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    case EAGAIN:
      return kWsaWouldBlock;
#if EWOULDBLOCK != EAGAIN
    // Linux gives both names one value, and a repeated case label would not compile, hence the
    // preprocessor check.
    case EWOULDBLOCK:
      return kWsaWouldBlock;
#endif
    case EINPROGRESS:
      return kWsaInProgress;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return kWsaMessageTooLong;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return kWsaAddressInUse;
    case EADDRNOTAVAIL:
      return kWsaAddressNotAvailable;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    // Writing to a connection that is already gone is reported like a reset by the peer.
    case EPIPE:
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETOOMANYREFS:
      return 10059;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return kWsaConnectionRefused;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    case ENOTEMPTY:
      return 10066;
    case EUSERS:
      return 10068;
    case EDQUOT:
      return 10069;
    case ESTALE:
      return 10070;
    case EREMOTE:
      return 10071;
    default:
      return 10107;
  }
}

int32_t WsaFromResolver(int eai_code) {
  switch (eai_code) {
    case 0:
      return 0;
    case EAI_NONAME:
      return kWsaHostNotFound;
    case EAI_AGAIN:
      return 11002;
    case EAI_FAIL:
      return 11003;
    // FirstIPv4OfName uses the same 11004 when the resolver succeeds but lists no usable IPv4
    // entry.
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return 11004;
    case EAI_MEMORY:
      return 10055;
    // The real cause is in errno here, so this must be called right after the resolver, before
    // anything else can change errno.
    case EAI_SYSTEM:
      return WsaFromErrno(errno);
    default:
      return 11003;
  }
}

}  // namespace velkin::net
