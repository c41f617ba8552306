/*
 * Looks up a layout by name in kLayouts, and builds seeded sample texts: an allocated "s<seed>"
 * and a "t<seed>" written into a fixed array.
 */
#include "wire/layout_registry.h"

#include "platform/rpc_runtime.h"

#include <cstdio>
#include <cstring>

namespace kq::wire {

const LayoutInfo *FindLayout(std::string_view name) {
  for (size_t i = 0; i < kLayoutCount; ++i) {
    if (name == kLayouts[i].name) {
      return &kLayouts[i];
    }
  }
  return nullptr;
}

char *SampleText(uint32_t seed) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "s%u", seed);
  // The zeroed allocation supplies the terminator, so only length bytes are copied. For example,
  // seed 7 gives "s7" in three bytes.
  char *copy = static_cast<char *>(rpc::AllocateZeroed(static_cast<size_t>(length) + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text, static_cast<size_t>(length));
  }
  return copy;
}

void SampleFixedText(char *array, size_t size, uint32_t seed) {
  // Clearing first keeps the array terminated when strncpy cuts the text at size - 1. A size of 1
  // holds the empty text.
  std::memset(array, 0, size);
  if (size > 1) {
    char text[32];
    std::snprintf(text, sizeof text, "t%u", seed);
    std::strncpy(array, text, size - 1);
  }
}

}  // namespace kq::wire
