// The workflow debugger and the escalation run at the loopback server: every
// call sends what it was given and hands back what the server answered;
// every output is required; breakpoints travel with their conditions in
// place.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "api/admin/admin_fixture.h"
#include "kq/release.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// Procedure numbers under which AdminServer records and answers the debugger and escalation calls.
enum Procedure : uint32_t {
  kExecute = 159,
  kLocation = 160,
  kGetValues = 161,
  kSetValues = 162,
  kGetMode = 164,
  kSetMode = 165,
  kFilterQual = 167,
  kQualifierResult = 168,
  kRunEscalation = 169,
  kTerminate = 170,
  kKeyword = 174,
  kSetBreakpoint = 175,
  kClearBreakpoint = 176,
  kListBreakpoints = 177,
  kClearAll = 178,
  kUserContext = 179,
};

class DebuggerTest : public AdminTest {
 protected:
  // The number a FlagArgs request of the procedure carried last.
  uint32_t FlagOf(uint32_t procedure) {
    // 0xDEAD is returned when no call was received or its bytes didn't decode, a number no test
    // expects, so a missing request fails the comparison.
    auto sent = Last<FlagArgs>(procedure, xdr_FlagArgs);
    return sent && sent->ok ? sent->record.flag : 0xDEADu;
  }
};

TEST_F(DebuggerTest, CallsThatSendANumberOrNothingReachTheServer) {
  struct Case {
    uint32_t procedure;
    std::function<int(KQStatusList *)> call;
    uint32_t flag;  // 0xFFFF: the request carries none
  };
  KQControlStruct *control = &control_;
  // Each case captures the control pointer by value and is paired with the flag its request must
  // carry.
  const Case cases[] = {
      {kSetMode, [control](KQStatusList *s) { return KQWfdSetDebugMode(control, 4, s); }, 4},
      {kTerminate, [control](KQStatusList *s) { return KQWfdTerminateAPI(control, 6, s); }, 6},
      {kClearBreakpoint, [control](KQStatusList *s) { return KQWfdClearBreakpoint(control, 8, s); },
       8},
      {kClearAll, [control](KQStatusList *s) { return KQWfdClearAllBreakpoints(control, s); },
       0xFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.procedure);
    // The server answers with a single status entry of type 1; the call must return 1 and hand
    // back exactly that entry.
    admin_->SetStatuses(c.procedure, {{1, 777, "noted"}});
    OwnedStatus status;
    EXPECT_EQ(c.call(&status), 1) << Describe(status);
    EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{1, 777}}));
    // Each call must reach the server exactly once.
    ASSERT_EQ(admin_->Received(c.procedure).size(), 1u);
    // Clear-all carries no number, so its request isn't decoded as FlagArgs.
    if (c.flag != 0xFFFF) {
      EXPECT_EQ(FlagOf(c.procedure), c.flag);
    }
  }

  OwnedStatus qualifier;
  // The qualifier result 1 must arrive as the decoded record's result field.
  ASSERT_EQ(KQWfdSetQualifierResult(&control_, 1, &qualifier), 0) << Describe(qualifier);
  auto result = Last<WfdSetQualifierResultArgs>(kQualifierResult, xdr_WfdSetQualifierResultArgs);
  ASSERT_TRUE(result && result->ok);
  EXPECT_EQ(result->record.result, 1);
  OwnedStatus escalation;
  ASSERT_EQ(KQRunEscalation(&control_, "Nightly", &escalation), 0) << Describe(escalation);
  auto name = Last<NameArgs>(kRunEscalation, xdr_NameArgs);
  ASSERT_TRUE(name && name->ok);
  EXPECT_STREQ(name->record.name, "Nightly");
}

