// How an attachment-inflation fuzz input is read, shared by the fuzz target
// and the regression tests: one attachment value of a received field/value
// list, inflated as the entry calls inflate what a server sent, under an
// inflation limit the input picks.
//
// Byte 0 holds flags: bit 0 has the content compressed first (so that the
// inflation behind the zlib header is reached), bits 1 and 2 pick the
// InflateLimit (64 bytes, 4 KiB, 1 MiB or the default). Bytes 1 to 4 are
// the announced original size and bytes 5 to 8 the compressed size
// (big-endian, signed, as they travel); the rest is the buffer's content.
//
// Checks: an inflated value is never larger than the limit, nor than an
// announced size above 0; without an announced size, the same bytes
// inflated into a file give the same content.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/entry/attachment_values.h"
#include "kq/release.h"
#include "platform/compression.h"
#include "support/scoped_environment.h"

namespace kq::fuzz {

inline constexpr size_t kAttachmentHeaderBytes = 9;
inline constexpr uint8_t kAttachmentCompressFirst = 0x01;

inline const char *InflateLimitOfFlags(uint8_t flags) {
  static const char *const kLimits[4] = {"64", "4096", "1048576", nullptr};
  return kLimits[(flags >> 1) & 3];
}

inline int32_t ReadSigned(const uint8_t *bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 24 |
                              static_cast<uint32_t>(bytes[1]) << 16 |
                              static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
}

struct AttachmentOutcome {
  int result = -1;           // of InflateAttachmentValues, -1 for a short input
  bool withinBounds = true;  // the checks above held
};

inline AttachmentOutcome AttachmentInflationInput(const uint8_t *data, size_t size) {
  AttachmentOutcome outcome;
  if (size < kAttachmentHeaderBytes) return outcome;
  test::ScopedEnvironment limit("KQINFLATE_LIMIT", InflateLimitOfFlags(data[0]));
  const size_t bound = platform::InflateBound(0);
  const int32_t announced = ReadSigned(data + 1);
  int32_t compressedSize = ReadSigned(data + 5);
  const uint8_t *content = data + kAttachmentHeaderBytes;
  size_t length = size - kAttachmentHeaderBytes;

  char *buffer = nullptr;
  if ((data[0] & kAttachmentCompressFirst) != 0) {
    size_t compressedLength = 0;
    if (platform::CompressBuffer(content, length, &buffer, &compressedLength) !=
        platform::CompressionResult::Ok)
      return outcome;
    length = compressedLength;
    if (compressedSize == 0) compressedSize = static_cast<int32_t>(length);
  } else {
    buffer = static_cast<char *>(std::malloc(length + 1));
    if (buffer == nullptr) return outcome;
    std::memcpy(buffer, content, length);
  }
  auto *attachment = static_cast<KQAttachStruct *>(std::calloc(1, sizeof(KQAttachStruct)));
  if (attachment == nullptr) {
    std::free(buffer);
    return outcome;
  }
  attachment->origSize = announced;
  attachment->compSize = compressedSize;
  attachment->loc.locType = KQ_LOC_BUFFER;
  attachment->loc.u.buf.length = static_cast<uint32_t>(length);
  attachment->loc.u.buf.buffer = buffer;
  KQFieldValueStruct item{};
  item.fieldId = 536870913;
  item.value.dataType = KQ_DATA_TYPE_ATTACH;
  item.value.u.attachVal = attachment;
  KQFieldValueList list{1, &item};
  KQStatusList status{0, nullptr};
  // What the file path is given: the compressed bytes as they arrived.
  const std::string arrived(buffer, length);
  outcome.result = entry::InflateAttachmentValues(&list, &status);
  FreeKQStatusList(&status, 0);
  if (outcome.result == 0 && compressedSize > 0 &&
      static_cast<uint32_t>(compressedSize) <= arrived.size()) {
    const size_t inflated = attachment->loc.u.buf.length;
    if (inflated > bound || (announced > 0 && inflated > static_cast<size_t>(announced)))
      outcome.withinBounds = false;
    // The same stream into a file: the same content, or a failure.
    char *written = nullptr;
    size_t writtenLength = 0;
    if (FILE *file = open_memstream(&written, &writtenLength)) {
      const bool ok = platform::InflateToFile(arrived.data(), static_cast<size_t>(compressedSize),
                                              file) == platform::CompressionResult::Ok;
      std::fclose(file);
      // Without an announced size both paths have the same bound.
      if (announced <= 0 && (!ok || writtenLength != inflated ||
                             std::memcmp(written, attachment->loc.u.buf.buffer, inflated) != 0))
        outcome.withinBounds = false;
      std::free(written);
    }
  }
  FreeKQFieldValueStruct(&item, 0);
  return outcome;
}

}  // namespace kq::fuzz
