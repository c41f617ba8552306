/*
 * In hook builds, each allocation and release goes to the hooks installed last, read atomically on
 * every call; with none installed, both fall back to the C heap.
 */
#include "memory/allocation.h"

#ifdef KQ_ALLOCATION_HOOK

#include <atomic>

namespace kq::memory {

namespace {

// Null until hooks are installed; every thread reads the same pointer.
std::atomic<const AllocationHooks *> installed{nullptr};

}  // namespace

void SetAllocationHooks(const AllocationHooks *hooks) {
  installed.store(hooks);
}

void *Allocate(std::size_t size) {
  const AllocationHooks *hooks = installed.load();
  return hooks != nullptr ? hooks->allocate(size) : std::malloc(size);
}

void Free(void *pointer) {
  const AllocationHooks *hooks = installed.load();
  if (hooks != nullptr)
    hooks->release(pointer);
  else
    std::free(pointer);
}

}  // namespace kq::memory

#endif
