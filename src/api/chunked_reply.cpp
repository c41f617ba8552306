/*
 * Holds the untyped state of a chunked-reply loop and a growing buffer for its bytes.
 * ExchangeChunks drives ChunkLoop in a fixed order: Start once, then for each exchange MaySend,
 * MergeChunkStatus and Next, and Finish once on any way out. The loop counts exchanges and runs of
 * idle chunks against limits derived from the chunk size. For the list queue it shares only the
 * session's stop mark with other threads, through std::atomic_ref. GatheredBytes owns a malloc'd
 * buffer: it adopts the first chunk's buffer and appends later chunks with realloc.
 */
#include "api/chunked_reply.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/message_numbers.h"
#include "session/connections/network_connections.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

namespace kq::api {

namespace {

// No reply is larger: sizes travel as signed 32-bit numbers.
constexpr uint64_t kLargestReply = 0x80000000u;
// A server fills its chunks; allowing each to be half full, and a few more,
// bounds the exchanges any honest reply needs.
constexpr uint64_t kExchangeSlack = 64;
// Up to 64 idle chunks in a row are allowed; the 65th ends the loop as endless.
constexpr uint32_t kMaxIdleChunks = 64;
constexpr int kListConnection = 2;
constexpr char kEndlessText[] = "chunked reply without end";

}  // namespace

ChunkLoop::ChunkLoop(FrameCore &frame, ChunkQueue queue) : frame_(frame), queue_(queue) {}

void ChunkLoop::Start(RPCControlStruct &request) {
  SessionContext &session = frame_.session();
  // A zero or negative session chunk size falls back to the default.
  chunkSize_ = session.responseChunkSize > 0 ? static_cast<uint32_t>(session.responseChunkSize)
                                             : static_cast<uint32_t>(kDefaultResponseChunkSize);
  request.chunkSize = chunkSize_;
  request.transferId = 0;
  request.lastChunk = 0;
  // For example, with a chunk size of 0x100000, 0x80000000 / 0x100000 = 2048, doubled to 4096,
  // plus 64 gives a limit of 4160 exchanges.
  exchangeLimit_ = 2 * (kLargestReply / chunkSize_) + kExchangeSlack;
  // Cleared before the first request, so a stop set for an earlier loop does not end this one.
  if (queue_ == ChunkQueue::kList)
    std::atomic_ref<bool>(session.chunkedTransferStopped).store(false);
}

bool ChunkLoop::MaySend() {
  if (queue_ == ChunkQueue::kList &&
      std::atomic_ref<bool>(frame_.session().chunkedTransferStopped).load())
    return false;
  // Counted before each send: exchange number exchangeLimit_ is still allowed, the one after it is
  // refused.
  if (++exchanges_ > exchangeLimit_) {
    KQAddStatus(frame_.status(), KQ_MESSAGE_ERROR, KQ_ERROR_RPC_CALL_FAILED, kEndlessText);
    return false;
  }
  return true;
}

void ChunkLoop::MergeChunkStatus(ChunkMarks &marks) {
  if (marks.status == nullptr) return;
  // Read before the merge, which takes the statuses out of the reply.
  marks.statusType = FirstStatusType(marks.status);
  KQMergeStatusLists(marks.status, frame_.status(), frame_.status());
}

ChunkLoop::Step ChunkLoop::Next(RPCControlStruct &request, const ChunkMarks &marks,
                                const ChunkTaken &taken) {
  // An error status ends the loop even when the chunk carries no last-chunk mark.
  if (marks.last || taken.end || marks.statusType >= KQ_MESSAGE_ERROR) return Step::kDone;
  // Any chunk that brings content restarts the idle run from zero.
  idleChunks_ = taken.progress ? 0 : idleChunks_ + 1;
  if (idleChunks_ > kMaxIdleChunks) {
    KQAddStatus(frame_.status(), KQ_MESSAGE_ERROR, KQ_ERROR_RPC_CALL_FAILED, kEndlessText);
    return Step::kEndless;
  }
  // The reply's transfer and session ids are echoed so the server continues the same transfer.
  request.transferId = marks.transferId;
  request.sessionId = marks.sessionId;
  return Step::kMore;
}

void ChunkLoop::Finish() {
  if (queue_ == ChunkQueue::kList) CloseQueueClient(frame_.control(), kListConnection);
}

GatheredBytes::~GatheredBytes() {
  std::free(bytes_);
}

bool GatheredBytes::Take(char *&bytes, uint32_t &length) {
  // Null or zero-length content counts as taken, and the reply's pointer is left as it is.
  if (bytes == nullptr || length == 0) return true;
  if (bytes_ == nullptr) {
    // The first chunk's buffer is adopted without copying; size_ counts the content bytes, not the
    // terminator.
    bytes_ = bytes;
    size_ = length;
  } else {
    // For example, 0x7FFFFFF0 bytes gathered plus a 0x10-byte chunk reaches 0x80000000 and is
    // refused; on either failure the chunk's bytes stay with the reply.
    if (size_ + length >= kLargestReply) return false;
    // One more byte keeps the gathered bytes terminated, as each chunk's are.
    char *grown = static_cast<char *>(std::realloc(bytes_, size_ + length + 1));
    if (grown == nullptr) return false;
    std::memcpy(grown + size_, bytes, length);
    bytes_ = grown;
    size_ += length;
    bytes_[size_] = '\0';
    // The chunk's own buffer is freed once copied; the reply's pointer and length are then cleared
    // so the reply no longer refers to it.
    std::free(bytes);
  }
  bytes = nullptr;
  length = 0;
  return true;
}

char *GatheredBytes::Release() {
  char *bytes = bytes_;
  bytes_ = nullptr;
  size_ = 0;
  return bytes;
}

}  // namespace kq::api
