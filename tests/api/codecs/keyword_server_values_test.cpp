// The keyword values the server gives: the user's groups (GROUPS, GROUPIDS)
// are asked with the control record the session remembered from its last
// qualifier load, its user and password; nothing is asked before one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/admin/admin_fixture.h"
#include "kq/codecs.h"

namespace kq::test {
namespace {

constexpr uint32_t kGetListGroup = 33;

class KeywordServerValues : public AdminTest {
 protected:
  std::string Expand(const char *text) {
    char work[256];
    char *allocated = nullptr;
    unsigned int dataType = KQ_DATA_TYPE_CHAR;
    int cell = 0;
    const char *expanded = KQExpandKeywords(&control_, work, text, &dataType, nullptr, nullptr,
                                            KQ_EXPAND_KEYWORD_VALUES, &allocated, &cell);
    std::string result = expanded != nullptr ? expanded : "(null)";
    KQFree(allocated);
    EXPECT_EQ(cell, 0);
    return result;
  }

  void AnswerGroups(uint32_t count) {
    static KQNameType names[100];
    static KQGroupInfoStruct groups[100];
    for (uint32_t i = 0; i < count; ++i) {
      std::snprintf(names[i], sizeof names[i], "Group %02u", i + 1);
      groups[i] = KQGroupInfoStruct{};
      groups[i].groupId = i + 1;
      groups[i].groupName = {1, &names[i]};
    }
    admin_->Answer<GetListGroupArgs, GetListGroupResult>(
        kGetListGroup, [count](const GetListGroupArgs &, GetListGroupResult &result) {
          result.groups = {count, groups};
        });
  }
};

TEST_F(KeywordServerValues, GroupsOfTheRememberedUser) {
  AnswerGroups(3);
  // Nothing remembered yet: no server call, empty values.
  EXPECT_EQ(Expand("[$GROUPS$|$GROUPIDS$]"), "[|]");
  EXPECT_TRUE(admin_->Received(kGetListGroup).empty());

  session_->rememberedControl.Remember(control_);
  EXPECT_EQ(Expand("[$GROUPS$|$GROUPIDS$]"), "[Group 01 Group 02 Group 03|;1;2;3;]");
  auto sent = Last<GetListGroupArgs>(kGetListGroup, xdr_GetListGroupArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.user, "Demo");
  EXPECT_EQ(Reveal(sent->record.password), "secret pw");

  AnswerGroups(0);
  EXPECT_EQ(Expand("[$GROUPS$|$GROUPIDS$]"), "[|]");
}

// As many whole names and ids as fit 255 characters.
TEST_F(KeywordServerValues, ManyGroupsAreCutAtAWholeName) {
  AnswerGroups(60);
  session_->rememberedControl.Remember(control_);
  const std::string names = Expand("$GROUPS$ ");
  EXPECT_EQ(names.size(), 9u * 28 - 1 + 1);  // 28 names of 8 and their blanks
  EXPECT_EQ(names.substr(names.size() - 9), "Group 28 ");
  // A keyword alone is a keyword value, not its value: a character follows.
  std::string ids = Expand("$GROUPIDS$.");
  ids.pop_back();
  EXPECT_LE(ids.size(), 255u);
  EXPECT_EQ(ids.back(), ';');
  EXPECT_EQ(ids.substr(0, 6), ";1;2;3");
}

// INBULKTRANSACTION follows the session's bulk entry transaction.
TEST_F(KeywordServerValues, BulkTransactionState) {
  EXPECT_EQ(Expand("[$INBULKTRANSACTION$]"), "[0]");
  OwnedStatus status;
  ASSERT_EQ(KQBeginBulkEntryTransaction(&control_, &status), 0);
  EXPECT_EQ(Expand("[$INBULKTRANSACTION$]"), "[1]");
}

}  // namespace
}  // namespace kq::test
