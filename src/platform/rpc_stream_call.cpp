#include "platform/rpc_stream_call.h"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/size_settings.h"
#include "platform/xdr_runtime.h"

namespace kq::rpc {
namespace {

// The first xid of a connection: random, so that nobody who knows when the
// connection was made can tell the xids of its calls (a forged reply needs
// the xid of the call it answers). Should the system have no randomness to
// give, the time, the process and a count of the connections stand in.
uint32_t FirstXid() {
  uint32_t xid = 0;
  if (getrandom(&xid, sizeof xid, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof xid)) return xid;
  static std::atomic<uint32_t> made{0};
  return static_cast<uint32_t>(time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16) ^
         (made.fetch_add(1, std::memory_order_relaxed) * 0x9e3779b9u);
}

clnt_stat Fail(rpc_err *error, clnt_stat status, int error_number = 0) {
  *error = rpc_err{};
  error->re_status = status;
  error->re_errno = error_number;
  return status;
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

bool CallStream::Open(int fd) {
  fd_ = fd;
  nextXid_ = FirstXid();
  open_ = records_.Open(this, Read, Write);
  xdrs_ = records_.xdr();
  return open_;
}

bool CallStream::Await(short events) {
  switch (AwaitSocket(fd_, events, deadline_, &error_)) {
    case SocketWait::kReady:
      return true;
    case SocketWait::kTimedOut:
      timedOut_ = true;
      return false;
    case SocketWait::kFailed:
      return false;
  }
  return false;
}

// The record stream's reads and writes: never blocking on the socket, and
// waiting for it only while the deadline allows. A read waits first when
// the last one emptied the socket (the reply is seldom there before it is
// asked for), and reads at once while a large reply streams in; the
// deadline is looked at before every read either way, so a reply that
// never ends ends the call too.
int CallStream::Read(void *handle, char *buffer, int length) {
  auto &stream = *static_cast<CallStream *>(handle);
  for (;;) {
    if (stream.drained_) {
      if (!stream.Await(POLLIN)) return -1;
    } else if (stream.deadline_.Passed()) {
      stream.timedOut_ = true;
      return -1;
    }
    const ssize_t got = recv(stream.fd_, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    stream.drained_ = got < length;
    if (got > 0) {
      if (stream.budget_ != nullptr && !stream.budget_->Receive(static_cast<uint64_t>(got))) {
        stream.error_ = EMSGSIZE;  // the reply is larger than it may be
        return -1;
      }
      return static_cast<int>(got);
    }
    if (got == 0) {
      stream.error_ = ECONNRESET;  // the peer closed its end
      return -1;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      stream.error_ = errno;
      return -1;
    }
  }
}

int CallStream::Write(void *handle, char *buffer, int length) {
  auto &stream = *static_cast<CallStream *>(handle);
  const char *bytes = buffer;
  int written = 0;
  while (written < length) {
    const ssize_t put = send(stream.fd_, bytes + written, static_cast<size_t>(length - written),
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
    stream.error_ = put < 0 ? errno : EPIPE;
    return -1;
  }
  return length;
}

// A failure of the stream (the deadline, or the socket), or else `status`.
clnt_stat CallStream::Failure(clnt_stat status, rpc_err *error) const {
  // A reply past its budget cannot be decoded, however its reading ended.
  if (budget_ != nullptr && budget_->over()) return Fail(error, RPC_CANTDECODERES, error_);
  if (timedOut_) return Fail(error, RPC_TIMEDOUT);
  if (error_ != 0) return Fail(error, status, error_);
  return Fail(error, status);
}

clnt_stat CallStream::Call(const StreamCallTarget &target, xdrproc_t encode_arguments,
                           void *arguments, xdrproc_t decode_result, void *result,
                           const Deadline &deadline, rpc_err *error) {
  if (!open_) return Fail(error, RPC_SYSTEMERROR, ENOMEM);
  deadline_ = deadline;
  error_ = 0;
  timedOut_ = false;

  rpc_msg call{};
  call.rm_xid = nextXid_++;
  call.rm_direction = CALL;
  call.rm_call.cb_rpcvers = RPC_MSG_VERSION;
  call.rm_call.cb_prog = target.program;
  call.rm_call.cb_vers = target.version;
  call.rm_call.cb_proc = target.procedure;
  call.rm_call.cb_cred = _null_auth;
  call.rm_call.cb_verf = _null_auth;
  if (broken_) return Fail(error, RPC_CANTSEND);
  xdrs_->x_op = XDR_ENCODE;
  // A request that does not encode is never sent, not even in part: one that
  // fits the send block is held until it is whole; a larger one is sized
  // first, then encoded as it goes out.
  records_.HoldRecord();
  bool encoded = xdr_callmsg(xdrs_, &call) && encode_arguments(xdrs_, arguments);
  if (!encoded && records_.Overflowed()) {
    records_.DiscardRecord();
    if (xdr::EncodedSize(encode_arguments, arguments) == 0) return Fail(error, RPC_CANTENCODEARGS);
    encoded = xdr_callmsg(xdrs_, &call) && encode_arguments(xdrs_, arguments);
  }
  if (!encoded) {
    if (failed()) return Failure(RPC_CANTSEND, error);
    // Sized and then not encoded (memory ran out on the way): the fragments
    // sent end no record, so the stream serves no further call and the
    // server never gets a request to run.
    if (!records_.DiscardRecord()) broken_ = true;
    return Fail(error, RPC_CANTENCODEARGS, broken_ ? EPIPE : 0);
  }
  if (!records_.EndRecord()) return Failure(RPC_CANTSEND, error);
  return Receive(call.rm_xid, decode_result, result, deadline, error);
}

clnt_stat CallStream::Receive(uint32_t xid, xdrproc_t decode_result, void *result,
                              const Deadline &deadline, rpc_err *error) {
  if (!open_) return Fail(error, RPC_SYSTEMERROR, ENOMEM);
  deadline_ = deadline;
  error_ = 0;
  timedOut_ = false;
  drained_ = true;
  // The reply is read against the caller's budget, or one of its own.
  std::optional<ReplyBudget> own;
  budget_ = CurrentReplyBudget();
  if (budget_ == nullptr)
    budget_ = &own.emplace(platform::ReadSizeSetting(platform::kReplyLimitSetting));
  const clnt_stat status = ReadReply(xid, decode_result, result, error);
  budget_ = nullptr;
  return status;
}

clnt_stat CallStream::ReadReply(uint32_t xid, xdrproc_t decode_result, void *result,
                                rpc_err *error) {
  DecodeCharging charging(*budget_);
  xdrs_->x_op = XDR_DECODE;
  for (;;) {
    if (!records_.SkipRecord()) return Failure(RPC_CANTRECV, error);
    rpc_msg reply{};
    reply.acpted_rply.ar_verf = _null_auth;
    reply.acpted_rply.ar_results.where = nullptr;
    reply.acpted_rply.ar_results.proc = LeaveResults;
    const bool read = xdr_replymsg(xdrs_, &reply);
    ReleaseReplyHeader(reply);
    if (failed()) return Failure(RPC_CANTRECV, error);
    // A record that is no reply, or the reply of another call: the next.
    if (!read || reply.rm_xid != xid) continue;
    *error = rpc_err{};
    _seterr_reply(&reply, error);
    if (error->re_status != RPC_SUCCESS) return error->re_status;
    if (!decode_result(xdrs_, result))
      return Failure(failed() ? RPC_CANTRECV : RPC_CANTDECODERES, error);
    return RPC_SUCCESS;
  }
}

clnt_stat CallOnStream(int fd, const StreamCallTarget &target, xdrproc_t encode_arguments,
                       void *arguments, xdrproc_t decode_result, void *result,
                       const Deadline &deadline, rpc_err *error) {
  CallStream stream;
  if (!stream.Open(fd)) return Fail(error, RPC_SYSTEMERROR, ENOMEM);
  return stream.Call(target, encode_arguments, arguments, decode_result, result, deadline, error);
}

}  // namespace kq::rpc
