// Resizing of list arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "memory/grow_array.h"

namespace {

TEST(GrowArray, ResizesReleasesAndRefuses) {
  void *array = nullptr;
  ASSERT_TRUE(kq::GrowArray(&array, 8, 4));
  std::memset(array, 0xab, 32);
  ASSERT_TRUE(kq::GrowArray(&array, 8, 8));
  EXPECT_EQ(static_cast<unsigned char *>(array)[31], 0xab);  // kept while growing

  void *before = array;
  EXPECT_FALSE(kq::GrowArray(&array, 8, kq::kGrowArrayCountLimit));
  EXPECT_EQ(array, before);

  ASSERT_TRUE(kq::GrowArray(&array, 8, 0));
  EXPECT_EQ(array, nullptr);
  ASSERT_TRUE(kq::GrowArray(&array, 8, 0));  // nothing to release: stays NULL
  EXPECT_EQ(array, nullptr);

  // No bytes at all: released whatever the count.
  ASSERT_TRUE(kq::GrowArray(&array, 8, 1));
  EXPECT_TRUE(kq::GrowArray(&array, 0, kq::kGrowArrayCountLimit));
  EXPECT_EQ(array, nullptr);
}

}  // namespace
