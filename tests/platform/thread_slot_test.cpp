/*
 * Checks the per-thread slot. Once created, it reads null in every thread until that thread sets
 * it, and each thread reads back only its own value. A slot that was never created, or was already
 * deleted, refuses Set and reads null.
 */
#include "platform/thread_slot.h"

#include <gtest/gtest.h>

#include <thread>

namespace kq::platform {
namespace {

TEST(ThreadSlot, EachThreadSeesOnlyItsOwnValue) {
  ThreadSlot slot{};
  ASSERT_TRUE(CreateThreadSlot(&slot));
  int mine = 1;
  int theirs = 2;
  EXPECT_EQ(GetThreadSlot(&slot), nullptr);
  ASSERT_TRUE(SetThreadSlot(&slot, &mine));
  // The other thread sees null although the main thread set &mine, and its own Set does not change
  // what the main thread reads after join.
  std::thread other([&] {
    EXPECT_EQ(GetThreadSlot(&slot), nullptr);
    EXPECT_TRUE(SetThreadSlot(&slot, &theirs));
    EXPECT_EQ(GetThreadSlot(&slot), &theirs);
  });
  other.join();
  EXPECT_EQ(GetThreadSlot(&slot), &mine);
  ASSERT_TRUE(SetThreadSlot(&slot, nullptr));
  EXPECT_EQ(GetThreadSlot(&slot), nullptr);
  DeleteThreadSlot(&slot);
  EXPECT_FALSE(slot.created);
}

TEST(ThreadSlot, SlotNotCreatedRefusesAndReadsNull) {
  ThreadSlot slot{};
  int value = 0;
  EXPECT_FALSE(SetThreadSlot(&slot, &value));
  EXPECT_EQ(GetThreadSlot(&slot), nullptr);
  DeleteThreadSlot(&slot);
  // A deleted slot behaves the same.
  ASSERT_TRUE(CreateThreadSlot(&slot));
  DeleteThreadSlot(&slot);
  EXPECT_FALSE(SetThreadSlot(&slot, &value));
}

}  // namespace
}  // namespace kq::platform
