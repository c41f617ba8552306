// Order of status entries, merging a reply's statuses into the caller's
// list, and what an entry stores.
#include <string>
#include <vector>

#include "platform/message_numbers.h"
#include "session_fixture.h"

namespace kq::test {
namespace {

using Pairs = std::vector<std::pair<unsigned, int>>;

// Every test gets texts for 10, 11 and 20, with text 1 of set 1 as the lead text.
class StatusListTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    WriteCatalog({{1, {{1, "Not in catalogue:"}, {10, "Ten"}, {11, "Eleven"}, {20, "Twenty"}}}});
  }
};

// The return value is the highest type in the list so far, not the type just added. In the first
// case, the last warning still returns 2.
TEST_F(StatusListTest, KeepsTheMostSevereFirstAndTheNewestFirstAmongEquals) {
  struct Case {
    const char *name;
    Pairs added;
    Pairs expected;
    int returned;
  };
  // For "warning, error, warning", error 2 comes first. Warning 3 then goes ahead of warning 1,
  // because the newest of equal types leads.
  const Case cases[] = {
      {"warning, error, warning", {{1, 1}, {2, 2}, {1, 3}}, {{2, 2}, {1, 3}, {1, 1}}, 2},
      {"notes stay behind", {{0, 5}, {1, 6}, {0, 7}}, {{1, 6}, {0, 7}, {0, 5}}, 1},
      {"fatal leads", {{2, 8}, {3, 9}, {2, 10}}, {{3, 9}, {2, 10}, {2, 8}}, 3},
      {"one note", {{0, 11}}, {{0, 11}}, 0},
  };
  for (const Case &c : cases) {
    OwnedStatus status;
    int result = -1;
    // Only the last call's result is checked.
    for (auto [type, number] : c.added) result = KQAddStatus(&status, type, number, nullptr);
    EXPECT_EQ(Entries(status), c.expected) << c.name;
    EXPECT_EQ(result, c.returned) << c.name;
  }
}

// The error (number 10) comes first, then the warnings with the newest first, so 20 comes before
// 11.
TEST_F(StatusListTest, StoresTheCatalogueTextAndTheAppendedTextApart) {
  OwnedStatus status;
  KQAddStatus(&status, 2, 10, "detail");
  KQAddStatus(&status, 1, 11, "");
  // An empty appended text is stored as null, and 300 characters are cut to 255.
  KQAddStatus(&status, 1, 20, std::string(300, 'x').c_str());
  ASSERT_EQ(status.numItems, 3u);
  EXPECT_STREQ(status.items[0].messageText, "Ten");
  EXPECT_STREQ(status.items[0].appendedText, "detail");
  EXPECT_STREQ(status.items[1].messageText, "Twenty");
  EXPECT_EQ(std::string(status.items[1].appendedText), std::string(255, 'x'));
  EXPECT_STREQ(status.items[2].messageText, "Eleven");
  EXPECT_EQ(status.items[2].appendedText, nullptr);
}

