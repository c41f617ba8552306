// How a reply-stream fuzz input is read, shared by the fuzz target and the
// regression tests: the bytes a server sends on a connection in answer to
// one call, as CallOnStream reads them (record marks, reply headers of this
// or other calls, results).
//
// The first byte holds flags: bit 0 puts the call's xid into bytes 4 to 7
// of the rest (the xid of the first reply, after its record mark), so that
// inputs reach the results; bit 1 has the whole stream sent before the call
// (then without the call's xid), so that it is there to read at once. The
// rest is the stream, after which the server closes its end.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rpc_stream_call.h"
#include "platform/xdr_runtime.h"

namespace kq::fuzz {

inline constexpr uint8_t kPutCallXid = 0x01;
inline constexpr uint8_t kStreamFirst = 0x02;
// Results read as a bounded text, enough to follow the stream past a header.
inline constexpr uint32_t kReplyTextBound = 256;

struct ReplyOutcome {
  clnt_stat status;
  rpc_err error;
  bool gotText;  // the results decoded into a text
};

namespace detail {

inline bool ReadAll(int fd, void *buffer, size_t length) {
  auto *bytes = static_cast<uint8_t *>(buffer);
  while (length > 0) {
    const ssize_t got = read(fd, bytes, length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

inline void SendAll(int fd, const std::vector<uint8_t> &stream) {
  size_t sent = 0;
  while (sent < stream.size()) {
    const ssize_t put = send(fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    sent += static_cast<size_t>(put);
  }
  shutdown(fd, SHUT_WR);
}

// The server's side: reads the call record, answers with the stream unless
// it was sent already.
inline void AnswerWithStream(int fd, uint8_t flags, std::vector<uint8_t> stream) {
  uint32_t xid = 0;
  for (bool first = true;; first = false) {
    uint32_t mark = 0;
    if (!ReadAll(fd, &mark, sizeof mark)) break;
    mark = ntohl(mark);
    std::vector<uint8_t> fragment(mark & 0x7FFFFFFFu);
    if (fragment.size() > 1 << 16 || !ReadAll(fd, fragment.data(), fragment.size())) break;
    if (first && fragment.size() >= 4) std::memcpy(&xid, fragment.data(), 4);
    if ((mark & 0x80000000u) != 0) break;
  }
  if ((flags & kStreamFirst) != 0) return;
  if ((flags & kPutCallXid) != 0 && stream.size() >= 8) std::memcpy(stream.data() + 4, &xid, 4);
  SendAll(fd, stream);
}

inline bool_t CodeReplyText(XDR *stream, char **text) {
  return xdr::String(stream, text, kReplyTextBound);
}

}  // namespace detail

// Runs one call against the input's stream, by the deadline, and returns
// what the caller saw; what the results decoded is released.
inline ReplyOutcome RpcReplyInput(const uint8_t *data, size_t size,
                                  const rpc::Deadline &deadline = rpc::Deadline::After(5)) {
  ReplyOutcome outcome{RPC_FAILED, {}, false};
  int ends[2];
  if (size == 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return outcome;
  std::vector<uint8_t> stream(data + 1, data + size);
  // A stream sent first must fit the socket's buffer, since nobody reads it
  // yet.
  if ((data[0] & kStreamFirst) != 0) {
    if (stream.size() > 1 << 15) stream.resize(1 << 15);
    detail::SendAll(ends[1], stream);
  }
  std::thread server(detail::AnswerWithStream, ends[1], data[0], std::move(stream));
  int32_t argument = 7;
  char *text = nullptr;
  outcome.status = rpc::CallOnStream(
      ends[0], {390600, 20, 5}, reinterpret_cast<xdrproc_t>(xdr::Long32), &argument,
      reinterpret_cast<xdrproc_t>(detail::CodeReplyText), &text, deadline, &outcome.error);
  outcome.gotText = outcome.status == RPC_SUCCESS && text != nullptr;
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(detail::CodeReplyText), &text);
  // Closing the caller's end first ends a server still writing.
  close(ends[0]);
  server.join();
  close(ends[1]);
  return outcome;
}

}  // namespace kq::fuzz
