/*
 * Gathers an export's payload from its chunks into one heap buffer. The first Take reads the
 * eight-byte header, refuses an announced length at or above platform::kMaxCompressionBytes and
 * reserves a first buffer; each Take then appends a chunk after checking it fits in what remains
 * of that length. Finish compares the bytes held with the announced length, and Release hands out
 * the buffer with a NUL after the payload and leaves the object empty.
 */
#include "api/definition/export_payload.h"

#include <algorithm>
#include <cstring>

#include "memory/allocation.h"
#include "platform/compression.h"
#include "session/status/message_numbers.h"

namespace kq::api::definition {

namespace {

// The first buffer, before the chunks show how much really comes.
constexpr std::size_t kFirstCapacity = 64 * 1024;

uint32_t BigEndianWord(const char *bytes) {
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

ExportPayload::~ExportPayload() {
  memory::Free(bytes_);
}

bool ExportPayload::Reserve(std::size_t needed) {
  if (needed <= capacity_ && bytes_ != nullptr) return true;
  // Growth doubles but is capped by the announced length: with 200000 announced, Reserve(0) gives
  // 65536 bytes, and a need of 70000 then gives 131072.
  const std::size_t capacity =
      std::min(announced_, std::max({needed, 2 * capacity_, std::min(kFirstCapacity, announced_)}));
  // One byte more for the NUL after the payload.
  auto *grown = static_cast<char *>(memory::Allocate(capacity + 1));
  if (grown == nullptr) return false;
  if (size_ != 0) std::memcpy(grown, bytes_, size_);
  memory::Free(bytes_);
  bytes_ = grown;
  capacity_ = capacity;
  return true;
}

int ExportPayload::Take(const char *bytes, std::size_t length) {
  if (!begun_) {
    if (length < kExportHeaderBytes) return KQ_ERROR_MALFORMED_TEXT;
    compressed_ = BigEndianWord(bytes) != 0;
    announced_ = BigEndianWord(bytes + 4);
    if (announced_ >= platform::kMaxCompressionBytes) return KQ_ERROR_MALFORMED_TEXT;
    begun_ = true;
    bytes += kExportHeaderBytes;
    length -= kExportHeaderBytes;
    if (!Reserve(0)) return KQ_ERROR_OUT_OF_MEMORY;
  }
  if (length > announced_ - size_) return KQ_ERROR_MALFORMED_TEXT;
  if (length == 0) return 0;
  if (!Reserve(size_ + length)) return KQ_ERROR_OUT_OF_MEMORY;
  std::memcpy(bytes_ + size_, bytes, length);
  size_ += length;
  return 0;
}

int ExportPayload::Finish() const {
  return begun_ && size_ == announced_ ? 0 : KQ_ERROR_MALFORMED_TEXT;
}

char *ExportPayload::Release() {
  if (bytes_ != nullptr) bytes_[size_] = '\0';
  char *bytes = bytes_;
  bytes_ = nullptr;
  size_ = capacity_ = 0;
  return bytes;
}

}  // namespace kq::api::definition