TEST_F(StatusListTest, AddsANumberAsTheAppendedText) {
  OwnedStatus status;
  // The number is written as unsigned decimal, and the call returns the type it added.
  EXPECT_EQ(KQAddStatusNumber(&status, 2, 10, 4294967295u), 2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_STREQ(status.items[0].appendedText, "4294967295");
}

TEST_F(StatusListTest, WithoutAListReturnsError) {
  // A null list adds nothing and reports an error (2).
  EXPECT_EQ(KQAddStatus(nullptr, 0, 10, nullptr), 2);
}

// With numItems 0, items counts as absent and a fresh array is allocated.
TEST_F(StatusListTest, ACountOfZeroIgnoresAStaleArrayPointer) {
  KQStatusStruct stale{};
  OwnedStatus status;
  status.items = &stale;  // not owned: must not be resized
  KQAddStatus(&status, 1, 10, nullptr);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_NE(status.items, &stale);
}

// Builds a list from (type, number) pairs, each with an appended text naming
// it, so a merge can be seen to move the texts with their entries.
void Fill(KQStatusList &list, const Pairs &pairs) {
  // The pairs are added last first. Since among equal types the newest leads, a list already
  // sorted by severity keeps the given order.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
    KQAddStatus(&list, it->first, it->second, std::to_string(it->second).c_str());
}

// In "example", the error 10 comes first, then the warning 20. The notes follow with the second
// list's 21 ahead of the first list's 11.
TEST_F(StatusListTest, MergesErrorsThenWarningsThenTheRestSecondListFirst) {
  struct Case {
    const char *name;
    Pairs first;
    Pairs second;
    Pairs expected;
  };
  // Types outside 0 to 3, as in the last two cases, are stored as 2 in the merged list.
  const Case cases[] = {
      {"example", {{2, 10}, {0, 11}}, {{1, 20}, {0, 21}}, {{2, 10}, {1, 20}, {0, 21}, {0, 11}}},
      {"errors of both lead",
       {{2, 10}, {1, 11}},
       {{2, 20}, {0, 21}},
       {{2, 20}, {2, 10}, {1, 11}, {0, 21}}},
      {"only first", {{1, 10}}, {}, {{1, 10}}},
      {"only second", {}, {{0, 20}}, {{0, 20}}},
      {"fatal counts as error", {{3, 10}}, {{1, 20}}, {{3, 10}, {1, 20}}},
      // Types no call may return, as a server may send them, become errors.
      {"type 7 is an error", {{7, 10}}, {{1, 20}}, {{2, 10}, {1, 20}}},
      {"type 4 alone is an error", {{4, 10}}, {}, {{2, 10}}},
  };
  for (const Case &c : cases) {
    OwnedStatus first, second;
    Fill(first, c.first);
    Fill(second, c.second);
    // The result overwrites second, and first is emptied.
    KQMergeStatusLists(&first, &second, &second);
    EXPECT_EQ(Entries(second), c.expected) << c.name;
    EXPECT_EQ(first.numItems, 0u) << c.name;
    EXPECT_EQ(first.items, nullptr) << c.name;
    // Each appended text still names its own number, so the texts moved with their entries.
    for (unsigned i = 0; i < second.numItems; ++i)
      EXPECT_EQ(std::to_string(second.items[i].messageNum), second.items[i].appendedText) << c.name;
  }
}

TEST_F(StatusListTest, MergingTwoEmptyListsEmptiesAThirdList) {
  OwnedStatus first, second;
  KQStatusStruct unowned{};
  // third starts with one entry that it does not own and ends empty.
  KQStatusList third{1, &unowned};
  KQMergeStatusLists(&first, &second, &third);
  EXPECT_EQ(third.numItems, 0u);
  EXPECT_EQ(third.items, nullptr);
}

// The same list given twice is kept once (its entries merged with
// themselves were freed twice).
TEST_F(StatusListTest, MergingAListWithItselfKeepsItOnce) {
  OwnedStatus list, out;
  Fill(list, {{2, 10}, {0, 11}});
  // Merging the list into itself leaves its two entries once each.
  KQMergeStatusLists(&list, &list, &list);
  EXPECT_EQ(Entries(list), (Pairs{{2, 10}, {0, 11}}));
  // With out as the target, list is emptied and out gets one copy.
  KQMergeStatusLists(&list, &list, &out);
  EXPECT_EQ(Entries(out), (Pairs{{2, 10}, {0, 11}}));
  EXPECT_EQ(list.numItems, 0u);
  EXPECT_EQ(list.items, nullptr);
}

TEST_F(StatusListTest, MergeIgnoresAMissingList) {
  OwnedStatus list;
  Fill(list, {{1, 10}});
  // A null first list or null second list leaves the list unchanged.
  KQMergeStatusLists(nullptr, &list, &list);
  KQMergeStatusLists(&list, nullptr, &list);
  EXPECT_EQ(Entries(list), (Pairs{{1, 10}}));
}

}  // namespace
}  // namespace kq::test
