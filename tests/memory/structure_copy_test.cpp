// Deep copies, run through every copy the library has: a copy encodes to
// the bytes of its source and outlives it; every allocation a copy makes
// may fail, and each failure is reported, leaves the destination empty, the
// source unchanged and nothing allocated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memory/memory_registry.h"
#include "memory/structure_memory.h"
#include "memory_fixture.h"
#include "support/counting_allocator.h"

namespace {

using namespace kq::test::memory;
using kq::test::CountingAllocatorScope;
using CopyFunction = std::function<int(void *, const void *)>;

struct NamedCopy {
  std::string name;
  const kq::wire::LayoutInfo *layout;
  CopyFunction copy;
  std::function<void(void *)> release;  // of what the copy holds, not the object
};

// Every exported and named copy, and the copy of every type in the three
// modes of copying.
std::vector<NamedCopy> AllCopies() {
  std::vector<NamedCopy> copies;
  auto releaseOf = [](const char *layout) -> std::function<void(void *)> {
    for (size_t i = 0; i < kq::memory::kOwningTypeCount; ++i)
      if (std::string(kq::memory::kOwningTypes[i].layout) == layout) {
        auto release = kq::memory::kOwningTypes[i].release;
        return [release](void *object) { release(object, false); };
      }
    return [](void *) {};  // owns nothing
  };
  for (size_t i = 0; i < kq::memory::kCopyFunctionCount; ++i) {
    const auto &entry = kq::memory::kCopyFunctions[i];
    copies.push_back({entry.name, &Layout(entry.layout), entry.copy, releaseOf(entry.layout)});
  }
  const struct {
    const char *name;
    const kq::memory::CopyMode *mode;
  } modes[] = {{"exported", &kq::memory::kExportedCopy},
               {"exact", &kq::memory::kExactCopy},
               {"adapter", &kq::memory::kAdapterCopy}};
  for (size_t i = 0; i < kq::memory::kOwningTypeCount; ++i) {
    const auto &type = kq::memory::kOwningTypes[i];
    if (type.copy == nullptr) continue;
    for (const auto &mode : modes) {
      auto copy = type.copy;
      const kq::memory::CopyMode *how = mode.mode;
      copies.push_back({std::string(type.layout) + " " + mode.name, &Layout(type.layout),
                        [copy, how](void *d, const void *s) { return copy(d, s, *how); },
                        releaseOf(type.layout)});
    }
  }
  return copies;
}

TEST(StructureCopy, EveryCopyEncodesAsItsSourceAndOutlivesIt) {
  kq::test::FakeWireSession session(65, 65);
  for (const NamedCopy &copy : AllCopies()) {
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      void *source = NewSample(*copy.layout, seed);
      const std::vector<uint8_t> expected = Encoding(*copy.layout, source);
      void *destination = NewObject(*copy.layout);
      ASSERT_EQ(copy.copy(destination, source), 0) << copy.name << " seed " << seed;
      EXPECT_EQ(Encoding(*copy.layout, destination), expected) << copy.name << " seed " << seed;
      // Nothing shared: the copy reads the same once the source is gone
      // (a shared pointer would show under ASan).
      kq::xdr::FreeDecoded(copy.layout->filter, source);
      kq::rpc::Release(source);
      EXPECT_EQ(Encoding(*copy.layout, destination), expected) << copy.name << " seed " << seed;
      copy.release(destination);
      kq::rpc::Release(destination);
    }
  }
}

// A few seeds reach the owning arms of every union the samples hold.
constexpr uint32_t kFailureSeeds[] = {2, 4, 11};

TEST(StructureCopy, EveryFailedAllocationOfEveryCopyIsReportedAndUndone) {
  if (!CountingAllocatorScope::CountsStructureMemory())
    GTEST_SKIP() << "copies allocate from the C heap directly in this build";
  kq::test::FakeWireSession session(65, 65);
  size_t failures = 0;
  for (const NamedCopy &copy : AllCopies()) {
    const bool adapter =
        copy.name.find(" adapter") != std::string::npos || copy.name.rfind("Copy", 0) == 0;
    for (const uint32_t seed : kFailureSeeds) {
      void *source = NewSample(*copy.layout, seed);
      const std::vector<uint8_t> before = Encoding(*copy.layout, source);
      void *destination = std::calloc(1, copy.layout->size);
      size_t allocations = 0;
      {
        CountingAllocatorScope scope;
        ASSERT_EQ(copy.copy(destination, source), 0) << copy.name;
        allocations = scope.allocations();
        copy.release(destination);
        EXPECT_EQ(scope.live(), 0u) << copy.name;
      }
      failures += allocations;
      for (size_t k = 0; k < allocations; ++k) {
        CountingAllocatorScope scope;
        scope.FailAllocation(k);
        const int status = copy.copy(destination, source);
        if (adapter)
          EXPECT_TRUE(status == 300 || status == 154) << copy.name << " " << k << ": " << status;
        else
          EXPECT_EQ(status, 300) << copy.name << " allocation " << k;
        EXPECT_TRUE(AllZero(destination, copy.layout->size)) << copy.name << " allocation " << k;
        EXPECT_EQ(scope.live(), 0u) << copy.name << " allocation " << k;
      }
      EXPECT_EQ(Encoding(*copy.layout, source), before) << copy.name;
      std::free(destination);
      kq::xdr::FreeDecoded(copy.layout->filter, source);
      kq::rpc::Release(source);
    }
  }
  EXPECT_GT(failures, 10000u);  // the loop reached the copies' allocations
}

}  // namespace