TEST_F(DebuggerTest, ExecuteModeLocationAndKeywordComeBack) {
  // The three outputs are answered with 1, 2 and 3.
  admin_->Answer<FlagArgs, UintTripleResult>(kExecute, [](const FlagArgs &, UintTripleResult &r) {
    r.first = 1;
    r.second = 2;
    r.third = 3;
  });
  admin_->Answer<ControlArgs, UintResult>(kGetMode,
                                          [](const ControlArgs &, UintResult &r) { r.value = 9; });
  // The reply's entry-id list points at this local id, which lives until the test ends.
  KQEntryIdType id = "000000000000007";
  admin_->Answer<FlagArgs, WfdGetCurrentLocationResult>(
      kLocation, [&id](const FlagArgs &, WfdGetCurrentLocationResult &r) {
        r.location.firstText = const_cast<char *>("Orders");
        r.location.secondText = const_cast<char *>("Filter A");
        r.location.entryIds = KQEntryIdList{1, &id};
        r.location.thirdText = const_cast<char *>("third");
        r.location.firstNumber = 5;
        r.location.firstFlag = 1;
        r.location.secondNumber = 6;
        r.location.fourthText = const_cast<char *>("fourth");
        r.location.secondFlag = 1;
      });
  admin_->Answer<FlagArgs, WfdGetKeywordValueResult>(
      kKeyword, [](const FlagArgs &, WfdGetKeywordValueResult &r) {
        r.value.dataType = KQ_DATA_TYPE_CHAR;
        r.value.u.charVal = const_cast<char *>("Demo");
      });

  unsigned a = 0, b = 0, c = 0;
  OwnedStatus status;
  ASSERT_EQ(KQWfdExecute(&control_, 2, &a, &b, &c, &status), 0) << Describe(status);
  EXPECT_EQ(FlagOf(kExecute), 2u);
  // 321 only comes out for a=1, b=2, c=3: outputs handed back in a wrong order, such as a=2 and
  // b=1, give 312.
  EXPECT_EQ(a + 10 * b + 100 * c, 321u);
  unsigned mode = 0;
  ASSERT_EQ(KQWfdGetDebugMode(&control_, &mode, &status), 0);
  EXPECT_EQ(mode, 9u);

  // The location is zero-initialised and its allocated parts are released with
  // FreeKQWfdCurrentLocation once checked.
  KQWfdLocationStruct location{};
  ASSERT_EQ(KQWfdGetCurrentLocation(&control_, 3, &location, &status), 0);
  EXPECT_EQ(FlagOf(kLocation), 3u);
  EXPECT_STREQ(location.firstText, "Orders");
  EXPECT_STREQ(location.fourthText, "fourth");
  ASSERT_EQ(location.entryIds.numItems, 1u);
  EXPECT_STREQ(location.entryIds.items[0], "000000000000007");
  EXPECT_EQ(location.secondNumber, 6u);
  EXPECT_EQ(location.secondFlag, 1);
  FreeKQWfdCurrentLocation(&location, 0);

  KQValueStruct value{};
  ASSERT_EQ(KQWfdGetKeywordValue(&control_, 11, &value, &status), 0);
  EXPECT_EQ(FlagOf(kKeyword), 11u);
  EXPECT_STREQ(value.u.charVal, "Demo");
  FreeKQValueStruct(&value, 0);
}

