/*
 * Decodes a port mapper's universal address with a length bound, and takes only the port from it.
 * The address is turned into a transport address for the entry's transport. The port is kept only
 * when both the asked and the answered family match and the buffer is long enough for that
 * family's address.
 */
#include "platform/port_mapper_answer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "platform/decode_limits.h"
#include "platform/xdr_runtime.h"

namespace kq::rpc {

bool_t CodeUniversalAddress(XDR *stream, char **address) {
  return xdr::String(stream, address, limits::kMaxUniversalAddressLength);
}

PortMapperAnswer ReadPortMapperAnswer(const netconfig &entry, int family, const char *address) {
  // An empty answer means the program is not registered.
  if (address == nullptr || address[0] == '\0') return {RPC_PROGNOTREGISTERED, 0};
  // uaddr2taddr allocates both the netbuf and its buffer; both are freed below.
  netbuf *server_address = uaddr2taddr(&entry, address);
  if (server_address == nullptr) return {RPC_N2AXLATEFAILURE, 0};
  int port = 0;
  const auto *answered = static_cast<const sockaddr *>(server_address->buf);
  // The length check comes before the cast, so a short buffer is never read as a full sockaddr_in.
  if (answered != nullptr && family == AF_INET && answered->sa_family == AF_INET &&
      server_address->len >= sizeof(sockaddr_in))
    port = ntohs(reinterpret_cast<const sockaddr_in *>(answered)->sin_port);
  else if (answered != nullptr && family == AF_INET6 && answered->sa_family == AF_INET6 &&
           server_address->len >= sizeof(sockaddr_in6))
    port = ntohs(reinterpret_cast<const sockaddr_in6 *>(answered)->sin6_port);
  // Freed on every path that got a netbuf, once the port has been read.
  std::free(server_address->buf);
  std::free(server_address);
  // A port of 0, or one left unread because the family did not match, counts as a failed
  // translation.
  if (port <= 0) return {RPC_N2AXLATEFAILURE, 0};
  return {RPC_SUCCESS, static_cast<uint16_t>(port)};
}

}  // namespace kq::rpc
