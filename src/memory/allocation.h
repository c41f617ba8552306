// The one allocation point of structure memory (releases and copies): the C
// run-time heap, which KQMalloc and KQFree export to callers. Builds with
// KQ_ALLOCATION_HOOK (the Debug configuration, which tests use) route it
// through replaceable hooks so that tests can fail any chosen allocation;
// other builds call the C heap directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kq::memory {

#ifdef KQ_ALLOCATION_HOOK
inline constexpr bool kAllocationHooks = true;

struct AllocationHooks {
  void *(*allocate)(std::size_t size);
  void (*release)(void *pointer);
};

// Installs hooks for every thread; null restores the C heap. The hooks must
// stay valid until replaced, and memory they hand out must be C heap memory.
void SetAllocationHooks(const AllocationHooks *hooks);

void *Allocate(std::size_t size);
void Free(void *pointer);
#else
inline constexpr bool kAllocationHooks = false;

inline void *Allocate(std::size_t size) {
  return std::malloc(size);
}
inline void Free(void *pointer) {
  std::free(pointer);
}
#endif

// count zero-filled elements of size bytes; null when count * size does not
// fit or memory runs out. Never called with a zero size.
inline void *AllocateZeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void *memory = Allocate(count * size);
  if (memory != nullptr) std::memset(memory, 0, count * size);
  return memory;
}

}  // namespace kq::memory
