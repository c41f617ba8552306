// The version steps 20/19 to 9/8 on single records, without a server:
// what a converted request keeps and leaves out, what a converted reply
// gains, which stubs pass untouched, and what the session's scratch records
// hold after a call.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "api/admin/list_passwords.h"
#include "compat/control_record_conversion.h"
#include "compat/conversion_frame.h"
#include "compat/conversion_program.h"
#include "compat_fixture.h"
#include "crypto/password_scrambler.h"
#include "platform/charset.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "session/core/session_context.h"
#include "stubs/client_stubs.h"
#include "support/counting_allocator.h"
#include "wire/wire_filters.h"

namespace kq::compat {
namespace {

using test::Record;

using test::Chain;
using StepEdges = test::StepChains;

// ---- steps 17/18 to 19/20

TEST_F(StepEdges, OverlayWithoutSecondNameKeepsTheRest) {
  char name[] = "Form A", caller[] = "caller";
  CreateOverlayArgs request{};
  request.object = KQOverlayObjectStruct{name, 5, nullptr, 77, 8, 9};
  request.callerText = caller;
  const Chain down = Down(kqcreateoverlay_20, &request, 19);
  ASSERT_EQ(down.stub, kqcreateoverlay_19);
  const auto *sent = static_cast<CreateOverlayArgsV17 *>(down.record);
  EXPECT_STREQ(sent->object.name, "Form A");
  EXPECT_EQ(sent->object.objectType, 5u);
  EXPECT_EQ(sent->object.secondName, nullptr);
  EXPECT_EQ(sent->object.id, 77u);
  EXPECT_STREQ(sent->callerText, "caller");
  // Version 18 takes the version-19 record as it is.
  const Chain lower = Down(kqcreateoverlay_20, &request, 18);
  EXPECT_EQ(lower.stub, kqcreateoverlay_18);
}

TEST_F(StepEdges, BulkMergeActionsLoseTheirQualification) {
  BulkEntryAction actions[3] = {};
  char form[] = "Orders";
  actions[0].actionType = 1;
  actions[0].u.createEntry.form = form;
  actions[1].actionType = 4;
  actions[1].u.mergeEntry.form = form;
  actions[1].u.mergeEntry.mergeType = 3;
  actions[1].u.mergeEntry.secondOption = 9;
  actions[2].actionType = 7;
  EndBulkEntryTransactionArgs request{};
  request.actions = KQBulkEntryActionList{3, actions};
  const Chain down = Down(kqendbulkentrytransaction_20, &request, 17);
  ASSERT_EQ(down.stub, kqendbulkentrytransaction_17);
  const auto *sent = static_cast<EndBulkEntryTransactionArgsV12 *>(down.record);
  ASSERT_EQ(sent->actions.numItems, 3u);
  EXPECT_EQ(sent->actions.items[0].actionType, 1u);
  EXPECT_STREQ(sent->actions.items[0].u.createEntry.form, "Orders");
  EXPECT_EQ(sent->actions.items[1].actionType, 4u);
  EXPECT_EQ(sent->actions.items[1].u.mergeEntry.mergeType, 3u);
  EXPECT_EQ(sent->actions.items[2].actionType, 7u);
  // An action type that no layout knows cannot be sent.
  actions[2].actionType = 8;
  const Chain bad = Down(kqendbulkentrytransaction_20, &request, 17);
  EXPECT_EQ(bad.stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_BAD_TYPE);
}

TEST_F(StepEdges, ImageListLeavesItsPropertiesBehind) {
  KQFieldValueStruct property{};
  GetListImageArgs request{};
  request.changedSince = 42;
  request.properties = KQPropList{1, &property};
  const Chain down = Down(kqgetlistimage_20, &request, 18);
  ASSERT_EQ(down.stub, kqgetlistimage_18);
  const std::vector<uint8_t> bytes =
      test::Encoded(FindStubInfo(down.stub)->argumentFilter, down.record);
  GetListImageArgsV15 plain{};
  plain.changedSince = 42;
  EXPECT_EQ(bytes, test::Encoded(FindStubInfo(kqgetlistimage_18)->argumentFilter, &plain));
}

TEST_F(StepEdges, MenuExpansionRepliesCountNoMatches) {
  Record reply(sizeof(ExpandCharMenuResultV15));
  reply.as<ExpandCharMenuResultV15>()->status.numItems = 0;
  const Chain up = Up(kqexpandcharmenu_17, reply.get(), 17);
  ASSERT_EQ(up.stub, kqexpandcharmenu_20);
  EXPECT_EQ(static_cast<ExpandCharMenuResult *>(up.record)->matchCount, 0u);
  Release(up);
}

// Version 18 gave the client-managed transaction the reply of the XML entry
// calls; a version-17 reply is converted, not read in the newer layout. Its
// statuses become statuses as callers get them: a message text that the
// older form bounds at 256 bytes before conversion ends at a character
// within 255 bytes.
TEST_F(StepEdges, TransactionReplyOfVersion17BecomesTheNewerLayout) {
  scope_.session().wire.clientCharSet = platform::kCharSetUtf8;
  std::string accents = "a";
  for (int i = 0; i < 128; ++i) accents += "\xC3\xA9";
  Record reply(sizeof(BeginClientManagedTransactionResultV14));
  auto *older = reply.as<BeginClientManagedTransactionResultV14>();
  older->transactionId = static_cast<char *>(rpc::AllocateZeroed(4));
  std::strcpy(older->transactionId, "T42");
  older->transactionIdLength = 3;
  older->status.numItems = 2;
  older->status.items =
      static_cast<KQFilterStatusStruct *>(rpc::AllocateZeroed(2 * sizeof(KQFilterStatusStruct)));
  older->status.items[0].messageText = static_cast<char *>(rpc::AllocateZeroed(accents.size() + 1));
  std::strcpy(older->status.items[0].messageText, accents.c_str());
  older->status.items[1] = KQFilterStatusStruct{2, 8001, nullptr};
  const Chain up = Up(kqbeginclientmanagedtransaction_17, reply.get(), 17);
  ASSERT_EQ(up.stub, kqbeginclientmanagedtransaction_20);
  const auto *newer = static_cast<XMLEntryResult *>(up.record);
  EXPECT_EQ(newer->outputLength, 3u);
  EXPECT_STREQ(newer->output, "T42");
  ASSERT_EQ(newer->status.numItems, 2u);
  EXPECT_EQ(newer->status.items[1].messageType, 2u);
  EXPECT_EQ(newer->status.items[1].messageNum, 8001);
  EXPECT_EQ(newer->status.items[1].appendedText, nullptr);
  EXPECT_EQ(newer->status.items[0].messageText, accents.substr(0, 255));
  Release(up);
}

TEST_F(StepEdges, Version18RepliesOnlyChangeTheirStub) {
  Record reply(sizeof(EntryValuesResult));
  const Chain up = Up(kqgetentry_18, reply.get(), 18);
  EXPECT_EQ(up.stub, kqgetentry_20);
  EXPECT_EQ(up.record, reply.get());
}

// ---- steps 15/16 and 16/17

TEST_F(StepEdges, ViewReplyGainsAnEmptyListBeforeItsStatus) {
  Record reply(sizeof(GetVUIResultV12));
  auto *older = reply.as<GetVUIResultV12>();
  std::strcpy(older->name, "Default");
  older->status.numItems = 1;
  older->status.items = static_cast<KQStatusStruct *>(rpc::AllocateZeroed(sizeof(KQStatusStruct)));
  older->status.items[0].messageNum = 66;
  const Chain up = Up(kqgetvui_16, reply.get(), 16);
  ASSERT_EQ(up.stub, kqgetvui_20);
  const auto *newer = static_cast<GetVUIResult *>(up.record);
  EXPECT_STREQ(newer->name, "Default");
  EXPECT_EQ(newer->objectProperties.numItems, 0u);
  ASSERT_EQ(newer->status.numItems, 1u);
  EXPECT_EQ(newer->status.items[0].messageNum, 66);
  Release(up);
}

TEST_F(StepEdges, TaskWordKeepsItsBits) {
  CreateTaskArgs request{};
  request.givenMask = 0x80000001u;
  const Chain down = Down(kqcreatetask_20, &request, 15);
  ASSERT_EQ(down.stub, kqcreatetask_15);
  EXPECT_EQ(static_cast<uint32_t>(static_cast<CreateTaskArgsV15 *>(down.record)->givenMask),
            0x80000001u);
  // Version 14 has no tasks.
  EXPECT_EQ(Down(kqcreatetask_20, &request, 14).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

// A multi-form query with a nested query, a relational operation on an
// arithmetic and a status-history operand: every field reference, value
// and sub-query is carried over and the function codes are dropped.
TEST_F(StepEdges, MultiFormQueryArrivesInTheOlderForm) {
  KQMultiSchemaFieldFuncStruct nestedField{};
  std::strcpy(nestedField.queryFromAlias, "inner");
  nestedField.fieldId = 8;
  nestedField.funcId = 3;
  KQMultiSchemaNestedFuncQueryStruct nested{};
  nested.fields = KQMultiSchemaFieldFuncList{1, &nestedField};
  KQMultiSchemaFuncQueryFromStruct from[2] = {};
  from[0].queryFrom.type = 0;
  std::strcpy(from[0].queryFrom.u.formName, "Orders");
  std::strcpy(from[0].queryFromAlias, "o");
  from[1].queryFrom.type = 1;
  from[1].queryFrom.u.nestedQuery = &nested;
  from[1].joinType = 2;
  KQMultiSchemaRelOpStruct arithmetic{};
  arithmetic.operation = 1;
  arithmetic.left.tag = 2;
  arithmetic.left.u.value.dataType = 2;
  arithmetic.left.u.value.u.intVal = 40;
  arithmetic.right.tag = 4;
  arithmetic.right.u.statHistory.further = -1;
  KQMultiSchemaRelOpStruct relation{};
  relation.operation = 3;
  relation.left.tag = 3;
  relation.left.u.arithOp = &arithmetic;
  relation.right.tag = 1;
  relation.right.u.fieldId.fieldId = 9;
  KQMultiSchemaFieldFuncStruct field{};
  field.fieldId = 1;
  field.funcId = 4;
  GetListEntryWithMultiSchemaFieldsArgs request{};
  request.queryFromList = KQMultiSchemaFuncQueryFromList{2, from};
  request.fields = KQMultiSchemaFieldFuncList{1, &field};
  request.qualifier.operation = 4;
  request.qualifier.u.relOp = &relation;
  request.firstNumber = 10;

  const Chain down = Down(kqgetlistentrywithmultischemafields_17, &request, 15);
  ASSERT_EQ(down.stub, kqgetlistentrywithmultischemafields_15);
  const auto *sent = static_cast<GetListEntryWithMultiSchemaFieldsArgsV14 *>(down.record);
  ASSERT_EQ(sent->queryFromList.numItems, 2u);
  EXPECT_STREQ(sent->queryFromList.items[0].queryFrom.u.formName, "Orders");
  EXPECT_STREQ(sent->queryFromList.items[0].queryFromAlias, "o");
  const KQMultiSchemaNestedQueryStruct *inner =
      sent->queryFromList.items[1].queryFrom.u.nestedQuery;
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->fields.numItems, 1u);
  EXPECT_STREQ(inner->fields.items[0].queryFromAlias, "inner");
  EXPECT_EQ(inner->fields.items[0].fieldId, 8u);
  EXPECT_EQ(sent->queryFromList.items[1].joinType, 2u);
  ASSERT_EQ(sent->fields.numItems, 1u);
  EXPECT_EQ(sent->fields.items[0].fieldId, 1u);
  ASSERT_EQ(sent->qualifier.operation, 4u);
  const KQMultiSchemaRelOpStructV14 *sentRelation = sent->qualifier.u.relOp;
  ASSERT_NE(sentRelation, nullptr);
  EXPECT_EQ(sentRelation->operation, 3u);
  EXPECT_EQ(sentRelation->right.u.fieldId.fieldId, 9u);
  ASSERT_EQ(sentRelation->left.tag, 3u);
  const KQMultiSchemaRelOpStructV14 *sentArithmetic = sentRelation->left.u.arithOp;
  ASSERT_NE(sentArithmetic, nullptr);
  EXPECT_EQ(sentArithmetic->left.u.value.u.intVal, 40);
  EXPECT_EQ(sentArithmetic->right.tag, 4u);
  EXPECT_EQ(sent->firstNumber, 10u);
  EXPECT_TRUE(!test::Encoded(FindStubInfo(down.stub)->argumentFilter, down.record).empty());

  // After the call the copies go; the caller's query is as it was.
  ReleaseArgCopiesAfterCall(down.stub, down.record);
  EXPECT_EQ(sent->queryFromList.items, nullptr);
  EXPECT_EQ(from[1].queryFrom.u.nestedQuery, &nested);
  EXPECT_EQ(field.funcId, 4);
}

// ---- steps 13/14 and 14/15

TEST_F(StepEdges, GroupsOfVersion14GetTheGroupIdOfVersion15) {
  Record reply(sizeof(GetListGroupResultV12));
  auto &groups = reply.as<GetListGroupResultV12>()->groups;
  groups.numItems = 1;
  groups.items =
      static_cast<KQGroupInfoStructV12 *>(rpc::AllocateZeroed(sizeof(KQGroupInfoStructV12)));
  groups.items[0].groupId = 4;
  groups.items[0].word4 = 7;
  groups.items[0].groupName.numItems = 1;
  groups.items[0].groupName.items = static_cast<KQNameTypeV8 *>(rpc::AllocateZeroed(255));
  std::strcpy(groups.items[0].groupName.items[0], "Staff");
  scope_.setVersion(14);
  const Chain up = Up(kqgetlistgroup_14, reply.get(), 14);
  ASSERT_EQ(up.stub, kqgetlistgroup_20);
  const KQGroupInfoStruct &group = static_cast<GetListGroupResult *>(up.record)->groups.items[0];
  EXPECT_EQ(group.groupId, 4u);
  EXPECT_EQ(group.word4, 7u);
  EXPECT_EQ(group.id5, 0u);
  EXPECT_EQ(group.word6, 0xFFFFFFFEu);
  EXPECT_STREQ(group.groupName.items[0], "Staff");
  Release(up);
}

// A filter's service action (12) cannot reach a version-13 server: the call
// is refused before anything is sent.
TEST_F(StepEdges, FilterServiceActionIsRefusedBelow14) {
  KQFilterActionStruct actions[2] = {};
  actions[0].action = 2;
  actions[1].action = 12;
  SetFilterArgs request{};
  request.ifActions = KQFilterActionList{2, actions};
  EXPECT_EQ(Down(kqsetfilter_20, &request, 14).stub, kqsetfilter_14);
  EXPECT_EQ(Down(kqsetfilter_20, &request, 13).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  actions[1].action = 11;
  EXPECT_EQ(Down(kqsetfilter_20, &request, 13).stub, kqsetfilter_13);
}

// Field limits between versions 14 and 13: version 13 has no length units
// or storage option, so a limit goes down only while they are 0, else the
// call is refused before anything is sent; data type 43 keeps its first
// word, and a data type that the limits do not know refuses the call with
// 310.
TEST_F(StepEdges, FieldLimitsDown) {
  SetFieldArgs request{};
  request.limit.dataType = 43;
  request.limit.u.displayLimits = KQDisplayLimitsStruct{120, 0};
  Chain down = Down(kqsetfield_20, &request, 13);
  ASSERT_EQ(down.stub, kqsetfield_13);
  EXPECT_EQ(static_cast<SetFieldArgsV12 *>(down.record)->limit.u.diaryLimits.fullTextOptions, 120u);
  request.limit.u.displayLimits.lengthUnits = 2;
  EXPECT_EQ(Down(kqsetfield_20, &request, 13).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);

  struct Case {
    uint32_t lengthUnits, storageOption;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.lengthUnits << " " << c.storageOption);
    request.limit = {};
    request.limit.dataType = 4;
    request.limit.u.charLimits.maxLength = 30;
    request.limit.u.charLimits.lengthUnits = c.lengthUnits;
    request.limit.u.charLimits.storageOption = c.storageOption;
    down = Down(kqsetfield_20, &request, 13);
    if (c.lengthUnits != 0 || c.storageOption != 0) {
      EXPECT_EQ(down.stub, ConversionErrorStub);
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
      continue;
    }
    ASSERT_EQ(down.stub, kqsetfield_13);
    EXPECT_EQ(static_cast<SetFieldArgsV12 *>(down.record)->limit.u.charLimits.maxLength, 30u);
  }
  request.limit.dataType = 99;
  EXPECT_EQ(Down(kqsetfield_20, &request, 13).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_BAD_TYPE);
}

// ---- step 12/13

TEST_F(StepEdges, FiltersOfVersion12GetEmptyErrorHandlers) {
  Record one(sizeof(GetFilterResultV12));
  one.as<GetFilterResultV12>()->order = 5;
  Chain up = Up(kqgetfilter_12, one.get(), 12);
  ASSERT_EQ(up.stub, kqgetfilter_20);
  const auto *filter = static_cast<GetFilterResult *>(up.record);
  EXPECT_EQ(filter->order, 5u);
  EXPECT_EQ(filter->errorOptions, 0u);
  EXPECT_STREQ(filter->errorFilter, "");
  Release(up);
  Record several(sizeof(GetMultipleFiltersResultV12));
  up = Up(kqgetmultiplefilters_12, several.get(), 12);
  ASSERT_EQ(up.stub, kqgetmultiplefilters_20);
  EXPECT_EQ(static_cast<GetMultipleFiltersResult *>(up.record)->errorOptions.numItems, 0u);
  EXPECT_EQ(static_cast<GetMultipleFiltersResult *>(up.record)->errorFilters.numItems, 0u);
  Release(up);
}

TEST_F(StepEdges, EmptyActionListsConvertWithoutAllocating) {
  CreateActiveLinkArgs request{};
  test::CountingAllocatorScope counting;
  // The scratch records of the steps come first; the second call reuses them.
  Down(kqcreateactivelink_20, &request, 12);
  const std::size_t first = counting.allocations();
  const Chain down = Down(kqcreateactivelink_20, &request, 12);
  ASSERT_EQ(down.stub, kqcreateactivelink_12);
  EXPECT_EQ(counting.allocations(), first);
  EXPECT_EQ(static_cast<CreateActiveLinkArgsV12 *>(down.record)->ifActions.items, nullptr);
}

// ---- step 11/12

std::string Euros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xe2\x82\xac";  // three bytes each
  return text;
}

// The converted request builds its own control record and borrows every
// other member; the next call of the procedure reuses the record, and the
// control record it held is released, not leaked.
TEST_F(StepEdges, ControlRecordOwnedTheRestBorrowed) {
  uint32_t items[] = {4, 55};
  char locale[] = "fr_FR", user[] = "Demo";
  InfoRequestArgs first{};
  first.control.user = user;
  first.control.localeInfo.locale = locale;
  first.items = KQServerInfoRequestList{2, items};
  Chain down = Down(kqgetserverinfo_20, &first, 11);
  ASSERT_EQ(down.stub, kqgetserverinfo_11);
  auto *converted = static_cast<InfoRequestArgsV11 *>(down.record);
  EXPECT_EQ(converted->items.items, items);
  EXPECT_STREQ(converted->control.user, "Demo");
  ASSERT_NE(converted->control.localeInfo.locale, nullptr);
  EXPECT_NE(converted->control.localeInfo.locale, locale);

  InfoRequestArgs second{};
  second.items = KQServerInfoRequestList{1, items + 1};
  down = Down(kqgetserverinfo_20, &second, 11);
  EXPECT_EQ(down.record, converted);
  EXPECT_EQ(converted->control.localeInfo.locale, nullptr);
  EXPECT_STREQ(converted->control.user, "");
  EXPECT_EQ(converted->items.numItems, 1u);
}

// A protected password that does not decrypt refuses the call: no stand-in
// password goes out in the caller's name.
TEST_F(StepEdges, PasswordThatDoesNotDecryptRefusesTheCall) {
  std::string password(120, 'A');
  GetEntryArgs request{};
  request.control.password = password.data();
  EXPECT_EQ(Down(kqgetentry_20, &request, 11).stub, ConversionErrorStub);
  EXPECT_NE(Refusal(), 0);
  EXPECT_NE(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

// Owners, user names and table names cut to the older limits, never inside
// a character: a text cut into a buffer of its own, a fixed array in place.
TEST_F(StepEdges, NamesCutToTheOlderLimitsAtACharacter) {
  struct Case {
    const char *what;
    std::string owner;
    std::string expected;
  };
  const Case cases[] = {
      {"owner of 40 characters", std::string(40, 'o'), std::string(31, 'o')},
      {"owner of 31 characters whole", std::string(31, 'o'), std::string(31, 'o')},
      {"owner of three-byte characters", Euros(12), Euros(10)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string owner = c.owner;
    SetFilterArgs request{};
    request.owner = owner.data();
    const Chain down = Down(kqsetfilter_20, &request, 11);
    ASSERT_EQ(down.stub, kqsetfilter_11);
    const char *sent = static_cast<SetFilterArgsV11 *>(down.record)->owner;
    EXPECT_EQ(std::string(sent), c.expected);
    EXPECT_NE(sent, request.owner);
    EXPECT_EQ(std::string(request.owner), c.owner);
  }
  GetListGroupArgs groups{};
  const std::string user = Euros(85);  // fills the 255-byte array, no terminator
  std::memcpy(groups.user, user.data(), sizeof groups.user);
  Chain down = Down(kqgetlistgroup_20, &groups, 11);
  ASSERT_EQ(down.stub, kqgetlistgroup_11);
  EXPECT_EQ(std::string(static_cast<GetListGroupArgsV11 *>(down.record)->user), Euros(10));

  std::string name(40, 'n');
  CreateUserArgs newUser{};
  newUser.name = name.data();
  down = Down(kqcreateuser_20, &newUser, 11);
  ASSERT_EQ(down.stub, kqcreateuser_11);
  EXPECT_EQ(std::string(static_cast<CreateUserArgsV10 *>(down.record)->name), std::string(31, 'n'));

  // A view form's table name of 300 bytes keeps at most 255.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";  // two bytes each
  const std::pair<std::string, std::size_t> tables[] = {{std::string(300, 't'), 255},
                                                        {accents, 254}};
  CreateSchemaArgs view{};
  view.schema.schemaType = 3;
  for (const auto &[text, kept] : tables) {
    std::strcpy(view.schema.u.view.viewTableName, text.c_str());
    down = Down(kqcreateschema_20, &view, 11);
    ASSERT_EQ(down.stub, kqcreateschema_11);
    const char *sent = static_cast<CreateSchemaArgsV11 *>(down.record)->schema.u.view.viewTableName;
    EXPECT_EQ(std::string(sent), text.substr(0, kept));
  }
}

// Field limits at step 11/12: attachment limits lose and regain their third
// word; a data type the limits do not know refuses the call with 310.
TEST_F(StepEdges, FieldLimitsAcrossStep11) {
  SetFieldArgs request{};
  request.limit.dataType = 11;
  request.limit.u.attachLimits = KQAttachLimitsStruct{1000, 2, 7};
  Chain down = Down(kqsetfield_20, &request, 11);
  ASSERT_EQ(down.stub, kqsetfield_11);
  const auto &sent = static_cast<SetFieldArgsV11 *>(down.record)->limit;
  EXPECT_EQ(sent.u.attachLimits.enumVal, 1000u);
  EXPECT_EQ(sent.u.attachLimits.userOrTime, 2u);
  request.limit.dataType = 1;
  EXPECT_EQ(Down(kqsetfield_20, &request, 11).stub, ConversionErrorStub);
  EXPECT_EQ(Refusal(), KQ_ERROR_BAD_TYPE);

  Record reply(sizeof(GetFieldResultV11));
  auto *field = reply.as<GetFieldResultV11>();
  field->limit.dataType = 11;
  field->limit.u.attachLimits = KQStatHistoryValue{1000, 2};
  std::memset(field->owner, 'o', sizeof field->owner);  // no terminator
  const Chain up = Up(kqgetfield_11, reply.get(), 11);
  ASSERT_EQ(up.stub, kqgetfield_20);
  const auto *got = static_cast<GetFieldResult *>(up.record);
  EXPECT_EQ(got->limit.u.attachLimits.maxSize, 1000u);
  EXPECT_EQ(got->limit.u.attachLimits.attachType, 2u);
  EXPECT_EQ(got->limit.u.attachLimits.fullTextOptions, 0u);
  EXPECT_EQ(got->bitOption, 0u);
  EXPECT_EQ(std::string(got->owner), std::string(31, 'o'));
  Release(up);
}

// Replies widen their names: 16-byte view locales into 65 bytes (an empty
// one stays empty), 31-byte owners into 255-byte names.
TEST_F(StepEdges, RepliesWidenLocalesAndNames) {
  Record reply(sizeof(GetMultipleVUIsResultV11));
  auto *views = reply.as<GetMultipleVUIsResultV11>();
  views->locales.numItems = 3;
  views->locales.items =
      static_cast<KQEntryIdType *>(rpc::AllocateZeroed(3 * sizeof(KQEntryIdType)));
  std::strcpy(views->locales.items[0], "de_DE");
  std::memset(views->locales.items[2], 'l', sizeof(KQEntryIdType));  // no terminator
  views->owners.numItems = 1;
  views->owners.items =
      static_cast<KQAccessNameType *>(rpc::AllocateZeroed(sizeof(KQAccessNameType)));
  std::strcpy(views->owners.items[0], std::string(30, 'w').c_str());
  const Chain up = Up(kqgetmultiplevuis_11, reply.get(), 11);
  ASSERT_EQ(up.stub, kqgetmultiplevuis_20);
  const auto *got = static_cast<GetMultipleVUIsResult *>(up.record);
  ASSERT_EQ(got->locales.numItems, 3u);
  EXPECT_STREQ(got->locales.items[0], "de_DE");
  EXPECT_STREQ(got->locales.items[1], "");
  EXPECT_EQ(std::string(got->locales.items[2]), std::string(16, 'l'));
  ASSERT_EQ(got->owners.numItems, 1u);
  EXPECT_EQ(std::string(got->owners.items[0]), std::string(30, 'w'));
  Release(up);

  Record users(sizeof(GetListUserResultV11));
  const Chain none = Up(kqgetlistuser_11, users.get(), 11);
  ASSERT_EQ(none.stub, kqgetlistuser_20);
  EXPECT_EQ(static_cast<GetListUserResult *>(none.record)->users.numItems, 0u);
  Release(none);
}

// A bulk transaction of every action type goes down with each embedded
// record in its version-11 form; its results come up by type.
TEST_F(StepEdges, BulkTransactionAcrossStep11) {
  std::string password(120, 'A');
  KQBulkEntryActionStruct actions[8] = {};
  char form[] = "Orders";
  for (uint32_t type = 0; type < 8; ++type) actions[type].actionType = type;
  actions[1].u.createEntry.form = form;
  actions[3].u.deleteEntry.form = form;
  EndBulkEntryTransactionArgs request{};
  request.actions = KQBulkEntryActionList{8, actions};
  Chain down = Down(kqendbulkentrytransaction_20, &request, 11);
  ASSERT_EQ(down.stub, kqendbulkentrytransaction_11);
  const auto &sent = static_cast<EndBulkEntryTransactionArgsV11 *>(down.record)->actions;
  ASSERT_EQ(sent.numItems, 8u);
  for (uint32_t type = 0; type < 8; ++type) EXPECT_EQ(sent.items[type].actionType, type);
  EXPECT_STREQ(sent.items[1].u.createEntry.form, "Orders");
  EXPECT_STREQ(sent.items[3].u.deleteEntry.form, "Orders");
  // Each embedded control record is converted like the call's own.
  actions[2].u.setEntry.control.password = password.data();
  EXPECT_EQ(Down(kqendbulkentrytransaction_20, &request, 11).stub, ConversionErrorStub);

  Record reply(sizeof(EndBulkEntryTransactionResultV11));
  auto &results = reply.as<EndBulkEntryTransactionResultV11>()->results;
  using Result = std::remove_pointer_t<decltype(results.items)>;
  results.numItems = 8;
  results.items = static_cast<Result *>(rpc::AllocateZeroed(8 * sizeof(Result)));
  for (uint32_t type = 0; type < 8; ++type) results.items[type].actionType = type;
  results.items[1].u.entryId.control.sessionId = 11;
  const Chain up = Up(kqendbulkentrytransaction_11, reply.get(), 11);
  ASSERT_EQ(up.stub, kqendbulkentrytransaction_20);
  const auto &got = static_cast<EndBulkEntryTransactionResult *>(up.record)->results;
  ASSERT_EQ(got.numItems, 8u);
  for (uint32_t type = 0; type < 8; ++type) EXPECT_EQ(got.items[type].actionType, type);
  EXPECT_EQ(got.items[1].u.entryId.control.sessionId, 11);
  Release(up);
}

// The replies without a control record, and the encrypted envelope's, keep
// their layout and their version-11 stub.
TEST_F(StepEdges, UserRepliesKeepTheirStub) {
  for (ClientStub stub :
       {kqcreateuser_11, kqdeleteuser_11, kqcreategroup_11, kqdeletegroup_11, kqencryptedcall_11}) {
    KQStatusList bare{0, nullptr};
    const Chain up = Up(stub, &bare, 11);
    EXPECT_EQ(up.stub, stub);
    EXPECT_EQ(up.record, &bare);
  }
}

// ---- step 10/11

// Only the control record changes: everything else of a record is taken
// over as it is, both ways.
TEST_F(StepEdges, EntryGetToVersion10AndBack) {
  char form[] = "Orders", locale[] = "de_DE", charSet[] = "UTF-8", user[] = "Demo", pw[] = "pw";
  GetEntryArgs request{};
  request.control.user = user;
  request.control.password = pw;
  request.control.localeInfo.locale = locale;
  request.control.localeInfo.charSet = charSet;
  request.control.sessionId = 12;
  request.form = form;
  const Chain down = Down(kqgetentry_20, &request, 10);
  ASSERT_EQ(down.stub, kqgetentry_10);
  const auto *sent = static_cast<GetEntryArgsV8 *>(down.record);
  EXPECT_EQ(sent->form, form);
  EXPECT_STREQ(sent->control.user, "Demo");
  EXPECT_STREQ(sent->control.password, "pw");
  EXPECT_STREQ(sent->control.locale, "de_DE");
  EXPECT_EQ(sent->control.sessionId, 12);

  Record reply(sizeof(GetEntryResultV7));
  auto *older = reply.as<GetEntryResultV7>();
  std::strcpy(older->control.locale, "fr_FR");
  std::memset(older->control.user, 'u', sizeof older->control.user);  // no terminator
  older->control.sessionId = 21;
  const Chain up = Up(kqgetentry_10, reply.get(), 10);
  ASSERT_EQ(up.stub, kqgetentry_20);
  const auto *got = static_cast<EntryValuesResult *>(up.record);
  EXPECT_STREQ(got->control.localeInfo.locale, "fr_FR");
  EXPECT_EQ(got->control.localeInfo.charSet, nullptr);
  EXPECT_EQ(std::string(got->control.user), std::string(30, 'u'));
  EXPECT_EQ(got->control.sessionId, 21);
  Release(up);
}

// The language of the older record holds 15 bytes, cut at a character; the
// name of procedure 58 holds 31.
TEST_F(StepEdges, LanguageAndNamesCutForVersion10) {
  const std::string longLanguage = "abcdefghijklmnopqrst";  // 20 characters
  const std::string euroLanguage = Euros(6);                // 18 bytes
  for (const auto &[language, kept] : {std::pair{longLanguage, longLanguage.substr(0, 15)},
                                       {euroLanguage, Euros(5)},
                                       {std::string(), std::string()}}) {
    std::string text = language;
    ControlArgs request{};
    if (!text.empty()) request.control.localeInfo.locale = text.data();
    const Chain down = Down(kqcancel_20, &request, 10);
    ASSERT_EQ(down.stub, kqcancel_10);
    EXPECT_EQ(std::string(static_cast<ControlArgsV7 *>(down.record)->control.locale), kept);
  }
  std::string name(40, 'n');
  Proc58Args proc58{};
  proc58.name = name.data();
  const Chain down = Down(kqproc58_20, &proc58, 10);
  ASSERT_EQ(down.stub, kqproc58_10);
  EXPECT_EQ(std::string(static_cast<Proc58ArgsV7 *>(down.record)->name), std::string(31, 'n'));
}

// A bulk transaction of three actions reaches version 10 as three actions
// with their own control records; its reply comes up as three results of
// the matching kinds.
TEST_F(StepEdges, BulkTransactionOfThreeActionsAcrossStep10) {
  char form[] = "Orders", user[] = "Demo";
  KQBulkEntryActionStruct actions[3] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    actions[i].actionType = i + 1;  // create, set, delete
    actions[i].u.createEntry.control.user = user;
  }
  actions[0].u.createEntry.form = form;
  actions[1].u.setEntry.form = form;
  actions[2].u.deleteEntry.form = form;
  EndBulkEntryTransactionArgs request{};
  request.actions = KQBulkEntryActionList{3, actions};
  const Chain down = Down(kqendbulkentrytransaction_20, &request, 10);
  ASSERT_EQ(down.stub, kqendbulkentrytransaction_10);
  const auto &sent = static_cast<EndBulkEntryTransactionArgsV10 *>(down.record)->actions;
  ASSERT_EQ(sent.numItems, 3u);
  EXPECT_EQ(sent.items[0].actionType, 1u);
  EXPECT_STREQ(sent.items[0].u.createEntry.form, "Orders");
  EXPECT_STREQ(sent.items[0].u.createEntry.control.user, "Demo");
  EXPECT_STREQ(sent.items[1].u.setEntry.form, "Orders");
  EXPECT_STREQ(sent.items[1].u.setEntry.control.user, "Demo");
  EXPECT_STREQ(sent.items[2].u.deleteEntry.form, "Orders");

  Record reply(sizeof(EndBulkEntryTransactionResultV10));
  auto &results = reply.as<EndBulkEntryTransactionResultV10>()->results;
  using Result = std::remove_pointer_t<decltype(results.items)>;
  results.numItems = 3;
  results.items = static_cast<Result *>(rpc::AllocateZeroed(3 * sizeof(Result)));
  for (uint32_t i = 0; i < 3; ++i) results.items[i].actionType = i + 1;
  std::strcpy(results.items[0].u.entryId.entryId, "000000000000001");
  std::strcpy(results.items[0].u.entryId.control.locale, "de");
  const Chain up = Up(kqendbulkentrytransaction_10, reply.get(), 10);
  ASSERT_EQ(up.stub, kqendbulkentrytransaction_20);
  const auto &got = static_cast<EndBulkEntryTransactionResult *>(up.record)->results;
  ASSERT_EQ(got.numItems, 3u);
  EXPECT_EQ(got.items[0].actionType, 1u);
  EXPECT_STREQ(got.items[0].u.entryId.entryId, "000000000000001");
  EXPECT_STREQ(got.items[0].u.entryId.control.localeInfo.locale, "de");
  EXPECT_EQ(got.items[1].actionType, 2u);
  EXPECT_EQ(got.items[2].actionType, 3u);
  Release(up);

  EndBulkEntryTransactionArgs empty{};
  test::CountingAllocatorScope counting;
  Down(kqendbulkentrytransaction_20, &empty, 10);
  const std::size_t first = counting.allocations();
  const Chain again = Down(kqendbulkentrytransaction_20, &empty, 10);
  EXPECT_EQ(counting.allocations(), first);
  EXPECT_EQ(static_cast<EndBulkEntryTransactionArgsV10 *>(again.record)->actions.items, nullptr);
}

// Every block released through a runtime context that looks for a password
// in what it frees.
int passwordsFreed = 0;
constexpr char kPassword[] = "secretpw";
void *ScanningAllocate(uint32_t size) {
  return std::malloc(size);
}
void ScanningRelease(void *pointer) {
  if (pointer == nullptr) return;
  if (memmem(pointer, malloc_usable_size(pointer), kPassword, sizeof kPassword - 1) != nullptr)
    ++passwordsFreed;
  std::free(pointer);
}

// The password forms that a request's conversions wrote (the call's own and
// those of the records a bulk transaction embeds) are wiped before their
// memory goes back.
TEST_F(StepEdges, NoPasswordStaysInReleasedMemory) {
  rpc::RuntimeContext *scanning =
      rpc::CreateRuntimeContext(nullptr, ScanningAllocate, ScanningRelease);
  ASSERT_NE(scanning, nullptr);
  rpc::RuntimeContext *previous = rpc::CurrentRuntimeContext();
  rpc::MakeRuntimeContextCurrent(scanning);
  char password[] = "secretpw";
  KQBulkEntryActionStruct actions[2] = {};
  actions[0].actionType = 1;
  actions[0].u.createEntry.control.password = password;
  actions[1].actionType = 3;
  actions[1].u.deleteEntry.control.password = password;
  EndBulkEntryTransactionArgs request{};
  request.control.password = password;
  request.actions = KQBulkEntryActionList{2, actions};
  passwordsFreed = 0;
  const Chain down = Down(kqendbulkentrytransaction_20, &request, 10);
  EXPECT_EQ(down.stub, kqendbulkentrytransaction_10);
  ReleaseArgCopiesAfterCall(down.stub, down.record);
  ReleaseScratchRecords(scope_.session());
  rpc::MakeRuntimeContextCurrent(previous);
  rpc::DestroyRuntimeContext(scanning);
  EXPECT_EQ(passwordsFreed, 0);
}

// Which stubs of other versions a step passes and which it refuses.
TEST_F(StepEdges, StubsOfOtherVersions) {
  struct Case {
    const char *what;
    ClientStub stub;
    int version;
    ClientStub expected;
  };
  const Case cases[] = {
      {"a rerun of a version-11 role list", kqgetlistrole_11, 12, ConversionErrorStub},
      {"a rerun of a version-11 form list passes", kqgetmultipleschemas_11, 12,
       kqgetmultipleschemas_11},
      {"several fields to version 12", kqcreatemultiplefields_20, 12, ConversionErrorStub},
      {"procedure 137 without its last member", kqproc137_20, 12, kqproc137_12},
      {"an overlay to version 16", kqcreateoverlay_20, 16, ConversionErrorStub},
      {"set and get to version 14", kqsetgetentry_20, 14, ConversionErrorStub},
      {"a debugger call to version 13", kqwfdsetfieldvalues_19, 13, ConversionErrorStub},
      {"the multi-form query at 17 to version 17", kqgetlistentrywithmultischemafields_17, 17,
       kqgetlistentrywithmultischemafields_17},
      {"the encrypted envelope to version 11", kqencryptedcall_20, 11, kqencryptedcall_11},
      {"a procedure that version 12 added, to version 11", kqserviceentry_20, 11,
       ConversionErrorStub},
      {"a rerun of a version-11 entry get passes step 11", kqgetentry_11, 11, kqgetentry_11},
      {"a user created on version 10 as it is", kqcreateuser_20, 10, kqcreateuser_10},
      {"entry blocks, which version 10 lacks", kqgetlistentryblocks_20, 10, ConversionErrorStub},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Record request(4096);
    const Chain down = Down(c.stub, request.get(), c.version);
    EXPECT_EQ(down.stub, c.expected);
    if (c.expected == ConversionErrorStub) {
      EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
    }
  }
  // ConversionErrorStub passes every step.
  int cell = 0;
  const Chain refused = Down(ConversionErrorStub, &cell, 12);
  EXPECT_EQ(refused.stub, ConversionErrorStub);
  EXPECT_EQ(refused.record, &cell);
}

// Procedures 138 and 139 are converted into records of their own, and a
// thousand calls hold no more memory than the first: what the conversions
// allocated (converted actions, control records, cut owners) goes after
// each call.
TEST_F(StepEdges, RepeatedCallsHoldNoMoreThanTheFirst) {
  Proc138Args proc138{};
  KQActiveLinkActionStruct actions[2] = {};
  actions[0].action = 18;
  actions[1].action = 3;
  std::string owner(40, 'o');
  char locale[] = "de_DE";
  CreateActiveLinkArgs activeLink{};
  activeLink.control.localeInfo.locale = locale;
  activeLink.ifActions = KQActiveLinkActionList{2, actions};
  activeLink.elseActions = KQActiveLinkActionList{2, actions};
  activeLink.owner = owner.data();
  test::CountingAllocatorScope counting;
  std::size_t afterFirst = 0;
  for (int call = 0; call < 1000; ++call) {
    for (const auto &[stub, record, version] :
         {std::tuple<ClientStub, void *, int>{kqproc138_20, &proc138, 12},
          {kqcreateactivelink_20, &activeLink, 12},
          {kqcreateactivelink_20, &activeLink, 11},
          {kqcreateactivelink_20, &activeLink, 10}}) {
      const Chain down = Down(stub, record, version);
      ASSERT_NE(down.stub, ConversionErrorStub);
      ReleaseArgCopiesAfterCall(down.stub, down.record);
    }
    if (call == 0) afterFirst = counting.live();
  }
  EXPECT_EQ(counting.live(), afterFirst);
  // What stays is the scratch records themselves, released with the session.
  ReleaseScratchRecords(scope_.session());
  EXPECT_EQ(counting.live(), 0u);
}

// Version 9 takes the authentication text alone: the client string loses
// its count and the client address, keeps its length and is zero behind the
// text. What does not hold the form stays as it is.
TEST(ClientString, UnwrapKeepsTheAuthenticationTextOnly) {
  struct Case {
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("12:abcdefghijkl:10.0.0.1", 24),
       std::string("abcdefghijkl") + std::string(12, '\0')},
      {std::string("0::10.0.0.1", 11), std::string(11, '\0')},
      {std::string("no colon", 8), std::string("no colon", 8)},
      {std::string("99:ab:cd", 8), std::string("99:ab:cd", 8)},
      {std::string("5:ab:c", 6), std::string("5:ab:c", 6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    std::string bytes = c.given;
    RPCControlStructV7 control{};
    control.clientString.numItems = static_cast<uint32_t>(bytes.size());
    control.clientString.bytes = reinterpret_cast<unsigned char *>(bytes.data());
    UnwrapClientString(control);
    EXPECT_EQ(control.clientString.numItems, c.given.size());
    EXPECT_EQ(bytes, c.expected);
  }
  RPCControlStructV7 empty{};
  UnwrapClientString(empty);
  EXPECT_EQ(empty.clientString.bytes, nullptr);
}

// The caller's client string is the newest layout's; the copy of version 10
// is unwrapped, once, and the caller's stays whole.
TEST_F(StepEdges, Version9GetsTheAuthenticationTextInACopy) {
  std::string client("4:auth:host", 11);
  GetEntryArgs request{};
  request.control.clientString.numItems = static_cast<uint32_t>(client.size());
  request.control.clientString.bytes = reinterpret_cast<unsigned char *>(client.data());
  const Chain chain = Down(kqgetentry_20, &request, 9);
  ASSERT_EQ(chain.stub, kqgetentry_9);
  const auto &sent = static_cast<GetEntryArgsV8 *>(chain.record)->control.clientString;
  ASSERT_EQ(sent.numItems, 11u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(sent.bytes), 11),
            std::string("auth\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(client, std::string("4:auth:host", 11));
}

// Export control, import options and group passwords at the step to 9.
TEST_F(StepEdges, Version9ChecksExportControlAndCutsImportOptions) {
  ExportArgs exported{};
  exported.exportControl.option = 1;
  Down(kqexport_20, &exported, 9);
  EXPECT_EQ(Refusal(), KQ_ERROR_EXPORT_OPTION_NOT_SUPPORTED);
  exported.exportControl.option = 0;
  EXPECT_EQ(Down(kqexport_20, &exported, 9).stub, kqexport_9);
  EXPECT_EQ(Refusal(), 0);

  ImportArgs imported{};
  imported.importOption = 19;
  const Chain chain = Down(kqimport_20, &imported, 9);
  ASSERT_EQ(chain.stub, kqimport_9);
  EXPECT_EQ(static_cast<ImportCommonArgsV8 *>(chain.record)->importOption, 3u);
  EXPECT_EQ(imported.importOption, 19u);
}

// Version 9 reads the group list's password in the 30-character scrambled
// form, keyed by the control record's operation time: a clear password is
// scrambled as it is, the 120-character encrypted form after it is
// decrypted, and a form that does not decrypt as it then stands (empty);
// no password stays none. The caller's request keeps its own text.
TEST_F(StepEdges, GroupListPasswordIsScrambledForVersion9) {
  constexpr uint32_t kOperationTime = 1700000123;
  const auto scrambled = [&](const char *clear) {
    char form[64] = {};
    std::strncpy(form, clear, sizeof form - 1);
    crypto::ScramblePassword(kOperationTime, form);
    return std::string(form);
  };
  char encrypted[api::kProtectedListPasswordSize];
  ASSERT_EQ(api::ProtectListPassword("secret", encrypted), 0);
  ASSERT_EQ(std::strlen(encrypted), 120u);
  char empty[] = "", clear[] = "secret", thirty[] = "abcdefghijklmnopqrstuvwxyz0123";
  std::string garbage(200, 'Q');
  struct Case {
    const char *name;
    char *password;
    std::string expected;  // the text on the wire
  };
  const Case cases[] = {
      {"none", nullptr, ""},
      {"empty", empty, ""},
      {"clear", clear, scrambled("secret")},
      {"thirty characters", thirty, scrambled(thirty)},
      {"encrypted", encrypted, scrambled("secret")},
      {"not decrypting", garbage.data(), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GetListGroupArgs request{};
    request.control.operationTime = static_cast<KQTimestamp>(kOperationTime);
    request.password = c.password;
    const Chain down = Down(kqgetlistgroup_20, &request, 9);
    ASSERT_EQ(down.stub, kqgetlistgroup_9);
    const char *sent = static_cast<GetListGroupArgsV8 *>(down.record)->password;
    EXPECT_EQ(std::string(sent != nullptr ? sent : ""), c.expected);
    EXPECT_EQ(request.password, c.password);
    if (!c.expected.empty()) {
      EXPECT_EQ(c.expected.size(), 30u);
    }
  }
  EXPECT_EQ(std::string(garbage), std::string(200, 'Q'));
  // The clear text comes back from the form under the same key.
  char back[64] = {};
  std::strcpy(back, scrambled("secret").c_str());
  crypto::UnscramblePassword(kOperationTime, back);
  EXPECT_STREQ(back, "secret");
}

// Requests that version 9 cannot express are refused before anything is
// sent: several views by id, and a vendor field mapping.
TEST_F(StepEdges, Version9RefusesWhatItCannotExpress) {
  Record views(test::Layout(FindStubInfo(kqgetmultiplevuis_20)->argumentRecord).size);
  Down(kqgetmultiplevuis_20, views.get(), 9);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  SetFieldArgs field{};
  field.mapping.fieldType = 5;
  Down(kqsetfield_20, &field, 9);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

// The sample names of version 10 and a guide call's field assignments have
// no place in version 9: left empty the records go down, set they are
// refused before anything is sent.
TEST_F(StepEdges, Version9RefusesSampleNamesAndGuideAssignments) {
  KQFieldAssignStruct assigned{};
  auto table = [&](const std::function<void(KQTableLimitsStructV10 &)> &set) {
    CreateFieldArgs field{};
    field.limit.dataType = KQ_DATA_TYPE_TABLE;
    set(field.limit.u.tableLimits);
    return Down(kqcreatefield_20, &field, 9);
  };
  auto guide = [&](const std::function<void(KQCallGuideStruct &)> &set) {
    KQActiveLinkActionStruct action{};
    action.action = KQ_ACTIVE_LINK_ACTION_CALL_GUIDE;
    set(action.u.callGuide);
    CreateActiveLinkArgs link{};
    link.ifActions = {1, &action};
    return Down(kqcreateactivelink_20, &link, 9);
  };
  struct Case {
    const char *what;
    std::function<Chain(bool set)> down;
  };
  const Case cases[] = {
      {"a table's sample form",
       [&](bool set) {
         return table([&](auto &t) { std::strcpy(t.sampleSchema, set ? "Orders" : ""); });
       }},
      {"a table's sample server",
       [&](bool set) {
         return table([&](auto &t) { std::strcpy(t.sampleServer, set ? "@" : ""); });
       }},
      {"a query menu's sample server",
       [&](bool set) {
         CreateCharMenuArgs menu{};
         menu.menu.menuType = KQ_CHAR_MENU_QUERY;
         std::strcpy(menu.menu.u.menuQuery.sampleServer, set ? "@" : "");
         return Down(kqcreatecharmenu_20, &menu, 9);
       }},
      {"a push-fields action's sample form",
       [&](bool set) {
         KQFilterActionStruct action{};
         action.action = KQ_FILTER_ACTION_PUSH_FIELDS;
         std::strcpy(action.u.pushFields.sampleSchema, set ? "Orders" : "");
         CreateFilterArgs filter{};
         filter.ifActions = {1, &action};
         return Down(kqcreatefilter_20, &filter, 9);
       }},
      {"a guide call's output values",
       [&](bool set) {
         return guide([&](auto &g) {
           if (set) g.outputValueFieldPairs = {1, &assigned};
         });
       }},
      {"a guide call's sample server",
       [&](bool set) {
         return guide([&](auto &g) { std::strcpy(g.sampleServer, set ? "@" : ""); });
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(c.down(false).stub, ConversionErrorStub) << Refusal();
    EXPECT_EQ(c.down(true).stub, ConversionErrorStub);
    EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  }
}

// A group list of version 9 gains the word of version 10: 1 for the
// administrator group (id 7), 0 for any other.
TEST_F(StepEdges, AdministratorGroupOfVersion9IsMarked) {
  auto *reply =
      static_cast<GetListGroupResultV7 *>(rpc::AllocateZeroed(sizeof(GetListGroupResultV7)));
  ASSERT_NE(reply, nullptr);
  reply->groups.numItems = 2;
  reply->groups.items =
      static_cast<KQGroupInfoStructV7 *>(rpc::AllocateZeroed(2 * sizeof(KQGroupInfoStructV7)));
  ASSERT_NE(reply->groups.items, nullptr);
  reply->groups.items[0].groupId = 7;
  reply->groups.items[1].groupId = 3;
  const Chain chain = Up(kqgetlistgroup_9, reply, 9);
  ASSERT_EQ(chain.stub, kqgetlistgroup_20);
  const auto *groups = static_cast<GetListGroupResult *>(chain.record);
  ASSERT_EQ(groups->groups.numItems, 2u);
  EXPECT_EQ(groups->groups.items[0].word4, 1u);
  EXPECT_EQ(groups->groups.items[1].word4, 0u);
  Release(chain);
  rpc::Release(reply);
}

// A list-with-fields reply of version 9 keeps its structured layout under
// the version-10 stub, and the call's context says so for the list call and
// for the engine, which skips the step to 11 for it.
TEST_F(StepEdges, StructuredListReplyKeepsItsLayout) {
  GetListEntryWithFieldsResultV7 reply{};
  CallContext context{kqgetlistentrywithfields_9, &scope_.session()};
  EXPECT_EQ(ConvertResultStep(10, context, &reply), &reply);
  EXPECT_EQ(context.currentStub, kqgetlistentrywithfields_10);
  ASSERT_NE(context.keptLayout, nullptr);
  EXPECT_EQ(context.keptLayout->stub, kqgetlistentrywithfields_9);
}

// Version 8 knows no currency, date or time of day: entry values and new
// fields of those types are refused with 283, also where version 9 takes
// them; anything else goes on. The XML entry calls are refused.
TEST_F(StepEdges, Version8RefusesTypesAndCallsItLacks) {
  KQFieldValueStruct value{};
  value.value.dataType = KQ_DATA_TYPE_CURRENCY;
  CreateEntryArgs created{};
  created.values = {1, &value};
  EXPECT_EQ(Down(kqcreateentry_20, &created, 9).stub, kqcreateentry_9);
  Down(kqcreateentry_20, &created, 8);
  EXPECT_EQ(Refusal(), KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER);
  value.value.dataType = KQ_DATA_TYPE_INTEGER;
  EXPECT_EQ(Down(kqcreateentry_20, &created, 8).stub, kqcreateentry_8);

  CreateFieldArgs field{};
  field.dataType = 13;
  Down(kqcreatefield_20, &field, 8);
  EXPECT_EQ(Refusal(), KQ_ERROR_DATATYPE_NOT_SUPPORTED_BY_SERVER);

  Record request(test::Layout(FindStubInfo(kqxmlgetentry_20)->argumentRecord).size);
  Down(kqxmlgetentry_20, request.get(), 8);
  EXPECT_EQ(Refusal(), KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
}

// Version 8 takes signal codes without their arguments: a signal list goes
// down only when no signal has an argument (none, or a text without
// characters, which travel alike), as the list of its codes; any argument
// refuses the call. Version 9 takes the list as it is, and the caller's
// list is left as it was.
TEST_F(StepEdges, SignalsReachVersion8OnlyWithoutArguments) {
  char empty[] = "", blank[] = " ", reload[] = "reload";
  struct Case {
    const char *name;
    std::vector<KQSignalStruct> signals;
    int refusal;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"no signal", {}, 0, {}},
      {"no arguments", {{1, nullptr}, {4, empty}, {9, nullptr}}, 0, {1, 4, 9}},
      {"the highest code", {{0xFFFFFFFFu, nullptr}}, 0, {-1}},
      {"an argument", {{1, nullptr}, {2, reload}}, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, {}},
      {"a blank argument", {{3, blank}}, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KQSignalStruct> signals = c.signals;
    SignalArgs request{};
    request.signals.numItems = static_cast<uint32_t>(signals.size());
    request.signals.items = signals.empty() ? nullptr : signals.data();

    const Chain nine = Down(kqsignal_20, &request, 9);
    ASSERT_EQ(nine.stub, kqsignal_9);
    EXPECT_EQ(static_cast<SignalArgsV9 *>(nine.record)->signals.items, request.signals.items);

    const Chain down = Down(kqsignal_20, &request, 8);
    EXPECT_EQ(Refusal(), c.refusal);
    if (c.refusal != 0) {
      EXPECT_EQ(down.stub, ConversionErrorStub);
    } else {
      ASSERT_EQ(down.stub, kqsignal_8);
      const KQContainerTypeList &sent = static_cast<SignalArgsV7 *>(down.record)->signalTypes;
      EXPECT_EQ(std::vector<int32_t>(sent.items, sent.items + sent.numItems), c.codes);
    }
    ASSERT_EQ(request.signals.items, signals.empty() ? nullptr : signals.data());
    for (std::size_t i = 0; i < signals.size(); ++i) {
      EXPECT_EQ(signals[i].fileLocation, c.signals[i].fileLocation);
      EXPECT_EQ(signals[i].filename, c.signals[i].filename);
    }
  }
}

}  // namespace
}  // namespace kq::compat
