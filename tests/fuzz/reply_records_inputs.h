// How a reply-records fuzz input is read, shared by the fuzz target and the
// regression tests: the bytes a server sends on a connection in answer to
// one call (record marks, reply headers of this or other calls, results),
// read by the library's record-marking reader of replies
// (rpc::CallStream::Receive) and decoded with a layout's filter under a
// reply budget. No thread serves them: the bytes are written into a socket
// pair first and the sending end is closed, so the reader meets them all
// and then the end of the stream.
//
// Byte 0 holds flags: its low two bits pick the reply limit (the ReplyLimit
// default, 64 bytes, 4 KiB or 64 KiB); bit 2 puts the call's xid
// (kReplyXid) into bytes 4 to 7 of the stream (the xid of the first reply,
// after its record mark), so that inputs reach the results. Bytes 1 to 3
// are a layout input's header (fuzz_inputs.h: the layout whose filter
// decodes the results, and the session; the stream bit is not read). The
// rest is the stream, of which the first kMaxStreamBytes are sent.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_inputs.h"
#include "platform/reply_budget.h"
#include "platform/rpc_stream_call.h"

namespace kq::fuzz {

inline constexpr uint32_t kReplyXid = 0x5EED0001u;
inline constexpr uint8_t kReplyPutXid = 0x04;
inline constexpr size_t kReplyRecordsHeaderBytes = 1 + kLayoutHeaderBytes;
// What a socket pair holds unread without a reader.
inline constexpr size_t kMaxStreamBytes = 64 * 1024;

struct ReplyRecordsOutcome {
  clnt_stat status = RPC_FAILED;
  bool decoded = false;  // the results decoded with the layout's filter
  rpc::ReplyBudget budget;
};

inline uint64_t ReplyLimitOfFlags(uint8_t flags) {
  static const uint64_t kLimits[4] = {limits::kDefaultReplyLimit, 64, 4096, 65536};
  return kLimits[flags & 3];
}

// Reads the input's stream as the reply of the call with kReplyXid; what the
// results decoded is released.
inline ReplyRecordsOutcome ReplyRecordsInput(const uint8_t *data, size_t size) {
  ReplyRecordsOutcome outcome;
  if (size < kReplyRecordsHeaderBytes) return outcome;
  const uint8_t flags = data[0];
  const wire::LayoutInfo &layout = ChooseLayout(data[1], data[2]);
  const SessionChoice choice = ChooseSession(data[3]);
  std::vector<uint8_t> stream(data + kReplyRecordsHeaderBytes,
                              data + std::min(size, kReplyRecordsHeaderBytes + kMaxStreamBytes));
  if ((flags & kReplyPutXid) != 0 && stream.size() >= 8) {
    for (int i = 0; i < 4; ++i) stream[4 + i] = static_cast<uint8_t>(kReplyXid >> (24 - 8 * i));
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return outcome;
  size_t sent = 0;
  while (sent < stream.size()) {
    const ssize_t put = send(ends[1], stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) break;
    sent += static_cast<size_t>(put);
  }
  close(ends[1]);

  test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet, choice.serverVersion);
  outcome.budget = rpc::ReplyBudget(ReplyLimitOfFlags(flags));
  Record record(layout.size);
  {
    rpc::ScopedReplyBudget current(outcome.budget);
    rpc::CallStream reader;
    rpc_err error{};
    if (reader.Open(ends[0]))
      outcome.status =
          reader.Receive(kReplyXid, layout.filter, record.get(), rpc::Deadline::After(5), &error);
  }
  outcome.decoded = outcome.status == RPC_SUCCESS;
  xdr::FreeDecoded(layout.filter, record.get());
  close(ends[0]);
  return outcome;
}

}  // namespace kq::fuzz
