// The port mapper's answer to a request for a program's address (rpcbind's
// GETADDR): a universal address ("h1.h2.h3.h4.p1.p2", or an IPv6 address
// with the two port numbers appended), of which only the port is used.
// The answer comes from the network, so it is hostile input: it is read
// with a bound, and an address of another family, a malformed one or a
// port of 0 gives no port.
#ifndef KQ_PLATFORM_PORT_MAPPER_ANSWER_H
#define KQ_PLATFORM_PORT_MAPPER_ANSWER_H

#include <rpc/rpc.h>

#include <cstdint>

namespace kq::rpc {

// The answer's filter: a string of at most kMaxUniversalAddressLength
// (decode_limits.h). Decoding allocates it; free releases it.
bool_t CodeUniversalAddress(XDR *stream, char **address);

// What an answer tells.
struct PortMapperAnswer {
  // RPC_SUCCESS with a port; RPC_PROGNOTREGISTERED for an empty answer (the
  // program and version are not registered); RPC_N2AXLATEFAILURE for an
  // address that does not read as one of `family` on the entry's transport.
  clnt_stat status;
  uint16_t port;
};

// Reads the port of a universal address on the network configuration
// entry's transport, for a host of `family` (AF_INET or AF_INET6): the host
// that was asked is the one the client connects to, never an address the
// answer names.
PortMapperAnswer ReadPortMapperAnswer(const netconfig &entry, int family, const char *address);

}  // namespace kq::rpc

#endif
