/*
 * Splits the picture bytes gathered from every chunk into one buffer per image, using the reply's
 * size list. The sizes must add up exactly to the byte count, or the data is reported malformed
 * and nothing is built.
 */
#include "api/server_files/image_slices.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kq/release.h"
#include "platform/message_numbers.h"

namespace kq::api {

int SliceImageData(const char *bytes, std::size_t size, const KQUnsignedIntList &sizes,
                   KQImageDataList *out) {
  *out = KQImageDataList{};
  const uint32_t count = sizes.items != nullptr ? sizes.numItems : 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += sizes.items[i];
  // Summing in 64 bits keeps many 32-bit sizes from wrapping; sizes 3 and 5 pass with 8 bytes and
  // fail with 7.
  if (total != size || (size != 0 && bytes == nullptr)) return KQ_ERROR_MALFORMED_TEXT;
  if (count == 0) return 0;
  auto *images = static_cast<KQImageDataStruct *>(std::calloc(count, sizeof(KQImageDataStruct)));
  if (images == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  *out = KQImageDataList{count, images};
  std::size_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = sizes.items[i];
    // A zero-sized image keeps the empty entry calloc gave it.
    if (length == 0) continue;
    char *copy = static_cast<char *>(std::malloc(length));
    if (copy == nullptr) {
      FreeKQImageDataList(out, 0);
      return KQ_ERROR_OUT_OF_MEMORY;
    }
    std::memcpy(copy, bytes + offset, length);
    images[i] = KQImageDataStruct{length, copy};
    offset += length;
  }
  return 0;
}

}  // namespace kq::api
