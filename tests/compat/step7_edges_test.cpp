// The step between versions 8 and 7 on single records, without a server:
// names that version 7 cannot hold, value types it does not know, the
// members it lacks, and name lists in its replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat_fixture.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"

namespace kq::compat {
namespace {

using test::Chain;
using StepSeven = test::StepChains;

// `count` euro signs, three bytes each in UTF-8.
std::string Euros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xe2\x82\xac";
  return text;
}

// The name that says which object a call is about goes to a version-7
// server whole or not at all: a cut name could name another object. The
// bound is 30 bytes, whatever the characters.
TEST_F(StepSeven, ObjectNamesFitOrRefuseTheCall) {
  struct Case {
    const char *what;
    std::string name;
    bool sent;
  };
  const Case cases[] = {
      {"30 bytes", std::string(30, 'f'), true},
      {"31 bytes", std::string(31, 'f'), false},
      {"ten three-byte characters", Euros(10), true},
      {"eleven three-byte characters", Euros(11), false},
      {"empty", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.name;
    // A record that version 7 takes as it is, checked where it stands.
    GetEntryArgs entry{};
    entry.form = name.data();
    Chain down = Down(kqgetentry_20, &entry, 7);
    EXPECT_EQ(down.stub, c.sent ? kqgetentry_7 : ConversionErrorStub);
    if (!c.sent) EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
    // An escalation deleted by name: the same.
    DeleteObjectArgs escalation{};
    escalation.name = name.data();
    down = Down(kqdeleteescalation_20, &escalation, 7);
    EXPECT_EQ(down.stub, c.sent ? kqdeleteescalation_7 : ConversionErrorStub);
    // A record converted into version 7's layout: the same.
    ValidateFormCacheArgs cache{};
    cache.formName = name.data();
    cache.firstCacheTime = 11;
    cache.thirdCacheTime = 33;
    down = Down(kqvalidateformcache_20, &cache, 7);
    ASSERT_EQ(down.stub, c.sent ? kqvalidateformcache_7 : ConversionErrorStub);
    if (c.sent) {
      const auto *sent = static_cast<ValidateFormCacheArgsV7 *>(down.record);
      EXPECT_EQ(std::string(sent->formName), c.name);
      EXPECT_EQ(sent->firstCacheTime, 11);
      EXPECT_FALSE(test::Encoded(test::Layout("ValidateFormCacheArgsV7").filter,
                                 down.record).empty());
    }
    // The caller's records are as they were.
    EXPECT_EQ(std::string(entry.form), c.name);
    EXPECT_EQ(std::string(cache.formName), c.name);
  }
}

// Entry values of a type version 7 does not know refuse the call with 283
// before the name is looked at; other values go on.
TEST_F(StepSeven, EntryValuesOfUnknownTypesAreRefused) {
  char form[] = "Form";
  KQFieldValueStruct values[2] = {};
  values[0].value.dataType = KQ_DATA_TYPE_INTEGER;
  SetEntryArgs set{};
  set.form = form;
  set.values = {2, values};
  for (uint32_t type : {13u, 37u, 42u, 43u}) {
    values[1].value.dataType = type;
    EXPECT_EQ(Down(kqsetentry_20, &set, 7).stub, ConversionErrorStub) << type;
    EXPECT_EQ(Refusal(), KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER) << type;
  }
  // Version 8 takes a view value; version 7 does not.
  MergeEntryArgs merge{};
  merge.form = form;
  merge.values = {2, values};
  EXPECT_EQ(Down(kqmergeentry_20, &merge, 8).stub, kqmergeentry_8);
  EXPECT_EQ(Down(kqmergeentry_20, &merge, 7).stub, ConversionErrorStub);
  values[1].value.dataType = KQ_DATA_TYPE_CHAR;
  EXPECT_EQ(Down(kqsetentry_20, &set, 7).stub, kqsetentry_7);
  std::string longForm(31, 'f');
  set.form = longForm.data();
  Down(kqsetentry_20, &set, 7);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

// Members that version 8 added are left out; the rest goes as it was.
TEST_F(StepSeven, MembersVersion7LacksAreLeftOut) {
  GetListUserArgs users{};
  users.listType = 2;
  users.changedSince = 1234;
  Chain down = Down(kqgetlistuser_20, &users, 7);
  ASSERT_EQ(down.stub, kqgetlistuser_7);
  EXPECT_EQ(static_cast<FlagArgsV7 *>(down.record)->flag, 2u);

  GetListSchemaArgs forms{};
  char name[] = "Join";
  KQInternalId ids[2] = {536870913, 536870914};
  forms.changedSince = 99;
  forms.name = name;
  forms.number = 4;
  forms.ids = {2, ids};
  down = Down(kqgetlistschema_20, &forms, 7);
  ASSERT_EQ(down.stub, kqgetlistschema_7);
  const auto *sent = static_cast<GetListSchemaArgsV7 *>(down.record);
  EXPECT_EQ(sent->changedSince, 99);
  EXPECT_STREQ(sent->name, "Join");
  EXPECT_EQ(sent->number, 4u);
  EXPECT_FALSE(test::Encoded(test::Layout("GetListSchemaArgsV7").filter, down.record).empty());
}

// A version-7 reply's 31-byte names become counted texts (their length
// counts the terminator) or 255-byte names, each a copy of its own.
TEST_F(StepSeven, NameListsInRepliesWiden) {
  const char *names[] = {"A", "Thirty bytes of name xxxxxxxxx", ""};
  auto list = [&] {
    KQAccessNameList out{3, rpc::AllocateZeroedArray<KQAccessNameType>(3)};
    for (int i = 0; i < 3; ++i) std::strcpy(out.items[i], names[i]);
    return out;
  };
  AccessNameListResultV7 forms{};
  forms.names = list();
  Chain up = Up(kqgetlistschema_7, &forms, 7);
  ASSERT_EQ(up.stub, kqgetlistschema_20);
  const auto *counted = static_cast<ObjectNameListResult *>(up.record);
  ASSERT_EQ(counted->names.numItems, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(counted->names.items[i].text, names[i]);
    EXPECT_EQ(counted->names.items[i].length, std::strlen(names[i]) + 1);
  }
  EXPECT_EQ(forms.names.items, nullptr);
  Release(up);

  AccessNameListResultV7 byValues{};
  byValues.names = list();
  up = Up(kqgetlistnamebyvalues_7, &byValues, 7);
  ASSERT_EQ(up.stub, kqgetlistnamebyvalues_20);
  const auto *wide = static_cast<NameStringListResult *>(up.record);
  ASSERT_EQ(wide->names.numItems, 3u);
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(wide->names.items[i], names[i]);
  Release(up);

  ValidateFormCacheResultV7 cache{};
  cache.activeLinkCount = 5;
  cache.changedMenus = list();
  up = Up(kqvalidateformcache_7, &cache, 7);
  ASSERT_EQ(up.stub, kqvalidateformcache_20);
  const auto *validated = static_cast<ValidateFormCacheResult *>(up.record);
  EXPECT_EQ(validated->activeLinkCount, 5);
  ASSERT_EQ(validated->changedMenus.numItems, 3u);
  EXPECT_STREQ(validated->changedMenus.items[1].text, names[1]);
  EXPECT_EQ(validated->changedGuides.numItems, 0u);
  Release(up);
}

}  // namespace
}  // namespace kq::compat
