// Large replies in chunks: the exchanges of a call whose reply a server cuts
// into pieces of the session's chunk size. Steps 10 to 13 of the call frame
// run as a loop: the first request carries the chunk size and transfer id 0;
// each reply's transfer id and session id go into the next request; each
// reply's statuses are merged into the caller's list; a reply with the
// last-chunk mark ends the loop, and so does a reply whose statuses hold an
// error, marked or not: asking again would only bring the same refusal, once
// more in the caller's list for every request. What a chunk holds is the
// call's: it takes the content out of each reply (the stub's reply record is
// reused by the next exchange) and gathers it.
//
// The loops of the list queue also end when the session's stop mark is set
// (KQCloseNetworkConnections from another thread, which also drops the
// connection so that a request under way fails at once), and close the
// list-queue client when they end, so that the next list call connects anew.
//
// A server cannot keep a loop going for ever: a loop ends with error 91
// ("chunked reply without end" appended) after more exchanges than a reply
// of 2 GiB needs at the chunk size, or after a run of chunks that bring
// nothing.
//
// Thread rules: the loop runs on the caller's thread, each exchange under the
// session's call lock; only the stop mark is shared with other threads.
#ifndef KQ_API_CHUNKED_REPLY_H
#define KQ_API_CHUNKED_REPLY_H

#include <cstdint>

#include "api/call_frame.h"
#include "kq/session.h"
#include "wire/wire_records.h"

namespace kq::api {

// The chunk members of one reply, as the loop reads them.
struct ChunkMarks {
  int32_t transferId = 0;
  int32_t sessionId = 0;
  bool last = true;
  KQStatusList *status = nullptr;  // the chunk's statuses, or null
  int statusType = 0;              // the type of the chunk's first status
};

// What the call made of one chunk.
struct ChunkTaken {
  // 2 or more ends the loop with this result (the call added its status).
  int result = 0;
  // The chunk brought content (entries, bytes).
  bool progress = false;
  // Ends the exchanges as a last chunk would.
  bool end = false;
};

enum class ChunkQueue : uint8_t {
  kList,   // honours the stop mark; closes the list-queue client at the end
  kOther,  // neither
};

// The untyped steps of the loop, compiled once.
class ChunkLoop {
 public:
  ChunkLoop(FrameCore &frame, ChunkQueue queue);
  ChunkLoop(const ChunkLoop &) = delete;
  ChunkLoop &operator=(const ChunkLoop &) = delete;

  // Before the first request: the session's chunk size, transfer id 0, the
  // stop mark cleared.
  void Start(RPCControlStruct &request);
  // Before each request: false (the loop ends with 2) when the stop mark is
  // set or the loop has run too long (then with 91 added).
  bool MaySend();
  // After a reply: merges the chunk's statuses into the caller's list (they
  // are taken out of the reply) and sets marks.statusType.
  void MergeChunkStatus(ChunkMarks &marks);
  enum class Step : uint8_t { kMore, kDone, kEndless };
  // After the call took the chunk: kDone after the last chunk or a chunk
  // whose statuses hold an error; kEndless (91 added) when the server has
  // sent too many chunks that bring nothing; else kMore, the reply's marks
  // gone into the next request.
  Step Next(RPCControlStruct &request, const ChunkMarks &marks, const ChunkTaken &taken);
  // When the loop ends, whatever the way: the list-queue client is closed.
  void Finish();

 private:
  FrameCore &frame_;
  ChunkQueue queue_;
  uint32_t chunkSize_ = 0;
  uint64_t exchanges_ = 0;
  uint64_t exchangeLimit_ = 0;
  uint32_t idleChunks_ = 0;
};

// The marks of a reply that has a control record and a status list.
template <class Reply>
ChunkMarks MarksOf(Reply &reply) {
  ChunkMarks marks;
  marks.transferId = reply.control.transferId;
  marks.sessionId = reply.control.sessionId;
  marks.last = reply.control.lastChunk != 0;
  marks.status = &reply.status;
  return marks;
}

// Runs the exchanges of a chunked reply for a call whose request the frame
// has built. `take(reply, marks)` takes each chunk's content and returns a
// ChunkTaken; `marksOf(reply)` reads the chunk members (MarksOf by default).
// Returns 0 after the last chunk (the call then hands over what it gathered
// and merges the last status with call.MergeStatus()), else 2 or the
// taker's result; what was gathered is the call's to release then.
template <class Call, class Take, class MarksOfReply>
int ExchangeChunks(Frame<Call> &call, ChunkQueue queue, Take &&take, MarksOfReply &&marksOf) {
  using Reply = typename Frame<Call>::Reply;
  ChunkLoop loop(call, queue);
  RPCControlStruct &request = *Call::RequestControl(call.request());
  loop.Start(request);
  int result = 0;
  for (;;) {
    if (!loop.MaySend()) {
      result = KQ_MESSAGE_ERROR;
      break;
    }
    Reply *reply = call.Send();
    if (reply == nullptr) {
      result = KQ_MESSAGE_ERROR;
      break;
    }
    ChunkMarks marks = marksOf(*reply);
    loop.MergeChunkStatus(marks);
    const ChunkTaken taken = take(*reply, marks);
    if (taken.result >= KQ_MESSAGE_ERROR) {
      result = taken.result;
      break;
    }
    const ChunkLoop::Step step = loop.Next(request, marks, taken);
    if (step == ChunkLoop::Step::kMore) continue;
    if (step == ChunkLoop::Step::kEndless) result = KQ_MESSAGE_ERROR;
    break;
  }
  loop.Finish();
  return result;
}

template <class Call, class Take>
int ExchangeChunks(Frame<Call> &call, ChunkQueue queue, Take &&take) {
  return ExchangeChunks(call, queue, static_cast<Take &&>(take),
                        [](typename Frame<Call>::Reply &reply) { return MarksOf(reply); });
}

// Bytes gathered from the chunks of a reply, on the C heap: the first
// chunk's buffer is taken over, each later chunk's bytes are appended (the
// buffer grows to the exact new total). Refuses to grow to 2 GiB or more.
class GatheredBytes {
 public:
  GatheredBytes() = default;
  ~GatheredBytes();
  GatheredBytes(const GatheredBytes &) = delete;
  GatheredBytes &operator=(const GatheredBytes &) = delete;

  // Takes the chunk's bytes (the reply's pointer is cleared). False when
  // memory runs out or the total would reach 2 GiB.
  bool Take(char *&bytes, uint32_t &length);
  const char *data() const { return bytes_; }
  std::size_t size() const { return size_; }
  // Hands the buffer over; the caller frees it.
  char *Release();

 private:
  char *bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kq::api

#endif
