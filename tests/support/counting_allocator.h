// An allocator that counts what decoders (through a runtime context) and the
// structure copies and releases (through their allocation point) allocate,
// and can be told to fail one allocation: for the tests of decoders and
// copies.
#pragma once

#include <cstddef>
#include <functional>

namespace kq::test {

// While alive, a counting runtime context is the calling thread's current one
// (the previous current context comes back on destruction). One scope at a
// time per process.
class CountingAllocatorScope {
 public:
  CountingAllocatorScope();
  ~CountingAllocatorScope();
  CountingAllocatorScope(const CountingAllocatorScope &) = delete;
  CountingAllocatorScope &operator=(const CountingAllocatorScope &) = delete;

  size_t allocations() const;  // made since the scope began
  size_t largest() const;      // largest single request, in bytes
  size_t live() const;         // allocated in the scope and not yet released

  // True when the structure copies and releases allocate through the scope
  // too (builds with KQ_ALLOCATION_HOOK); otherwise only decoders do.
  static bool CountsStructureMemory();

  // The allocation with this index (0 = the next one) fails; no further
  // allocation fails.
  void FailAllocation(size_t index);
};

// Runs body once to count its allocations, then once more per allocation with
// exactly that one failing. Body checks that each failure is handled (a clean
// error, nothing leaked: the scope's live() is 0 after body released
// everything). Returns the number of allocations of the first run.
size_t ForEachAllocationFailure(const std::function<void(CountingAllocatorScope &)> &body);

}  // namespace kq::test
