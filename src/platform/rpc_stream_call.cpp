#include "platform/rpc_stream_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kq::rpc {
namespace {

// The xid of the next call of the process: a call only needs its reply to
// carry its own.
std::atomic<uint32_t> next_xid{static_cast<uint32_t>(time(nullptr))};

// The socket of a call and what became of its reads and writes.
struct CallStream {
  int fd;
  Deadline deadline;
  int error = 0;
  bool timed_out = false;

  bool failed() const { return timed_out || error != 0; }

  // Waits for the socket; false when the call has to end.
  bool Await(short events) {
    switch (AwaitSocket(fd, events, deadline, &error)) {
      case SocketWait::kReady:
        return true;
      case SocketWait::kTimedOut:
        timed_out = true;
        return false;
      case SocketWait::kFailed:
        return false;
    }
    return false;
  }
};

// The record stream's reads and writes: never blocking on the socket, and
// waiting for it only while the deadline allows. A read waits first (the
// reply is seldom there before it is asked for), and the deadline is looked
// at before every read, so a reply that never ends ends the call too.
int ReadCallStream(void *handle, void *buffer, int length) {
  auto &stream = *static_cast<CallStream *>(handle);
  for (;;) {
    if (!stream.Await(POLLIN)) return -1;
    const ssize_t got = recv(stream.fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) {
      stream.error = ECONNRESET;  // the peer closed its end
      return -1;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      stream.error = errno;
      return -1;
    }
  }
}

int WriteCallStream(void *handle, void *buffer, int length) {
  auto &stream = *static_cast<CallStream *>(handle);
  const char *bytes = static_cast<const char *>(buffer);
  int written = 0;
  while (written < length) {
    const ssize_t put = send(stream.fd, bytes + written, static_cast<size_t>(length - written),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put > 0) {
      written += static_cast<int>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!stream.Await(POLLOUT)) return -1;
      continue;
    }
    stream.error = put < 0 ? errno : EPIPE;
    return -1;
  }
  return length;
}

clnt_stat Fail(rpc_err *error, clnt_stat status, int error_number = 0) {
  *error = rpc_err{};
  error->re_status = status;
  error->re_errno = error_number;
  return status;
}

// A failure of the stream (the deadline, or the socket), or else `status`.
clnt_stat StreamFailure(const CallStream &stream, clnt_stat status, rpc_err *error) {
  if (stream.timed_out) return Fail(error, RPC_TIMEDOUT);
  if (stream.error != 0) return Fail(error, status, stream.error);
  return Fail(error, status);
}

// Reads a reply's header only: its results are read once its xid is known.
bool_t LeaveResults(XDR *, ...) {
  return TRUE;
}

// Releases what decoding a reply header allocated (the verifier's body).
// The reply status is read as the number the server sent, which a header
// that failed to decode may hold outside the enumeration.
void ReleaseReplyHeader(rpc_msg &reply) {
  int32_t status = 0;
  static_assert(sizeof status == sizeof reply.rm_reply.rp_stat);
  std::memcpy(&status, &reply.rm_reply.rp_stat, sizeof status);
  if (status != MSG_ACCEPTED || reply.acpted_rply.ar_verf.oa_base == nullptr) return;
  XDR release{};
  release.x_op = XDR_FREE;
  xdr_opaque_auth(&release, &reply.acpted_rply.ar_verf);
}

}  // namespace

clnt_stat CallOnStream(int fd, const StreamCallTarget &target, xdrproc_t encode_arguments,
                       void *arguments, xdrproc_t decode_result, void *result,
                       const Deadline &deadline, rpc_err *error) {
  CallStream stream{fd, deadline};
  XDR xdrs{};
  xdrrec_create(&xdrs, 0, 0, reinterpret_cast<char *>(&stream), ReadCallStream, WriteCallStream);
  if (xdrs.x_ops == nullptr) return Fail(error, RPC_SYSTEMERROR, ENOMEM);
  struct DestroyStream {
    XDR &xdrs;
    ~DestroyStream() { XDR_DESTROY(&xdrs); }
  } destroy{xdrs};

  rpc_msg call{};
  call.rm_xid = next_xid.fetch_add(1, std::memory_order_relaxed);
  call.rm_direction = CALL;
  call.rm_call.cb_rpcvers = RPC_MSG_VERSION;
  call.rm_call.cb_prog = target.program;
  call.rm_call.cb_vers = target.version;
  call.rm_call.cb_proc = target.procedure;
  call.rm_call.cb_cred = _null_auth;
  call.rm_call.cb_verf = _null_auth;
  xdrs.x_op = XDR_ENCODE;
  if (!xdr_callmsg(&xdrs, &call)) return StreamFailure(stream, RPC_CANTSEND, error);
  if (!encode_arguments(&xdrs, arguments)) {
    return StreamFailure(stream, stream.failed() ? RPC_CANTSEND : RPC_CANTENCODEARGS, error);
  }
  if (!xdrrec_endofrecord(&xdrs, TRUE)) return StreamFailure(stream, RPC_CANTSEND, error);

  xdrs.x_op = XDR_DECODE;
  for (;;) {
    if (!xdrrec_skiprecord(&xdrs)) return StreamFailure(stream, RPC_CANTRECV, error);
    rpc_msg reply{};
    reply.acpted_rply.ar_verf = _null_auth;
    reply.acpted_rply.ar_results.where = nullptr;
    reply.acpted_rply.ar_results.proc = LeaveResults;
    const bool read = xdr_replymsg(&xdrs, &reply);
    ReleaseReplyHeader(reply);
    if (stream.failed()) return StreamFailure(stream, RPC_CANTRECV, error);
    // A record that is no reply, or the reply of another call: the next.
    if (!read || reply.rm_xid != call.rm_xid) continue;
    *error = rpc_err{};
    _seterr_reply(&reply, error);
    if (error->re_status != RPC_SUCCESS) return error->re_status;
    if (!decode_result(&xdrs, result))
      return StreamFailure(stream, stream.failed() ? RPC_CANTRECV : RPC_CANTDECODERES, error);
    return RPC_SUCCESS;
  }
}

}  // namespace kq::rpc
