#include "api/entry/download_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "kq/session.h"
#include "platform/compression.h"
#include "platform/message_numbers.h"
#include "platform/reply_budget.h"

namespace kq::entry {

namespace {

using platform::CompressionResult;

constexpr std::size_t kHeaderBytes = 8;
// The first block of gathered content; it then doubles, as far as the
// bytes of the chunk under way reach.
constexpr std::size_t kFirstBlock = 64 * 1024;
// The room of a file write or of bytes dropped after an error.
constexpr std::size_t kScratchBytes = 64 * 1024;
constexpr char kNoHeader[] = "download without its header";
constexpr char kTooLong[] = "download longer than announced";
constexpr char kTooShort[] = "download shorter than announced";

// Maps in at once the pages of [from, to) of a block about to be filled: a
// large download touches tens of thousands of fresh pages, and faulting
// them in one call costs far less than one fault per page. Only advice: a
// system without it faults them in as they are written.
void PrepareToFill(char *from, char *to) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

uint32_t WordAt(const unsigned char *bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

}  // namespace

DownloadSink::DownloadSink(KQLocStruct &locator, KQStatusList *status)
    : locator_(locator), status_(status) {}

DownloadSink::~DownloadSink() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(gathered_);
}

int DownloadSink::Fail(int number, const char *appended) {
  KQAddStatus(status_, KQ_MESSAGE_ERROR, number, appended);
  return KQ_MESSAGE_ERROR;
}

void DownloadSink::Refuse(int number, const char *appended) {
  if (refused_ != 0) return;
  refused_ = number;
  refusedText_ = appended;
}

int DownloadSink::OpenFile() {
  const char *path = locator_.u.filename != nullptr ? locator_.u.filename : "";
  file_ = std::fopen(path, "wb");
  return file_ != nullptr ? 0 : Fail(KQ_ERROR_FILE_OPEN_FAILED, path);
}

void DownloadSink::Begin(std::size_t count, bool arrived) {
  chunkLeft_ = chunkBytes_ = count;
  chunkArrived_ = arrived;
  if (refused_ != 0) return;
  if (!started_ && count < kHeaderBytes) {
    Refuse(KQ_ERROR_RPC_CALL_FAILED, kNoHeader);
  } else if (started_ && count > announced_ - received_) {
    Refuse(KQ_ERROR_RPC_CALL_FAILED, kTooLong);
  }
}

// The header is complete: what the content is and where it goes.
void DownloadSink::StartContent() {
  const uint32_t flag = WordAt(header_);
  announced_ = WordAt(header_ + 4);
  started_ = true;
  if (announced_ >= platform::kMaxCompressionBytes) return Refuse(KQ_ERROR_ATTACHMENT_TOO_LARGE);
  compressed_ = flag != 0;
  if (!compressed_ && locator_.locType == KQ_LOC_FILENAME) {
    const char *path = locator_.u.filename != nullptr ? locator_.u.filename : "";
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr) return Refuse(KQ_ERROR_FILE_OPEN_FAILED, path);
  }
  if (chunkLeft_ > announced_) Refuse(KQ_ERROR_RPC_CALL_FAILED, kTooLong);
}

char *DownloadSink::Scratch(std::size_t wanted, std::size_t *room) {
  if (!scratch_) scratch_.reset(new (std::nothrow) char[kScratchBytes]);
  if (!scratch_) {
    // Without room even to drop bytes, the decode fails (room 0).
    Refuse(KQ_ERROR_OUT_OF_MEMORY);
    *room = 0;
    return nullptr;
  }
  *room = std::min(wanted, kScratchBytes);
  return scratch_.get();
}

