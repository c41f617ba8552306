// How a port-mapper-answer fuzz input is read, shared by the fuzz target and
// the regression tests: the results of the port mapper's answer to a
// request for a program's address (an XDR string, the universal address),
// decoded as the runtime decodes them and read for the port on a transport
// and host family the input picks.
//
// Byte 0: bit 0 picks the transport and family ("tcp" and IPv4, or "tcp6"
// and IPv6); bit 1 asks for the other family than the transport's (a host
// whose address is of another family than the answer's). The rest is the
// answer's results.
//
// Checks: an answer that gives a port gives one above 0.
#pragma once

#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "platform/port_mapper_answer.h"
#include "platform/xdr_runtime.h"

namespace kq::fuzz {

struct PortMapperOutcome {
  bool decoded = false;
  rpc::PortMapperAnswer answer{RPC_FAILED, 0};
};

inline PortMapperOutcome PortMapperAnswerInput(const uint8_t *data, size_t size) {
  PortMapperOutcome outcome;
  if (size < 1) return outcome;
  const bool six = (data[0] & 1) != 0;
  const bool otherFamily = (data[0] & 2) != 0;
  netconfig *entry = getnetconfigent(six ? "tcp6" : "tcp");
  if (entry == nullptr) return outcome;
  const int family = six != otherFamily ? AF_INET6 : AF_INET;
  const auto filter = reinterpret_cast<xdrproc_t>(rpc::CodeUniversalAddress);
  char *address = nullptr;
  outcome.decoded = xdr::DecodeBuffer(filter, &address, data + 1, static_cast<uint32_t>(size - 1));
  if (outcome.decoded) outcome.answer = rpc::ReadPortMapperAnswer(*entry, family, address);
  xdr::FreeDecoded(filter, &address);
  freenetconfigent(entry);
  return outcome;
}

}  // namespace kq::fuzz
