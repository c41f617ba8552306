// Every wire layout the schema declares, with what generic tests need to
// exercise its filter: the in-memory size and a builder of sample values.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kq::wire {

struct LayoutInfo {
  const char *name;
  xdrproc_t filter;
  size_t size;
  // Fills a zero-filled object of `size` bytes with a sample value that
  // the filter can encode; different seeds choose different union arms.
  // Everything it allocates comes from the C heap and is released by the
  // filter's free operation.
  void (*sample)(void *object, uint32_t seed);
};

extern const LayoutInfo kLayouts[];
extern const size_t kLayoutCount;

// The layout of a name, or null.
const LayoutInfo *FindLayout(std::string_view name);

}  // namespace kq::wire

namespace kq::wire {

// Helpers of the generated sample builders: a short text that depends on the
// seed, allocated on the C heap, and the same text written into a fixed
// array of `size` bytes (zero-filled after it).
char *SampleText(uint32_t seed);
void SampleFixedText(char *array, size_t size, uint32_t seed);

}  // namespace kq::wire
