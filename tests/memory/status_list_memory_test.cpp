// Release of status lists and resizing of list arrays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kqapi.h"
#include "memory/grow_array.h"

namespace {

KQStatusList *NewListWithTexts() {
  auto *list = static_cast<KQStatusList *>(std::calloc(1, sizeof(KQStatusList)));
  list->numItems = 2;
  list->items = static_cast<KQStatusStruct *>(std::calloc(2, sizeof(KQStatusStruct)));
  list->items[0].messageText = strdup("text");
  list->items[0].appendedText = strdup("appended");
  list->items[1].messageText = strdup("second");  // appended text NULL
  return list;
}

// Leaks or double frees show under the sanitizers.
TEST(StatusListMemoryTest, ReleasesTextsAndArrayAndTheListOnlyWhenAsked) {
  KQStatusList *kept = NewListWithTexts();
  FreeKQStatusList(kept, 0);
  EXPECT_EQ(kept->numItems, 0u);
  EXPECT_EQ(kept->items, nullptr);
  std::free(kept);

  FreeKQStatusList(NewListWithTexts(), 1);
  FreeKQStatusList(nullptr, 1);
}

TEST(StatusListMemoryTest, AListOfCountZeroLeavesItsArrayAlone) {
  KQStatusStruct notOwned[1] = {};  // freeing it would be a fault under ASan
  KQStatusList list{0, notOwned};
  FreeKQStatusList(&list, 0);
  EXPECT_EQ(list.numItems, 0u);
  EXPECT_EQ(list.items, nullptr);
}

TEST(StatusListMemoryTest, GrowArrayResizesReleasesAndRefuses) {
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

  // No bytes at all: released whatever the count.
  ASSERT_TRUE(kq::GrowArray(&array, 8, 1));
  EXPECT_TRUE(kq::GrowArray(&array, 0, kq::kGrowArrayCountLimit));
  EXPECT_EQ(array, nullptr);
}

}  // namespace
