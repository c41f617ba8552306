/*
 * Fills the working copy of a field/value list with attachment content before a request goes out,
 * and inflates compressed attachments of a received list. LoadAttachmentValues pairs items, and
 * LoadAttachmentValue picks LoadFile or LoadBuffer by the caller's locator type. Both clear the
 * working locator first and end in SetBuffer, through StoreBytes or a whole-file compression.
 * Every buffer put into the working locator is newly allocated, so the caller's attachment is only
 * read. InflateAttachmentValues swaps compressed buffers in place.
 */
#include "api/entry/attachment_values.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kq/session.h"
#include "platform/compression.h"
#include "platform/message_numbers.h"

namespace kq::entry {

namespace {

using platform::CompressionResult;
using platform::kMaxCompressionBytes;

constexpr unsigned kError = KQ_MESSAGE_ERROR;

// unique_ptr calls the deleter only for a non-null pointer, so a failed fopen is never closed.
struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

int Fail(KQStatusList *status, int number, const char *appended = "") {
  return KQAddStatus(status, kError, number, appended);
}

// Frees nothing; callers release whatever the locator held before calling it.
void SetNoContent(KQAttachStruct &attachment) {
  attachment.origSize = 0;
  attachment.compSize = 0;
  attachment.loc.locType = KQ_LOC_NULL;
  attachment.loc.u.buf.length = 0;
  attachment.loc.u.buf.buffer = nullptr;
}

// Puts bytes of `original` content into the working locator: compressed
// when that works, else as they are.
void SetBuffer(KQAttachStruct &attachment, char *bytes, std::size_t stored, std::size_t original) {
  // compSize equals the stored length even for raw bytes: a 500-byte raw copy reads as compSize
  // 500 and origSize 500.
  attachment.loc.locType = KQ_LOC_BUFFER;
  attachment.loc.u.buf.buffer = bytes;
  attachment.loc.u.buf.length = static_cast<uint32_t>(stored);
  attachment.compSize = static_cast<int32_t>(stored);
  attachment.origSize = static_cast<int32_t>(original);
}

// Compresses `length` bytes; when compression fails, a raw copy goes.
int StoreBytes(KQAttachStruct &attachment, const char *bytes, std::size_t length,
               KQStatusList *status) {
  char *compressed = nullptr;
  std::size_t compressedLength = 0;
  if (platform::CompressBuffer(bytes, length, &compressed, &compressedLength) ==
      CompressionResult::Ok) {
    SetBuffer(attachment, compressed, compressedLength, length);
    return 0;
  }
  // Compression failed, so a raw copy is kept, because `bytes` belongs to the caller or is freed
  // by ReadAndStore.
  char *raw = static_cast<char *>(std::malloc(length));
  if (raw == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  std::memcpy(raw, bytes, length);
  SetBuffer(attachment, raw, length, length);
  return 0;
}

// Reads up to `wanted` bytes from the file's current position.
int ReadAndStore(KQAttachStruct &attachment, std::FILE *file, std::size_t wanted,
                 KQStatusList *status) {
  char *bytes = static_cast<char *>(std::malloc(wanted));
  if (bytes == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  // A short read keeps only the bytes that arrived, and their count becomes the original size.
  const std::size_t got = std::fread(bytes, 1, wanted, file);
  if (got == 0) {
    std::free(bytes);
    return Fail(status, KQ_ERROR_ATTACHMENT_UNREADABLE);
  }
  const int result = StoreBytes(attachment, bytes, got, status);
  std::free(bytes);
  return result;
}

// The caller's origSize, when above 0 and below the file's size, caps how many bytes are read.
int LoadFile(const KQAttachStruct &callers, KQAttachStruct &working, KQStatusList *status) {
  const char *path = callers.loc.u.filename;
  // The working copy owns its own name; the caller's stays as it is.
  std::free(working.loc.u.filename);
  SetNoContent(working);
  if (path == nullptr) return Fail(status, KQ_ERROR_FILE_OPEN_FAILED);
  OpenFile file(std::fopen(path, "rb"));
  if (!file) return Fail(status, KQ_ERROR_FILE_OPEN_FAILED, path);
  working.loc.locType = KQ_LOC_BUFFER;
  struct stat facts {};
  if (fstat(fileno(file.get()), &facts) != 0 || facts.st_size < 0)
    return Fail(status, KQ_ERROR_ATTACHMENT_UNREADABLE);
  // Sizes travel as signed 32-bit numbers.
  if (static_cast<uint64_t>(facts.st_size) >= kMaxCompressionBytes)
    return Fail(status, KQ_ERROR_ATTACHMENT_TOO_LARGE);
  const auto length = static_cast<std::size_t>(facts.st_size);
  working.origSize = static_cast<int32_t>(length);
  if (length == 0) {
    SetNoContent(working);
    return 0;
  }
  // Example: a 10,000-byte file with origSize 4,096 keeps only its first 4,096 bytes, and origSize
  // becomes 4,096; origSize 0 or 20,000 reads the whole file.
  const auto limit = static_cast<std::size_t>(callers.origSize);
  if (limit != 0 && limit < length) return ReadAndStore(working, file.get(), limit, status);
  char *compressed = nullptr;
  std::size_t compressedLength = 0;
  std::size_t read = 0;
  // read reports how many bytes the compression consumed; that count becomes the original size.
  if (platform::CompressFile(file.get(), length, &compressed, &compressedLength, &read) ==
          CompressionResult::Ok &&
      read != 0) {
    SetBuffer(working, compressed, compressedLength, read);
    return 0;
  }
  // Compression may have moved the stream's position, so the partial output is freed, the stream
  // rewound and the whole file read raw.
  std::free(compressed);
  std::rewind(file.get());
  return ReadAndStore(working, file.get(), length, status);
}

int LoadBuffer(const KQAttachStruct &callers, KQAttachStruct &working, KQStatusList *status) {
  const KQBufStruct &source = callers.loc.u.buf;
  // The deep copy of the caller's bytes gives way to the compressed ones.
  std::free(working.loc.u.buf.buffer);
  SetNoContent(working);
  // An absent or empty caller buffer leaves the working item with no content and no error.
  if (source.buffer == nullptr || source.length == 0) return 0;
  if (source.length >= kMaxCompressionBytes) return Fail(status, KQ_ERROR_ATTACHMENT_TOO_LARGE);
  return StoreBytes(working, source.buffer, source.length, status);
}

}  // namespace

int LoadAttachmentValue(const KQFieldValueStruct &callers, KQFieldValueStruct &working,
                        KQStatusList *status) {
  if (callers.value.dataType != KQ_DATA_TYPE_ATTACH ||
      working.value.dataType != KQ_DATA_TYPE_ATTACH)
    return 0;
  const KQAttachStruct *source = callers.value.u.attachVal;
  KQAttachStruct *target = working.value.u.attachVal;
  if (source == nullptr || target == nullptr) return 0;
  if (source->origSize < 0) return Fail(status, KQ_ERROR_ATTACHMENT_TOO_LARGE);
  switch (source->loc.locType) {
    case KQ_LOC_FILENAME:
      return LoadFile(*source, *target, status);
    case KQ_LOC_BUFFER:
      return LoadBuffer(*source, *target, status);
    // A null locator keeps the caller's two sizes as they are.
    case KQ_LOC_NULL:
      SetNoContent(*target);
      target->origSize = source->origSize;
      target->compSize = source->compSize;
      return 0;
    default:
      return Fail(status, KQ_ERROR_BAD_LOCATOR_TYPE);
  }
}

// The walk covers the shorter of the two lists, and items loaded before a failing one stay loaded.
int LoadAttachmentValues(const KQFieldValueList *callers, KQFieldValueList *working,
                         KQStatusList *status) {
  if (callers == nullptr || working == nullptr) return 0;
  const uint32_t count =
      callers->numItems < working->numItems ? callers->numItems : working->numItems;
  for (uint32_t i = 0; i < count; ++i) {
    if (int result = LoadAttachmentValue(callers->items[i], working->items[i], status))
      return result;
  }
  return 0;
}

int InflateAttachmentValues(KQFieldValueList *list, KQStatusList *status) {
  if (list == nullptr || list->items == nullptr) return 0;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    KQValueStruct &value = list->items[i].value;
    if (value.dataType != KQ_DATA_TYPE_ATTACH || value.u.attachVal == nullptr) continue;
    KQAttachStruct &attachment = *value.u.attachVal;
    // Only buffers with a positive compressed size are inflated; other attachments pass through
    // unchanged.
    if (attachment.loc.locType != KQ_LOC_BUFFER || attachment.compSize <= 0) continue;
    KQBufStruct &buffer = attachment.loc.u.buf;
    // The compressed size must name bytes the reply holds.
    char *content = nullptr;
    std::size_t length = 0;
    // A negative origSize is passed to InflateBuffer as 0.
    if (buffer.buffer == nullptr || static_cast<uint32_t>(attachment.compSize) > buffer.length ||
        platform::InflateBuffer(buffer.buffer, static_cast<std::size_t>(attachment.compSize),
                                static_cast<std::size_t>(std::max(attachment.origSize, 0)),
                                &content, &length) != CompressionResult::Ok) {
      KQAddStatus(status, kError, KQ_ERROR_INFLATION_FAILED, "");
      return KQ_MESSAGE_ERROR;
    }
    // The compressed buffer is released only after inflation succeeds, so a failed item stays as
    // received.
    std::free(buffer.buffer);
    buffer.buffer = content;
    buffer.length = static_cast<uint32_t>(length);
    attachment.origSize = static_cast<int32_t>(length);
  }
  return 0;
}

}  // namespace kq::entry
