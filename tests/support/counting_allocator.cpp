/*
 * Counts allocations, and can make one of them fail, when they go through an RPC runtime context
 * and, in builds with KQ_ALLOCATION_HOOK, through the library's allocation hooks. The constructor
 * resets the file-level counters and live set, makes a counting context current and installs the
 * hooks. The destructor removes the hooks, destroys the context and restores the previous one.
 * Each allocation takes an index from an atomic counter, and the one equal to failing_index
 * returns null. Because all of this state is shared at file level, scopes cannot overlap.
 */
#include "support/counting_allocator.h"

#include "memory/allocation.h"
#include "platform/rpc_runtime.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace kq::test {

namespace {

// The counter never reaches SIZE_MAX in practice, so this value means that no allocation fails.
constexpr size_t kNoFailure = SIZE_MAX;

std::atomic<size_t> allocation_count{0};
std::atomic<size_t> largest_request{0};
std::atomic<size_t> failing_index{kNoFailure};
// What the scope allocated and has not seen released; memory from before the
// scope may be released inside it without counting.
std::mutex live_mutex;
std::unordered_set<void *> live_blocks;
rpc::RuntimeContext *previous_context = nullptr;
rpc::RuntimeContext *counting_context = nullptr;

void *CountingAllocate(size_t size) {
  const size_t index = allocation_count.fetch_add(1);
  size_t seen = largest_request.load();
  // compare_exchange_weak reloads seen on failure, so the loop ends once size is stored or a
  // larger value is already there.
  while (size > seen && !largest_request.compare_exchange_weak(seen, size)) {
  }
  // The index is used up even when the allocation fails. A zero-size request returns null but
  // still counts.
  if (index == failing_index.load() || size == 0) return nullptr;
  void *memory = std::malloc(size);
  if (memory != nullptr) {
    std::lock_guard<std::mutex> lock(live_mutex);
    live_blocks.insert(memory);
  }
  return memory;
}

// Adapts the runtime's 32-bit size parameter to the common allocator.
void *CountingAllocate32(uint32_t size) {
  return CountingAllocate(size);
}

void CountingRelease(void *pointer) {
  if (pointer == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(live_mutex);
    // Erasing a pointer that is not in the set does nothing, so blocks from before the scope are
    // freed without changing live().
    live_blocks.erase(pointer);
  }
  std::free(pointer);
}

#ifdef KQ_ALLOCATION_HOOK
const memory::AllocationHooks counting_hooks{CountingAllocate, CountingRelease};
#endif

}  // namespace

CountingAllocatorScope::CountingAllocatorScope() {
  allocation_count = 0;
  largest_request = 0;
  failing_index = kNoFailure;
  {
    std::lock_guard<std::mutex> lock(live_mutex);
    live_blocks.clear();
  }
  previous_context = rpc::CurrentRuntimeContext();
  counting_context = rpc::CreateRuntimeContext(nullptr, CountingAllocate32, CountingRelease);
  rpc::MakeRuntimeContextCurrent(counting_context);
#ifdef KQ_ALLOCATION_HOOK
  memory::SetAllocationHooks(&counting_hooks);
#endif
}

CountingAllocatorScope::~CountingAllocatorScope() {
#ifdef KQ_ALLOCATION_HOOK
  memory::SetAllocationHooks(nullptr);
#endif
  // The context is destroyed before the previous one is restored, the reverse of the order in the
  // constructor.
  rpc::DestroyRuntimeContext(counting_context);
  counting_context = nullptr;
  rpc::MakeRuntimeContextCurrent(previous_context);
}

size_t CountingAllocatorScope::allocations() const {
  return allocation_count.load();
}
size_t CountingAllocatorScope::largest() const {
  return largest_request.load();
}
size_t CountingAllocatorScope::live() const {
  std::lock_guard<std::mutex> lock(live_mutex);
  return live_blocks.size();
}

void CountingAllocatorScope::FailAllocation(size_t index) {
  // The index is relative to the count so far. After 3 allocations, FailAllocation(0) fails the
  // next one, whose index is 3.
  failing_index = allocation_count.load() + index;
}

bool CountingAllocatorScope::CountsStructureMemory() {
  return memory::kAllocationHooks;
}

size_t ForEachAllocationFailure(const std::function<void(CountingAllocatorScope &)> &body) {
  size_t total = 0;
  {
    CountingAllocatorScope scope;
    body(scope);
    total = scope.allocations();
  }
  // Each run gets a fresh scope, so its counter starts at 0 again and run i fails its i-th
  // allocation. If the first run allocated nothing, body runs only once.
  for (size_t i = 0; i < total; ++i) {
    CountingAllocatorScope scope;
    scope.FailAllocation(i);
    body(scope);
  }
  return total;
}

}  // namespace kq::test
