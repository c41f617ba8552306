// How an image-data fuzz input is read, shared by the fuzz target and the
// regression tests: the first byte is the number of images (modulo 16), then
// each image's size as two bytes (little end first), then one byte that
// picks where the stream is cut into two chunks, then the stream. The
// chunks are gathered as a reply's chunks are and cut into the images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/chunked_reply.h"
#include "api/server_files/image_slices.h"
#include "kq/release.h"

namespace kq::fuzz {

inline int ImageDataInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 16;
  if (size < 2 + 2 * count) return 0;
  std::vector<uint32_t> sizes(count);
  for (std::size_t i = 0; i < count; ++i)
    sizes[i] = static_cast<uint32_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  const uint8_t *stream = data + 2 + 2 * count;
  const std::size_t length = size - 2 - 2 * count;
  const std::size_t cut = length * data[1 + 2 * count] / 256;
  api::GatheredBytes gathered;
  for (const auto &[from, bytes] : {std::pair{std::size_t{0}, cut}, std::pair{cut, length - cut}}) {
    // A chunk arrives in a buffer of its own, which the gathering takes.
    char *chunk = static_cast<char *>(std::malloc(bytes != 0 ? bytes : 1));
    if (chunk == nullptr) return 0;
    if (bytes != 0) std::memcpy(chunk, stream + from, bytes);
    uint32_t chunkLength = static_cast<uint32_t>(bytes);
    const bool taken = gathered.Take(chunk, chunkLength);
    std::free(chunk);
    if (!taken) return 0;
  }
  KQUnsignedIntList list{static_cast<uint32_t>(count), sizes.data()};
  KQImageDataList images{};
  const int result = api::SliceImageData(gathered.data(), gathered.size(), list, &images);
  FreeKQImageDataList(&images, 0);
  return result;
}

}  // namespace kq::fuzz
