#include "api/entry/download_sink.h"

#include <cstdlib>
#include <cstring>

#include "kq/session.h"
#include "platform/byte_cursor.h"
#include "platform/compression.h"
#include "platform/message_numbers.h"

namespace kq::entry {

namespace {

using platform::CompressionResult;

constexpr std::size_t kHeaderBytes = 8;
constexpr char kNoHeader[] = "download without its header";
constexpr char kTooLong[] = "download longer than announced";
constexpr char kTooShort[] = "download shorter than announced";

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

int DownloadSink::OpenFile() {
  const char *path = locator_.u.filename != nullptr ? locator_.u.filename : "";
  file_ = std::fopen(path, "wb");
  return file_ != nullptr ? 0 : Fail(KQ_ERROR_FILE_OPEN_FAILED, path);
}

int DownloadSink::Append(const char *bytes, std::size_t length) {
  // Grows to the exact new total: as large as what arrived, never more.
  char *grown = static_cast<char *>(std::realloc(gathered_, received_ + length + 1));
  if (grown == nullptr) return Fail(KQ_ERROR_OUT_OF_MEMORY);
  gathered_ = grown;
  std::memcpy(gathered_ + received_, bytes, length);
  gathered_[received_ + length] = '\0';
  return 0;
}

int DownloadSink::Take(const char *bytes, std::size_t length) {
  platform::ByteCursor cursor(bytes, length);
  if (!started_) {
    uint32_t flag = 0;
    if (!cursor.ReadWord(&flag) || !cursor.ReadWord(&announced_))
      return Fail(KQ_ERROR_RPC_CALL_FAILED, kNoHeader);
    if (announced_ >= platform::kMaxCompressionBytes) return Fail(KQ_ERROR_ATTACHMENT_TOO_LARGE);
    compressed_ = flag != 0;
    started_ = true;
    if (!compressed_ && locator_.locType == KQ_LOC_FILENAME) {
      if (int failed = OpenFile()) return failed;
    }
  }
  const std::size_t content = cursor.remaining();
  if (content > announced_ - received_) return Fail(KQ_ERROR_RPC_CALL_FAILED, kTooLong);
  if (content == 0) return 0;
  if (file_ != nullptr) {
    if (std::fwrite(cursor.position(), 1, content, file_) != content)
      return Fail(KQ_ERROR_FILE_WRITE_FAILED, KQGetSystemErrorText(""));
  } else if (int failed = Append(cursor.position(), content)) {
    return failed;
  }
  received_ += content;
  return 0;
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
  } else if (locator_.locType == KQ_LOC_BUFFER) {
    content = gathered_;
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
