// The step between versions 8 and 7 on single records, without a server:
// names that version 7 cannot hold, value types it does not know, the
// members it lacks, and name lists in its replies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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
    if (!c.sent) {
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
    }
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
      EXPECT_FALSE(
          test::Encoded(test::Layout("ValidateFormCacheArgsV7").filter, down.record).empty());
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

// ---- qualifiers, assignments and actions

// A condition version 7 cannot express refuses the call; it is never sent
// as some other condition. A negation's empty first operand goes as it is.
TEST_F(StepSeven, QualifiersVersion7CannotExpressAreRefused) {
  char form[] = "Form";
  struct Case {
    const char *what;
    uint32_t operation;  // of the qualifier
    uint32_t tag;        // of the relation's right operand
    int refusal;
  };
  const Case cases[] = {
      {"a field compared with a value", 4, 2, 0},
      {"a field reference (operation 5)", 5, 0, KQ_ERROR_NOT_SUPPORTED_BY_SERVER},
      {"an operand of kind 24", 4, 24, KQ_ERROR_NOT_SUPPORTED_BY_SERVER},
      {"a currency operand", 4, 6, KQ_ERROR_NOT_SUPPORTED_BY_SERVER},
      {"a currency field part", 4, 54, KQ_ERROR_NOT_SUPPORTED_BY_SERVER},
      {"an operand of a kind no version has", 4, 7, KQ_ERROR_BAD_TYPE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KQRelOpStruct relation{};
    relation.operation = 1;
    relation.left.tag = 1;
    relation.left.u.fieldId = 536870913;
    relation.right.tag = c.tag;
    if (c.tag == 2) relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    KQQualifierStruct qualifier{};
    qualifier.operation = c.operation;
    if (c.operation == 4)
      qualifier.u.relOp = &relation;
    else
      qualifier.u.id = 7;
    GetListEntryArgs request{};
    request.form = form;
    request.qualifier = qualifier;
    const Chain down = Down(kqgetlistentry_20, &request, 7);
    EXPECT_EQ(Refusal(), c.refusal);
    EXPECT_EQ(down.stub, c.refusal == 0 ? kqgetlistentry_7 : ConversionErrorStub);
  }
}

TEST_F(StepSeven, NegationAndQueriesInAQualifier) {
  // -(field 8) < 0, where the negation has no first operand.
  KQArithOpStruct negation{};
  negation.operation = 6;
  negation.right.tag = 1;
  negation.right.u.fieldId = 8;
  KQRelOpStruct relation{};
  relation.operation = 4;
  relation.left.tag = 3;
  relation.left.u.arithOp = &negation;
  relation.right.tag = 2;
  relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  // ... or a value from another form whose name is too long for version 7.
  KQQueryValueStruct query{};
  const std::string longForm = std::string(28, 'q') + Euros(1);  // 31 bytes
  std::strcpy(query.formName, longForm.c_str());
  query.valueField = 9;
  KQRelOpStruct queried{};
  queried.operation = 1;
  queried.left.tag = 1;
  queried.left.u.fieldId = 1;
  queried.right.tag = 53;
  queried.right.u.queryValue = &query;
  KQQualifierStruct left{}, right{};
  left.operation = 4;
  left.u.relOp = &relation;
  right.operation = 4;
  right.u.relOp = &queried;
  GetEntryStatisticsArgs request{};
  char form[] = "Form";
  request.form = form;
  request.qualifier.operation = 2;
  request.qualifier.u.andor = {&left, &right};
  request.target.tag = 3;
  request.target.u.arithOp = &negation;
  const std::vector<uint8_t> before =
      test::Encoded(test::Layout("GetEntryStatisticsArgs").filter, &request);
  const Chain down = Down(kqgetentrystatistics_20, &request, 7);
  ASSERT_EQ(down.stub, kqgetentrystatistics_7);
  const auto *sent = static_cast<GetEntryStatisticsArgsV7 *>(down.record);
  const KQRelOpStructV7 *sentNegation = sent->qualifier.u.andor.left->u.relOp->left.u.arithOp;
  EXPECT_EQ(sentNegation->operation, 6u);
  EXPECT_EQ(sentNegation->left.tag, 0u);
  EXPECT_EQ(sentNegation->right.u.fieldId, 8u);
  EXPECT_EQ(sent->target.u.arithOp->right.u.fieldId, 8u);
  // Nested names are cut at a character, never refused.
  EXPECT_EQ(std::string(sent->qualifier.u.andor.right->u.relOp->right.u.queryValue->formName),
            std::string(28, 'q'));
  EXPECT_FALSE(test::Encoded(test::Layout("GetEntryStatisticsArgsV7").filter, down.record).empty());
  EXPECT_EQ(test::Encoded(test::Layout("GetEntryStatisticsArgs").filter, &request), before);
}

// The list call: version 7 has no first entry to start from; it takes the
// most entries and whether to count the matches.
TEST_F(StepSeven, ListCallSendsTheMostEntriesAndTheMatchesFlag) {
  char form[] = "Form";
  GetListEntryArgs request{};
  request.form = form;
  request.firstNumber = 5;
  request.secondNumber = 100;
  request.wantMatches = 1;
  for (ClientStub stub : {kqgetlistentry_20, kqgetlistentrywithfields_20}) {
    const Chain down = Down(stub, &request, 7);
    ASSERT_NE(down.stub, ConversionErrorStub);
    const auto *sent = static_cast<GetListEntryArgsV7 *>(down.record);
    EXPECT_EQ(sent->firstNumber, 100u);
    EXPECT_EQ(sent->secondNumber, 1u);
  }
}

// A filter for version 7: forms whose names it cannot hold are left out
// of its connection and reported; what version 7 lacks among the actions
// becomes no action, and a notification's text is cut at a character.
TEST_F(StepSeven, FilterConnectionsAndActionsDown) {
  std::string names[] = {"A", std::string(30, 'b'), std::string(31, 'c'), Euros(11)};
  KQCountedString counted[4];
  for (int i = 0; i < 4; ++i)
    counted[i] = {static_cast<uint32_t>(names[i].size() + 1), names[i].data()};
  KQCountedStringList forms{4, counted};
  std::string notifyText = std::string(254, 'n') + Euros(1);  // 257 bytes
  KQFieldAssignStruct assigned{};
  assigned.fieldId = 536870913;
  assigned.assignment.assignType = 1;
  KQFilterActionStruct actions[3] = {};
  actions[0].action = 1;
  actions[0].u.notify.notifyText = notifyText.data();
  actions[2].action = 4;
  actions[2].u.setFields.fieldList = {1, &assigned};
  char name[] = "Filter";
  SetFilterArgs request{};
  request.name = name;
  request.forms.type = 1;
  request.forms.u.schemaList = &forms;
  request.ifActions = {3, actions};
  const std::vector<uint8_t> before = test::Encoded(test::Layout("SetFilterArgs").filter, &request);

  const Chain down = Down(kqsetfilter_20, &request, 7);
  ASSERT_EQ(down.stub, kqsetfilter_7);
  const auto *sent = static_cast<SetFilterArgsV7 *>(down.record);
  ASSERT_NE(sent->forms.u.schemaList, nullptr);
  ASSERT_EQ(sent->forms.u.schemaList->numItems, 2u);
  EXPECT_STREQ(sent->forms.u.schemaList->items[0], "A");
  EXPECT_EQ(std::string(sent->forms.u.schemaList->items[1]), names[1]);
  EXPECT_EQ(std::string(scope_.session().compatLeftOut), names[2] + ", " + names[3]);
  ASSERT_EQ(sent->ifActions.numItems, 3u);
  EXPECT_EQ(std::string(sent->ifActions.items[0].u.notify.notifyText), std::string(254, 'n'));
  ASSERT_EQ(sent->ifActions.items[2].u.setFields.numItems, 1u);
  EXPECT_EQ(sent->ifActions.items[2].u.setFields.items[0].assignment.assignType, 1u);
  EXPECT_FALSE(test::Encoded(test::Layout("SetFilterArgsV7").filter, down.record).empty());
  EXPECT_EQ(test::Encoded(test::Layout("SetFilterArgs").filter, &request), before);

  // Guide actions and filter-API assignments have no form in version 7:
  // the call is refused, never sent with them emptied.
  for (const uint32_t guide : {9u, 10u, 11u}) {
    SCOPED_TRACE(guide);
    actions[1].action = guide;
    EXPECT_EQ(Down(kqsetfilter_20, &request, 7).stub, ConversionErrorStub);
    EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  }
  actions[1].action = 0;
  assigned.assignment.assignType = 8;
  EXPECT_EQ(Down(kqsetfilter_20, &request, 7).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  assigned.assignment.assignType = 1;

  // A name of the filter itself that does not fit refuses the call.
  std::string longName(31, 'f');
  request.newName = longName.data();
  EXPECT_EQ(Down(kqsetfilter_20, &request, 7).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

// Active links for version 7: names inside actions are cut at a
// character, and what version 8 added to actions goes down only unset.
TEST_F(StepSeven, ActiveLinkActionsDown) {
  KQActiveLinkActionStruct actions[5] = {};
  const std::string macroName = std::string(29, 'm') + Euros(1);  // 32 bytes
  actions[0].action = 1;
  std::strcpy(actions[0].u.macro.macroName, macroName.c_str());
  KQMacroParmStruct parameter{};
  std::strcpy(parameter.name, std::string(40, 'p').c_str());
  char value[] = "v";
  parameter.value = value;
  actions[0].u.macro.macroParms = {1, &parameter};
  std::string menu(40, 'u');
  actions[1].action = 5;
  actions[1].u.characteristics.charMenu = menu.data();
  actions[2].action = 12;
  actions[3].action = 13;
  std::strcpy(actions[3].u.callGuide.guideName, "Guide");
  actions[4].action = 10;
  std::strcpy(actions[4].u.openDialog.schemaName, "Dialog form");
  char empty[] = "";
  actions[4].u.openDialog.targetLocation = empty;  // as good as none
  char name[] = "Link";
  CreateActiveLinkArgs request{};
  request.name = name;
  request.ifActions = {5, actions};
  const Chain down = Down(kqcreateactivelink_20, &request, 7);
  ASSERT_EQ(down.stub, kqcreateactivelink_7);
  const auto *sent = static_cast<CreateActiveLinkArgsV7 *>(down.record);
  const KQActiveLinkActionStructV7 *items = sent->ifActions.items;
  EXPECT_EQ(std::string(items[0].u.macro.macroName), std::string(29, 'm'));
  EXPECT_EQ(std::string(items[0].u.macro.macroParms.items[0].name), std::string(30, 'p'));
  EXPECT_EQ(std::string(items[1].u.characteristics.charMenu), std::string(30, 'u'));
  EXPECT_EQ(items[2].action, 12u);
  EXPECT_STREQ(items[3].u.callGuide.guideName, "Guide");
  EXPECT_STREQ(items[4].u.openDialog.schemaName, "Dialog form");
  EXPECT_FALSE(test::Encoded(test::Layout("CreateActiveLinkArgsV7").filter, down.record).empty());

  // Closing every window has no form in version 7: sent as action 12 alone,
  // it would close one.
  actions[2].u.closeWindow.closeAll = 1;
  EXPECT_EQ(Down(kqcreateactivelink_20, &request, 7).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  actions[2].u.closeWindow.closeAll = 0;

  // Nor has it a guide's table or an open window's members beyond the form,
  // view and field lists: any of them set refuses the call.
  char text[] = "somewhere";
  KQRelOpStruct relation{};
  KQPermissionStruct sort{536870913, 1};
  const std::function<void(KQActiveLinkActionStruct *)> setters[] = {
      [](KQActiveLinkActionStruct *a) { a[3].u.callGuide.guideTableId = 77; },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.windowMode = 1; },
      [&](KQActiveLinkActionStruct *a) { a[4].u.openDialog.targetLocation = text; },
      [&](KQActiveLinkActionStruct *a) {
        a[4].u.openDialog.query.operation = KQ_QUALIFIER_RELATION;
        a[4].u.openDialog.query.u.relOp = &relation;
      },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.noMatchContinue = 1; },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.suppressEmptyList = 1; },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.msg.messageType = 1; },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.msg.messageNum = 10000; },
      [&](KQActiveLinkActionStruct *a) { a[4].u.openDialog.msg.messageText = text; },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.msg.usePromptingPane = 1; },
      [](KQActiveLinkActionStruct *a) { a[4].u.openDialog.pollingInterval = 60; },
      [&](KQActiveLinkActionStruct *a) { a[4].u.openDialog.reportString = text; },
      [&](KQActiveLinkActionStruct *a) {
        a[4].u.openDialog.sortOrderList = {1, &sort};
      },
  };
  for (std::size_t i = 0; i < std::size(setters); ++i) {
    SCOPED_TRACE(i);
    KQActiveLinkActionStruct changed[5];
    std::memcpy(changed, actions, sizeof changed);
    setters[i](changed);
    request.ifActions = {5, changed};
    EXPECT_EQ(Down(kqcreateactivelink_20, &request, 7).stub, ConversionErrorStub);
    EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  }
}

