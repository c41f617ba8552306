// Helpers of the structure memory tests: structures built by hand on the C
// heap, samples of a wire layout (fully populated instances from the layout
// registry) and their encodings, which tell whether two structures hold the
// same contents.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqapi.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/fake_wire_session.h"
#include "wire/layout_registry.h"

namespace kq::test::memory {

inline char *Text(const char *text) {
  char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

template <class T>
T *Zeroed(size_t count = 1) {
  return static_cast<T *>(std::calloc(count, sizeof(T)));
}

inline const wire::LayoutInfo &Layout(const char *name) {
  const wire::LayoutInfo *layout = wire::FindLayout(name);
  if (layout == nullptr) ADD_FAILURE() << "no layout " << name;
  static const wire::LayoutInfo none{"none", nullptr, 0, nullptr};
  return layout != nullptr ? *layout : none;
}

// A zero-filled object of a layout's size on the current allocation context
// (the counting one inside a CountingAllocatorScope).
inline void *NewObject(const wire::LayoutInfo &layout) {
  return rpc::AllocateZeroed(layout.size);
}

inline void *NewSample(const wire::LayoutInfo &layout, uint32_t seed) {
  void *object = NewObject(layout);
  if (object != nullptr) layout.sample(object, seed);
  return object;
}

// The encoding of an object; empty with a failure when it cannot be encoded.
inline std::vector<uint8_t> Encoding(const wire::LayoutInfo &layout, void *object) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(Encode(layout.filter, object, bytes)) << layout.name;
  return bytes;
}

inline bool AllZero(const void *object, size_t size) {
  const auto *bytes = static_cast<const unsigned char *>(object);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Enough seeds to reach every arm of the widest union (the value union).
constexpr uint32_t kSeeds = 24;

}  // namespace kq::test::memory
