// A call's reply stream as a server may send it, read by CallOnStream over a
// socket pair: replies whole and in fragments, replies of other calls and
// records that are no reply skipped, refusals with what they carry, and
// streams that end early or claim more than they hold. The fuzz target of
// the reply stream reads its inputs the same way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/rpc_reply_inputs.h"
#include "platform/rpc_stream_call.h"

namespace kq::fuzz {
namespace {

constexpr uint32_t kLast = 0x80000000u;
constexpr uint32_t kForeignXid = 0;  // the call's own xid is put in by the input's flag

struct Stream {
  std::vector<uint8_t> bytes{0};  // the flags byte
  Stream &Flags(uint8_t flags) {
    bytes[0] = flags;
    return *this;
  }
  Stream &Word(uint32_t word) {
    const uint32_t net = htonl(word);
    const auto *raw = reinterpret_cast<const uint8_t *>(&net);
    bytes.insert(bytes.end(), raw, raw + 4);
    return *this;
  }
  Stream &Text(const std::string &text) {
    Word(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while ((bytes.size() - 1) % 4 != 0) bytes.push_back(0);
    return *this;
  }
  // The header of an accepted reply with a null verifier.
  Stream &Accepted(uint32_t xid, uint32_t status) {
    return Word(xid).Word(REPLY).Word(MSG_ACCEPTED).Word(0).Word(0).Word(status);
  }
};

TEST(RpcStreamCall, RepliesAsTheCallerSeesThem) {
  struct Case {
    const char *name;
    Stream stream;
    clnt_stat status;
    bool gotText;
  };
  const std::string longText(kReplyTextBound + 1, 'x');
  const Case cases[] = {
      {"a reply with its text",
       Stream().Flags(kPutCallXid).Word(kLast | 36).Accepted(kForeignXid, SUCCESS).Text("results"),
       RPC_SUCCESS, true},
      {"the reply in two fragments, cut inside its header",
       Stream()
           .Flags(kPutCallXid)
           .Word(12)
           .Word(0)
           .Word(REPLY)
           .Word(MSG_ACCEPTED)
           .Word(kLast | 20)
           .Word(0)
           .Word(0)
           .Word(SUCCESS)
           .Text("ab"),
       RPC_SUCCESS, true},
      {"a verifier with a body",
       Stream()
           .Flags(kPutCallXid)
           .Word(kLast | 36)
           .Word(0)
           .Word(REPLY)
           .Word(MSG_ACCEPTED)
           .Word(AUTH_SYS)
           .Text("12345678")
           .Word(SUCCESS)
           .Text(""),
       RPC_SUCCESS, true},
      {"nothing, then the end", Stream(), RPC_CANTRECV, false},
      {"the reply of another call, then the end",
       Stream().Word(kLast | 28).Accepted(kForeignXid, SUCCESS).Text(""), RPC_CANTRECV, false},
      {"a record that is no reply, then ours",
       Stream()
           .Flags(kPutCallXid)
           .Word(kLast | 8)
           .Word(0)
           .Word(CALL)
           .Word(kLast | 28)
           .Accepted(kForeignXid, SUCCESS)
           .Text(""),
       RPC_CANTRECV, false},
      {"a header cut by the end of its record",
       Stream().Flags(kPutCallXid).Word(kLast | 12).Word(0).Word(REPLY).Word(MSG_ACCEPTED),
       RPC_CANTRECV, false},
      {"a reply status outside its enumeration",
       Stream().Flags(kPutCallXid).Word(kLast | 12).Word(0).Word(REPLY).Word(0x2A05B942),
       RPC_CANTRECV, false},
      {"a fragment claiming 2 GiB, then the end",
       Stream().Flags(kPutCallXid).Word(0x7FFFFFFF).Accepted(kForeignXid, SUCCESS), RPC_CANTRECV,
       false},
      {"results longer than their bound",
       Stream()
           .Flags(kPutCallXid)
           .Word(kLast | (28 + 260))
           .Accepted(kForeignXid, SUCCESS)
           .Text(longText),
       RPC_CANTDECODERES, false},
      {"results cut by the end of the stream",
       Stream().Flags(kPutCallXid).Word(40).Accepted(kForeignXid, SUCCESS).Word(200), RPC_CANTRECV,
       false},
      {"procedure unavailable",
       Stream().Flags(kPutCallXid).Word(kLast | 24).Accepted(kForeignXid, PROC_UNAVAIL),
       RPC_PROCUNAVAIL, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ReplyOutcome outcome = RpcReplyInput(c.stream.bytes.data(), c.stream.bytes.size());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.error.re_status, c.status);
    EXPECT_EQ(outcome.gotText, c.gotText);
  }
}

TEST(RpcStreamCall, RefusalsCarryTheirDetails) {
  const Stream mismatch = Stream()
                              .Flags(kPutCallXid)
                              .Word(kLast | 32)
                              .Accepted(kForeignXid, PROG_MISMATCH)
                              .Word(7)
                              .Word(19);
  ReplyOutcome outcome = RpcReplyInput(mismatch.bytes.data(), mismatch.bytes.size());
  EXPECT_EQ(outcome.status, RPC_PROGVERSMISMATCH);
  EXPECT_EQ(outcome.error.re_vers.low, 7u);
  EXPECT_EQ(outcome.error.re_vers.high, 19u);

  const Stream weak = Stream()
                          .Flags(kPutCallXid)
                          .Word(kLast | 20)
                          .Word(kForeignXid)
                          .Word(REPLY)
                          .Word(MSG_DENIED)
                          .Word(AUTH_ERROR)
                          .Word(AUTH_TOOWEAK);
  outcome = RpcReplyInput(weak.bytes.data(), weak.bytes.size());
  EXPECT_EQ(outcome.status, RPC_AUTHERROR);
  EXPECT_EQ(outcome.error.re_why, AUTH_TOOWEAK);
}

// Once the deadline has passed the call ends, though the reply is there to
// read: a server that always has bytes ready cannot keep the call going.
TEST(RpcStreamCall, APassedDeadlineEndsTheCallWithTheReplyReady) {
  // A reply of another call, then the end: both there before the call.
  const Stream reply =
      Stream().Flags(kStreamFirst).Word(kLast | 28).Accepted(kForeignXid, SUCCESS).Text("");
  const rpc::Deadline deadline = rpc::Deadline::After(1);
  while (!deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const ReplyOutcome outcome = RpcReplyInput(reply.bytes.data(), reply.bytes.size(), deadline);
  EXPECT_EQ(outcome.status, RPC_TIMEDOUT);
}

// A request of `bytes` bytes whose encoding number `failAt` fails after its
// bytes were written (0: none fails).
struct PaddedRequest {
  uint32_t bytes;
  int failAt;
  int encodings = 0;
};
bool_t EncodePadded(XDR *xdrs, PaddedRequest *request) {
  const int encoding = xdrs->x_op == XDR_ENCODE ? ++request->encodings : 0;
  std::vector<char> padding(request->bytes);
  return xdr_opaque(xdrs, padding.data(), request->bytes) && encoding != request->failAt;
}

bool_t NoResult(XDR *, void *) {
  return TRUE;
}

// The record fragments a peer read: their payload bytes, and whether the
// last one ended the record.
struct Received {
  size_t payload = 0;
  size_t fragments = 0;
  bool ended = false;
};
Received ReadFragments(int fd) {
  std::vector<uint8_t> bytes(65536);
  size_t have = 0;
  for (ssize_t got; (got = read(fd, bytes.data() + have, bytes.size() - have)) > 0;) have += got;
  Received received;
  for (size_t at = 0; at + 4 <= have; ++received.fragments) {
    uint32_t header;
    std::memcpy(&header, bytes.data() + at, 4);
    header = ntohl(header);
    received.ended = (header & kLast) != 0;
    received.payload += header & ~kLast;
    at += 4 + (header & ~kLast);
  }
  return received;
}

// A request that does not encode sends nothing, small or large (one larger
// than the send block is sized before any of it goes out); one whose encoding fails after it was
// sized leaves no whole record and the stream serves no further call.
TEST(RpcStreamCall, ARequestThatDoesNotEncodeIsNotSent) {
  constexpr size_t kCallHeader = 40;  // the call message with null credentials
  struct Case {
    const char *name;
    PaddedRequest request;
    clnt_stat status;  // the peer never answers: a request sent ends unanswered
    bool sent;
    bool usable;  // the stream's next call goes out
  };
  const Case cases[] = {
      {"a small request", {100, 0}, RPC_CANTRECV, true, true},
      {"a large request", {20000, 0}, RPC_CANTRECV, true, true},
      {"a small request that fails", {100, 1}, RPC_CANTENCODEARGS, false, true},
      {"a large request that does not size", {20000, 2}, RPC_CANTENCODEARGS, false, true},
      {"a large request that sizes, then fails", {20000, 3}, RPC_CANTENCODEARGS, false, false},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    shutdown(ends[1], SHUT_WR);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    {
      rpc::CallStream stream;
      ASSERT_TRUE(stream.Open(ends[0]));
      rpc_err error{};
      const rpc::StreamCallTarget target{1, 1, 1};
      EXPECT_EQ(stream.Call(target, (xdrproc_t)EncodePadded, &c.request, (xdrproc_t)NoResult,
                            nullptr, rpc::Deadline::After(5), &error),
                c.status);
      const Received first = ReadFragments(ends[1]);
      if (c.sent) {
        EXPECT_TRUE(first.ended);
        EXPECT_EQ(first.payload, kCallHeader + c.request.bytes);
      } else {
        EXPECT_FALSE(first.ended);
        if (c.usable) {
          EXPECT_EQ(first.fragments, 0u);
        }
      }
      PaddedRequest next{8, 0};
      EXPECT_EQ(stream.Call(target, (xdrproc_t)EncodePadded, &next, (xdrproc_t)NoResult, nullptr,
                            rpc::Deadline::After(5), &error),
                c.usable ? RPC_CANTRECV : RPC_CANTSEND);
      const Received second = ReadFragments(ends[1]);
      EXPECT_EQ(second.fragments, c.usable ? 1u : 0u);
    }
    close(ends[0]);
    close(ends[1]);
  }
}

}  // namespace
}  // namespace kq::fuzz
