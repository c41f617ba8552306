// One ONC RPC call on a connected stream socket: the call message and its
// arguments as one record (record marking), then records until the reply
// that carries the call's xid, every read and write bounded by one deadline
// for the whole call. The runtime's own call operation waits afresh before
// each read, so a server that sends a byte at a time could hold a call for
// as long as it likes; this one cannot.
//
// Thread rules: one call at a time per socket. Credentials and verifiers are
// AUTH_NONE.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>

#include "platform/deadline.h"

namespace kq::rpc {

// Where the call goes on the connection.
struct StreamCallTarget {
  uint32_t program;
  uint32_t version;
  uint32_t procedure;
};

// Sends the call and reads its reply into `result` with `decode_result`
// (the caller releases what it decoded, also after a failure). Returns the
// RPC status, also written to *error with what else the status carries (the
// socket's errno, the versions of a mismatch, the reason of an
// authentication error). A reply the deadline does not cover gives
// RPC_TIMEDOUT; a closed connection RPC_CANTSEND or RPC_CANTRECV, never
// SIGPIPE. Records whose header is not a reply of this call are skipped.
// Bytes the peer sends after the reply are not kept for a later call.
clnt_stat CallOnStream(int fd, const StreamCallTarget &target, xdrproc_t encode_arguments,
                       void *arguments, xdrproc_t decode_result, void *result,
                       const Deadline &deadline, rpc_err *error);

}  // namespace kq::rpc