// A filter and an active link from a version-7 server: the connection's
// names become counted texts, and what version 8 added comes up empty.
TEST_F(StepSeven, WorkflowRepliesUp) {
  auto *forms = rpc::AllocateZeroedArray<KQAccessNameList>(1);
  forms->numItems = 2;
  forms->items = rpc::AllocateZeroedArray<KQAccessNameType>(2);
  std::strcpy(forms->items[0], "First");
  std::strcpy(forms->items[1], "Second");
  GetFilterResultV7 filter{};
  filter.forms.type = 1;
  filter.forms.u.schemaList = forms;
  filter.query.operation = 4;
  filter.query.u.relOp = rpc::AllocateZeroedArray<KQRelOpStructV7>(1);
  filter.query.u.relOp->operation = 1;
  filter.query.u.relOp->left.tag = 1;
  filter.query.u.relOp->right.tag = 1;
  Chain up = Up(kqgetfilter_7, &filter, 7);
  ASSERT_EQ(up.stub, kqgetfilter_20);
  const auto *got = static_cast<GetFilterResult *>(up.record);
  ASSERT_NE(got->forms.u.schemaList, nullptr);
  ASSERT_EQ(got->forms.u.schemaList->numItems, 2u);
  EXPECT_STREQ(got->forms.u.schemaList->items[1].text, "Second");
  EXPECT_EQ(got->forms.u.schemaList->items[1].length, 7u);
  EXPECT_EQ(got->query.u.relOp->operation, 1u);
  Release(up);

  GetActiveLinkResultV7 link{};
  link.ifActions.numItems = 2;
  link.ifActions.items = rpc::AllocateZeroedArray<KQActiveLinkActionStructV7>(2);
  link.ifActions.items[0].action = 12;
  link.ifActions.items[1].action = 13;
  std::strcpy(link.ifActions.items[1].u.callGuide.guideName, "Guide");
  up = Up(kqgetactivelink_7, &link, 7);
  ASSERT_EQ(up.stub, kqgetactivelink_20);
  const auto *gotLink = static_cast<GetActiveLinkResult *>(up.record);
  ASSERT_EQ(gotLink->ifActions.numItems, 2u);
  EXPECT_EQ(gotLink->ifActions.items[0].action, 12u);
  EXPECT_EQ(gotLink->ifActions.items[0].u.closeWindow.closeAll, 0);
  EXPECT_STREQ(gotLink->ifActions.items[1].u.callGuide.guideName, "Guide");
  EXPECT_EQ(gotLink->ifActions.items[1].u.callGuide.guideTableId, 0u);
  Release(up);
}

}  // namespace
}  // namespace kq::compat
