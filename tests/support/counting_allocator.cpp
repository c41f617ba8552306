#include "support/counting_allocator.h"

#include "platform/rpc_runtime.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace kq::test {

namespace {

constexpr size_t kNoFailure = SIZE_MAX;

std::atomic<size_t> allocation_count{0};
std::atomic<size_t> largest_request{0};
std::atomic<size_t> live_count{0};
std::atomic<size_t> failing_index{kNoFailure};
rpc::RuntimeContext *previous_context = nullptr;
rpc::RuntimeContext *counting_context = nullptr;

void *CountingAllocate(uint32_t size) {
  const size_t index = allocation_count.fetch_add(1);
  size_t seen = largest_request.load();
  while (size > seen && !largest_request.compare_exchange_weak(seen, size)) {
  }
  if (index == failing_index.load() || size == 0) return nullptr;
  void *memory = std::malloc(size);
  if (memory != nullptr) live_count.fetch_add(1);
  return memory;
}

void CountingRelease(void *pointer) {
  if (pointer == nullptr) return;
  live_count.fetch_sub(1);
  std::free(pointer);
}

}  // namespace

CountingAllocatorScope::CountingAllocatorScope() {
  allocation_count = 0;
  largest_request = 0;
  live_count = 0;
  failing_index = kNoFailure;
  previous_context = rpc::CurrentRuntimeContext();
  counting_context = rpc::CreateRuntimeContext(nullptr, CountingAllocate, CountingRelease);
  rpc::MakeRuntimeContextCurrent(counting_context);
}

CountingAllocatorScope::~CountingAllocatorScope() {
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
  return live_count.load();
}

void CountingAllocatorScope::FailAllocation(size_t index) {
  failing_index = allocation_count.load() + index;
}

size_t ForEachAllocationFailure(const std::function<void(CountingAllocatorScope &)> &body) {
  size_t total = 0;
  {
    CountingAllocatorScope scope;
    body(scope);
    total = scope.allocations();
  }
  for (size_t i = 0; i < total; ++i) {
    CountingAllocatorScope scope;
    scope.FailAllocation(i);
    body(scope);
  }
  return total;
}

}  // namespace kq::test
