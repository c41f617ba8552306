/*
 * Tests the recursive lock record: initialising it, counting nested acquires and releases by the
 * owning thread, the LockGuard scope wrapper, and deletion. A record that was never initialised
 * must make every call a no-op.
 */
#include "platform/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kq::platform {
namespace {

TEST(Locks, OwnerReentersAndOthersWaitForTheLastRelease) {
  LockRecord lock{};
  ASSERT_TRUE(InitializeLock(&lock));
  AcquireLock(&lock);
  AcquireLock(&lock);  // would deadlock if the lock were not recursive
  ReleaseLock(&lock);

  std::atomic<bool> otherHolds{false};
  std::thread other([&] {
    LockGuard guard(lock);
    otherHolds = true;
  });
  // Still held once by this thread: the other thread must not get in.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(otherHolds);
  // The last release lets the other thread in; after join its flag must be set.
  ReleaseLock(&lock);
  other.join();
  EXPECT_TRUE(otherHolds);
  DeleteLock(&lock);
  // Deleting the lock clears the initialised flag.
  EXPECT_FALSE(lock.initialised);
}

TEST(Locks, GuardsACounterAcrossThreads) {
  LockRecord lock{};
  ASSERT_TRUE(InitializeLock(&lock));
  long counter = 0;
  std::thread workers[4];
  for (std::thread &worker : workers) {
    worker = std::thread([&] {
      for (int i = 0; i < 20000; ++i) {
        // Nested guards make the same thread re-enter while others contend. The separate read and
        // write of the counter would lose increments without mutual exclusion; the total must be 4
        // × 20000 = 80000.
        LockGuard outer(lock);
        LockGuard inner(lock);
        long seen = counter;
        counter = seen + 1;
      }
    });
  }
  for (std::thread &worker : workers) worker.join();
  EXPECT_EQ(counter, 4 * 20000);
  DeleteLock(&lock);
}

TEST(Locks, RecordNotInitialisedIsIgnored) {
  LockRecord lock{};
  // The zeroed record has initialised false, so acquire, release and delete are all expected to do
  // nothing.
  AcquireLock(&lock);
  ReleaseLock(&lock);
  DeleteLock(&lock);
  DeleteLock(nullptr);
  EXPECT_FALSE(InitializeLock(nullptr));
  EXPECT_FALSE(lock.initialised);
}

}  // namespace
}  // namespace kq::platform
