// ONC RPC calls on a connected stream socket: the call message and its
// arguments as one record (record marking), then records until the reply
// that carries the call's xid, every read and write bounded by one deadline
// for the whole call. The runtime's own call operation waits afresh before
// each read, so a server that sends a byte at a time could hold a call for
// as long as it likes; these cannot.
//
// Credentials and verifiers are AUTH_NONE. Thread rules: one call at a time
// per stream.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>

#include "platform/deadline.h"
#include "platform/record_stream.h"
#include "platform/reply_budget.h"

namespace kq::rpc {

// Where a call goes on the connection.
struct StreamCallTarget {
  uint32_t program;
  uint32_t version;
  uint32_t procedure;
};

// The record stream of one connection, kept for its calls (its buffers are
// made once). It does not own the socket. Not copied or moved: the stream's
// reads and writes find it by its address.
class CallStream {
 public:
  CallStream() = default;
  ~CallStream() = default;
  CallStream(const CallStream &) = delete;
  CallStream &operator=(const CallStream &) = delete;

  // Sets the stream up on the socket; false when memory runs out.
  bool Open(int fd);

  // Sends the call and reads its reply into `result` with `decode_result`
  // (the caller releases what it decoded, also after a failure). Returns the
  // RPC status, also written to *error with what else the status carries
  // (the socket's errno, the versions of a mismatch, the reason of an
  // authentication error). A reply the deadline does not cover gives
  // RPC_TIMEDOUT, looked at before every read; a closed connection
  // RPC_CANTSEND or RPC_CANTRECV, never SIGPIPE. Records whose header is no
  // reply of this call are skipped. The bytes read from the call's end on
  // (skipped records too) and what decoding allocates count against the
  // thread's current ReplyBudget, or else a budget of the call's own under
  // the ReplyLimit setting; a reply that goes past it gives
  // RPC_CANTDECODERES (re_errno EMSGSIZE when its bytes went past the
  // limit) and leaves the budget over. A request that does not encode gives
  // RPC_CANTENCODEARGS and is not sent; after a failure other than that or
  // a refusal the connection is in an unknown state: close it (and after
  // RPC_CANTENCODEARGS with re_errno EPIPE, when the request was sized and
  // its encoding then failed: later calls on the stream give RPC_CANTSEND).
  clnt_stat Call(const StreamCallTarget &target, xdrproc_t encode_arguments, void *arguments,
                 xdrproc_t decode_result, void *result, const Deadline &deadline, rpc_err *error);

  // Call's second half: reads records until the reply that carries `xid`
  // and decodes its results, as Call does (for a call sent before).
  clnt_stat Receive(uint32_t xid, xdrproc_t decode_result, void *result, const Deadline &deadline,
                    rpc_err *error);

 private:
  clnt_stat ReadReply(uint32_t xid, xdrproc_t decode_result, void *result, rpc_err *error);
  static int Read(void *handle, char *buffer, int length);
  static int Write(void *handle, char *buffer, int length);
  bool Await(short events);
  bool failed() const { return timedOut_ || error_ != 0; }
  clnt_stat Failure(clnt_stat status, rpc_err *error) const;

  RecordStream records_;
  XDR *xdrs_ = nullptr;
  bool open_ = false;
  int fd_ = -1;
  Deadline deadline_;
  ReplyBudget *budget_ = nullptr;  // of the reply being read
  int error_ = 0;
  bool timedOut_ = false;
  bool drained_ = true;   // the last read took all the socket held
  bool broken_ = false;   // a record was left unended: no call can follow
  uint32_t nextXid_ = 0;  // of the connection's next call; random at first
};

// One call on a stream made for it alone: CallStream::Call on a new stream
// (RPC_SYSTEMERROR with ENOMEM when it cannot be made).
clnt_stat CallOnStream(int fd, const StreamCallTarget &target, xdrproc_t encode_arguments,
                       void *arguments, xdrproc_t decode_result, void *result,
                       const Deadline &deadline, rpc_err *error);

}  // namespace kq::rpc
