// The picture data of several images gathered from chunks and cut by the
// server's size list: see image_inputs.h for the input.
#include <cstddef>
#include <cstdint>

#include "image_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kq::fuzz::ImageDataInput(data, size);
  return 0;
}