TEST_F(DebuggerTest, FieldValuesQualifierAndUserContextTravelBothWays) {
  // The reply's second list points at this local item; the first list in the reply is left empty.
  KQFieldValueStruct item{536870913, {}};
  item.value.dataType = KQ_DATA_TYPE_INTEGER;
  item.value.u.intVal = 12;
  admin_->Answer<FlagArgs, WfdGetFieldValuesResult>(
      kGetValues, [&item](const FlagArgs &, WfdGetFieldValuesResult &r) {
        r.secondValues = KQFieldValueList{1, &item};
      });
  KQQualifierStruct none{};
  admin_->Answer<ControlArgs, WfdGetFilterQualResult>(
      kFilterQual,
      [](const ControlArgs &, WfdGetFilterQualResult &r) { r.qualifier.operation = 0; });
  uint32_t ids[] = {1, 2, 3};
  admin_->Answer<FlagArgs, WfdGetUserContextResult>(
      kUserContext, [&ids](const FlagArgs &, WfdGetUserContextResult &r) {
        std::strcpy(r.context.userName, "Bob");
        r.context.firstNumber = 1;
        r.context.fourthNumber = 4;
        r.context.fifthNumber = 5;
        r.context.ids = KQInternalIdList{3, ids};
        r.context.secondFlag = 1;
      });

  KQFieldValueList first{}, second{};
  OwnedStatus status;
  ASSERT_EQ(KQWfdGetFieldValues(&control_, 1, &first, &second, &status), 0) << Describe(status);
  // The empty first list comes back with a count of 0 while the second holds the one item.
  EXPECT_EQ(first.numItems, 0u);
  ASSERT_EQ(second.numItems, 1u);
  EXPECT_EQ(second.items[0].value.u.intVal, 12);
  // The list just received is sent back as the first values with nullptr as the second; the wire
  // shows the second as 0 items.
  ASSERT_EQ(KQWfdSetFieldValues(&control_, &second, nullptr, &status), 0);
  auto sent = Last<WfdSetFieldValuesArgs>(kSetValues, xdr_WfdSetFieldValuesArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(sent->record.firstValues.numItems, 1u);
  EXPECT_EQ(sent->record.secondValues.numItems, 0u);
  FreeKQFieldValueList(&first, 0);
  FreeKQFieldValueList(&second, 0);

  KQQualifierStruct qualifier{};
  // The qualifier starts at 99 so the call must overwrite it with the server's operation 0.
  qualifier.operation = 99;
  ASSERT_EQ(KQWfdGetFilterQual(&control_, &qualifier, &status), 0);
  EXPECT_EQ(qualifier.operation, none.operation);

  KQWfdUserContextStruct context{};
  ASSERT_EQ(KQWfdGetUserContext(&control_, 2, &context, &status), 0);
  EXPECT_STREQ(context.userName, "Bob");
  EXPECT_EQ(context.fourthNumber, 4u);
  EXPECT_EQ(context.fifthNumber, 5u);
  ASSERT_EQ(context.ids.numItems, 3u);
  EXPECT_EQ(context.ids.items[2], 3u);
  EXPECT_EQ(context.secondFlag, 1);
  FreeKQInternalIdList(&context.ids, 0);
}

TEST_F(DebuggerTest, BreakpointsTravelWithTheirConditionsInPlace) {
  char first[] = "Filter A", secondName[] = "Orders";
  // The breakpoint is sent without a condition (nullptr).
  KQWfdBreakpointStruct breakpoint{3, 1, 4, nullptr, first, secondName, 5, 6, 1};
  OwnedStatus status;
  ASSERT_EQ(KQWfdSetBreakpoint(&control_, &breakpoint, &status), 0) << Describe(status);
  auto sent = Last<WfdSetBreakpointArgs>(kSetBreakpoint, xdr_WfdSetBreakpointArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(sent->record.breakpoint.breakpointNumber, 3u);
  EXPECT_EQ(sent->record.breakpoint.condition, nullptr);  // operation 0 on the wire
  EXPECT_STREQ(sent->record.breakpoint.secondName, "Orders");
  OwnedStatus missing;
  // A null breakpoint is refused with status type 2 and an entry {2, 233}.
  EXPECT_EQ(KQWfdSetBreakpoint(&control_, nullptr, &missing), 2);
  EXPECT_EQ(Entries(missing), (std::vector<std::pair<unsigned, int>>{{2, 233}}));

  // An empty list: count 0 and no array.
  KQWfdBreakpointList list{7, reinterpret_cast<KQWfdBreakpointStruct *>(&list)};
  ASSERT_EQ(KQWfdListBreakpoints(&control_, &list, &status), 0);
  EXPECT_EQ(list.numItems, 0u);
  EXPECT_EQ(list.items, nullptr);

  KQRelOpStruct relation{};
  relation.operation = 1;
  relation.left.tag = 1;
  relation.left.u.fieldId = 7;
  relation.right.tag = 1;
  relation.right.u.fieldId = 8;
  KQQualifierStruct condition{};
  condition.operation = 4;
  condition.u.relOp = &relation;
  // Two copies of the breakpoint, and only the second gets a condition.
  KQWfdBreakpointStruct answered[2] = {breakpoint, breakpoint};
  answered[1].condition = &condition;
  admin_->Answer<ControlArgs, WfdListBreakpointsResult>(
      kListBreakpoints, [&answered](const ControlArgs &, WfdListBreakpointsResult &r) {
        r.breakpoints = KQWfdBreakpointList{2, answered};
      });
  ASSERT_EQ(KQWfdListBreakpoints(&control_, &list, &status), 0) << Describe(status);
  ASSERT_EQ(list.numItems, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    // Both items come back with a condition, the one sent without as a qualifier of operation 0.
    ASSERT_NE(list.items[i].condition, nullptr);
    EXPECT_STREQ(list.items[i].firstName, "Filter A");
  }
  EXPECT_EQ(list.items[0].condition->operation, 0u);
  ASSERT_EQ(list.items[1].condition->operation, 4u);
  EXPECT_EQ(list.items[1].condition->u.relOp->right.u.fieldId, 8u);
  for (uint32_t i = 0; i < 2; ++i) {
    // Every part the client allocated for the list is released, then the array itself.
    FreeKQQualifierStruct(list.items[i].condition, 1);
    KQFree(list.items[i].firstName);
    KQFree(list.items[i].secondName);
  }
  KQFree(list.items);
}

TEST_F(DebuggerTest, EveryOutputIsRequired) {
  unsigned number = 0;
  KQFieldValueList values{};
  struct Case {
    const char *name;
    std::function<int(KQStatusList *)> call;
  };
  KQControlStruct *c = &control_;
  // Each case leaves out exactly one output of its call.
  const Case cases[] = {
      {"execute",
       [&](KQStatusList *s) { return KQWfdExecute(c, 1, &number, nullptr, &number, s); }},
      {"location", [&](KQStatusList *s) { return KQWfdGetCurrentLocation(c, 1, nullptr, s); }},
      {"values", [&](KQStatusList *s) { return KQWfdGetFieldValues(c, 1, &values, nullptr, s); }},
      {"mode", [&](KQStatusList *s) { return KQWfdGetDebugMode(c, nullptr, s); }},
      {"qualifier", [&](KQStatusList *s) { return KQWfdGetFilterQual(c, nullptr, s); }},
      {"keyword", [&](KQStatusList *s) { return KQWfdGetKeywordValue(c, 1, nullptr, s); }},
      {"context", [&](KQStatusList *s) { return KQWfdGetUserContext(c, 1, nullptr, s); }},
      {"breakpoints", [&](KQStatusList *s) { return KQWfdListBreakpoints(c, nullptr, s); }},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    OwnedStatus status;
    EXPECT_EQ(test.call(&status), 2);
    EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 105}}));
  }
  // None of the refused calls reached the server.
  EXPECT_TRUE(admin_->Procedures().empty());
  // With all outputs given but a null status list, the call returns 4.
  EXPECT_EQ(KQWfdGetDebugMode(c, &number, nullptr), 4);
}

}  // namespace
}  // namespace kq::test