// Room for at least one more byte of content: doubling, never beyond what
// has arrived and one chunk more. While the chunk under way still comes from
// the connection, that is up to its end (whose length Begin checked against
// the announced size); once all its bytes are in memory (a deciphered
// reply), the room of a next chunk of its length too, as far as the
// announced length reaches. A NUL byte follows the content.
bool DownloadSink::Grow() {
  const std::size_t chunkEnd = received_ + chunkLeft_;
  // (A chunk that reaches past the announced length is refused in Begin, so
  // chunkEnd never passes it.)
  const std::size_t limit =
      chunkArrived_ ? std::min<std::size_t>(chunkEnd + chunkBytes_, announced_) : chunkEnd;
  const std::size_t doubled = std::max(capacity_ * 2, kFirstBlock);
  const std::size_t capacity = std::max(std::min(doubled, limit), received_ + 1);
  if (!rpc::ChargeDecodeAllocation(capacity - capacity_)) return false;
  char *grown = static_cast<char *>(std::realloc(gathered_, capacity + 1));
  if (grown == nullptr) return false;
  PrepareToFill(grown + capacity_, grown + capacity);
  gathered_ = grown;
  capacity_ = capacity;
  return true;
}

char *DownloadSink::Room(std::size_t wanted, std::size_t *room) {
  if (refused_ == 0 && !started_) {
    *room = std::min(wanted, kHeaderBytes - headerBytes_);
    return reinterpret_cast<char *>(header_) + headerBytes_;
  }
  if (refused_ != 0 || file_ != nullptr) return Scratch(wanted, room);
  if (received_ == capacity_ && !Grow()) {
    Refuse(KQ_ERROR_OUT_OF_MEMORY);
    return Scratch(wanted, room);
  }
  *room = std::min(wanted, capacity_ - received_);
  return gathered_ + received_;
}

void DownloadSink::Filled(std::size_t bytes) {
  chunkLeft_ -= std::min(bytes, chunkLeft_);
  if (refused_ != 0) return;
  if (!started_) {
    headerBytes_ += bytes;
    if (headerBytes_ == kHeaderBytes) StartContent();
    return;
  }
  if (file_ != nullptr && std::fwrite(scratch_.get(), 1, bytes, file_) != bytes)
    return Refuse(KQ_ERROR_FILE_WRITE_FAILED, KQGetSystemErrorText(""));
  received_ += bytes;
}

int DownloadSink::Gathered() {
  if (refused_ == 0) return 0;
  return Fail(refused_, refusedText_.c_str());
}

int DownloadSink::Take(const char *bytes, std::size_t length) {
  Begin(length, true);
  for (std::size_t taken = 0; taken < length;) {
    std::size_t room = 0;
    char *place = Room(length - taken, &room);
    if (place == nullptr) break;
    std::memcpy(place, bytes + taken, room);
    Filled(room);
    taken += room;
  }
  return Gathered();
}

bool DownloadSink::complete() const {
  return started_ && received_ == announced_;
}

int DownloadSink::Finish(int result, bool last) {
  if (result < KQ_MESSAGE_ERROR && !complete()) result = Fail(KQ_ERROR_RPC_CALL_FAILED, kTooShort);
  char *content = nullptr;
  std::size_t length = 0;
  if (result < KQ_MESSAGE_ERROR && compressed_) {
    if (locator_.locType == KQ_LOC_FILENAME) {
      result = OpenFile();
      if (result == 0 &&
          platform::InflateToFile(gathered_, received_, file_) != CompressionResult::Ok)
        result = Fail(KQ_ERROR_INFLATION_FAILED);
    } else if (platform::InflateBuffer(gathered_, received_, 0, &content, &length) !=
               CompressionResult::Ok) {
      result = Fail(KQ_ERROR_INFLATION_FAILED);
    }
  } else if (locator_.locType == KQ_LOC_BUFFER && gathered_ != nullptr) {
    // The caller gets a block of the content's size, terminated.
    gathered_[received_] = '\0';
    char *fitted = static_cast<char *>(std::realloc(gathered_, received_ + 1));
    content = fitted != nullptr ? fitted : gathered_;
    length = received_;
    gathered_ = nullptr;
  }
  if (file_ != nullptr && std::fclose(file_) != 0 && result < KQ_MESSAGE_ERROR)
    result = Fail(KQ_ERROR_FILE_WRITE_FAILED, KQGetSystemErrorText(""));
  file_ = nullptr;
  if (locator_.locType == KQ_LOC_BUFFER) {
    const bool handed = last && result < KQ_MESSAGE_ERROR;
    if (!handed) std::free(content);
    locator_.u.buf.buffer = handed ? content : nullptr;
    locator_.u.buf.length = handed ? static_cast<uint32_t>(length) : 0;
  }
  return result;
}

}  // namespace kq::entry
