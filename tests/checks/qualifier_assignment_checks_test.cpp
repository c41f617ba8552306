/*
 * Tests the checks of qualifier trees, relational and arithmetic operations, their operands, and
 * every kind of assignment, including DDE. Small helpers build value-initialized structures with
 * one tag or type set; a lambda fills the matching union arm. Each case runs one check through
 * Checked, and ExpectFaults compares the recorded status numbers in order. Some checks rewrite
 * their input: a unary minus resets its unused left side, and the DDE check fills missing texts
 * with C-heap strings that the test releases with std::free.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "checks/assignment_checks.h"
#include "checks/checks_fixture.h"
#include "checks/qualifier_checks.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

// A node of operation 5. It passes as a branch of an and node and on its own as the root.
KQQualifierStruct Field() {
  KQQualifierStruct q{};
  q.operation = 5;
  return q;
}

TEST(QualifierChecks, TreeShapes) {
  // The leaf is used as both branches of andNode, and pointing at the same node twice passes.
  KQQualifierStruct leaf = Field(), empty{}, bad{};
  bad.operation = 6;
  KQQualifierStruct andNode{}, notNode{};
  andNode.operation = 1;
  andNode.u.andor = {&leaf, &leaf};
  notNode.operation = 3;
  notNode.u.notQual = &andNode;
  struct Case {
    const char *label;
    KQQualifierStruct *qualifier;
    bool allowEmpty;
    std::vector<int> numbers;
  };
  // Copies of andNode with one branch changed, so each case differs from a valid tree in exactly
  // one place.
  KQQualifierStruct halfAnd = andNode;
  halfAnd.u.andor.right = nullptr;
  KQQualifierStruct emptyBelow = andNode;
  emptyBelow.u.andor.right = &empty;
  KQQualifierStruct notOfNothing{};
  notOfNothing.operation = 3;
  // Null passes even when emptiness is not allowed. A zeroed root passes only with allowEmpty
  // true. An empty node below the root, or a not node with no child, is refused either way, so
  // allowEmpty applies to the root alone.
  const Case cases[] = {
      {"null, not allowed empty", nullptr, false, {}},
      {"empty root allowed", &empty, true, {}},
      {"empty root not allowed", &empty, false, {KQ_ERROR_QUALIFIER_INCOMPLETE}},
      {"operation 6", &bad, true, {KQ_ERROR_BAD_QUALIFIER_OPERATION}},
      {"and of two fields", &andNode, false, {}},
      {"not of an and", &notNode, false, {}},
      {"and without its right branch", &halfAnd, false, {KQ_ERROR_QUALIFIER_INCOMPLETE}},
      {"empty below the root", &emptyBelow, true, {KQ_ERROR_QUALIFIER_INCOMPLETE}},
      {"not of nothing", &notOfNothing, true, {KQ_ERROR_QUALIFIER_INCOMPLETE}},
  };
  for (const Case &c : cases)
    ExpectFaults(Checked([&](KQStatusList *s) {
                   return CheckQualifier(c.qualifier, c.allowEmpty, kBytes, s);
                 }),
                 c.numbers, c.label);
}

// An operand of the tag whose arm is set by `set`.
template <class Set>
KQFieldValueOrArithStruct Operand(uint32_t tag, Set set) {
  // The operand is value-initialized, so every union arm that set leaves alone is zero.
  KQFieldValueOrArithStruct operand{};
  operand.tag = tag;
  set(operand.u);
  return operand;
}
KQFieldValueOrArithStruct Operand(uint32_t tag) {
  return Operand(tag, [](auto &) {});
}

KQCurrencyPartStruct CurrencyPart(uint32_t part, const char *code = "") {
  KQCurrencyPartStruct currency{};
  currency.partTag = part;
  // Copies at most four bytes with no terminator; the remaining bytes stay zero from
  // value-initialization. "EURO" fills all four copied bytes.
  std::memcpy(currency.currencyCode, code, std::min<std::size_t>(std::strlen(code), 4));
  return currency;
}

// Builds a query operand from its form, server, value field and multi-match option.
KQQueryValueStruct QueryOperand(const char *form, const char *server, KQInternalId field,
                                uint32_t multiMatch) {
  KQQueryValueStruct query{};
  Put(query.formName, form);
  Put(query.server, server);
  query.valueField = field;
  query.multiMatch = multiMatch;
  return query;
}

TEST(QualifierChecks, RelationalOperationsAndOperands) {
  // Each currency part or query is a named local, because the operands built below keep pointers
  // to them for the whole table.
  KQCurrencyPartStruct part3 = CurrencyPart(3), euro = CurrencyPart(4, "EUR"),
                       eu = CurrencyPart(4, "EU"), four = CurrencyPart(4, "EURO"),
                       part5 = CurrencyPart(5);
  KQQueryValueStruct query = QueryOperand("F", "S", 8, 3), noForm = QueryOperand("", "", 0, 0),
                     noServer = QueryOperand("F", "", 0, 0), noField = QueryOperand("F", "S", 0, 3),
                     multi4 = QueryOperand("F", "S", 8, 4);
  auto variable = [](uint32_t number) {
    return Operand(52, [=](auto &u) { u.variable = number; });
  };
  auto history = [](uint32_t userOrTime) {
    return Operand(4, [=](auto &u) { u.statHistory.userOrTime = userOrTime; });
  };
  // Captures the part by reference and stores its address in the operand, so the part must outlive
  // the case table.
  auto currency = [](uint32_t tag, KQCurrencyPartStruct &part) {
    return Operand(tag, [&](auto &u) { u.currencyField = &part; });
  };
  auto queried = [](KQQueryValueStruct &q) {
    return Operand(53, [&](auto &u) { u.queryValue = &q; });
  };
  struct Case {
    const char *label;
    KQFieldValueOrArithStruct operand;
    std::vector<int> numbers;
  };
  // Tags 1, 99 and 51 pass, while 7 and 12 are refused. Local variable 10 passes and 11 is
  // refused. Currency parts 3 and 4 pass, part 5 is refused, and part 4 needs a three-character
  // code. A query needs a form, a server and a nonzero value field, and its multi-match option 3
  // passes while 4 is refused.
  const Case cases[] = {
      {"field", Operand(1), {}},
      {"screen field", Operand(99), {}},
      {"database field", Operand(51), {}},
      {"tag 7", Operand(7), {KQ_ERROR_BAD_OPERAND}},
      {"tag 12", Operand(12), {KQ_ERROR_BAD_OPERAND}},
      {"bad value", Operand(2, [](auto &u) { u.value.dataType = 44; }), {KQ_ERROR_BAD_DATA_TYPE}},
      {"status history by user", history(1), {}},
      {"status history by 3", history(3), {KQ_ERROR_BAD_STATUS_HISTORY}},
      {"empty value set", Operand(5), {KQ_ERROR_VALUE_LIST_EMPTY}},
      {"local variable 10", variable(10), {}},
      {"local variable 11", variable(11), {KQ_ERROR_BAD_LOCAL_VARIABLE}},
      {"currency missing", Operand(6), {KQ_ERROR_BAD_CURRENCY_PART}},
      {"currency part 3", currency(54, part3), {}},
      {"currency code of 3", currency(6, euro), {}},
      {"currency code of 2", currency(6, eu), {KQ_ERROR_BAD_CURRENCY_CODE}},
      {"currency code of 4", currency(56, four), {KQ_ERROR_BAD_CURRENCY_CODE}},
      {"currency part 5", currency(55, part5), {KQ_ERROR_BAD_CURRENCY_PART}},
      {"query missing", Operand(53), {KQ_ERROR_QUERY_OPERAND_MISSING}},
      {"query without a form",
       queried(noForm),
       {KQ_ERROR_BAD_QUERY_OPERAND, KQ_ERROR_NAME_MISSING}},
      {"query without a server", queried(noServer), {KQ_ERROR_BAD_QUERY_OPERAND}},
      {"query without a field", queried(noField), {KQ_ERROR_BAD_QUERY_OPERAND}},
      {"query multi-match 4", queried(multi4), {KQ_ERROR_BAD_QUERY_MULTI_MATCH}},
      {"query", queried(query), {}},
  };
  for (const Case &c : cases) {
    // The aggregate order is operation, left, right. Operation 9 passes with two valid operands,
    // while operation 10 is refused.
    KQRelOpStruct operation{9, Operand(1), c.operand};
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckRelOp(&operation, kBytes, s); }),
                 c.numbers, c.label);
  }
  KQRelOpStruct ten{10, Operand(1), Operand(1)};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckRelOp(&ten, kBytes, s); }),
               {KQ_ERROR_BAD_RELATIONAL_OPERATION});
  // A null relational operation and a null operand each report their own missing-item number
  // rather than crashing.
  ExpectFaults(Checked([](KQStatusList *s) { return CheckRelOp(nullptr, kBytes, s); }),
               {KQ_ERROR_RELATIONAL_OPERATION_MISSING});
  ExpectFaults(Checked([](KQStatusList *s) { return CheckOperand(nullptr, kBytes, s); }),
               {KQ_ERROR_OPERAND_MISSING});
}

TEST(QualifierChecks, UnaryMinusUsesOnlyItsRightOperand) {
  KQArithOpStruct minus{};
  minus.operation = 6;
  minus.left.tag = 77;  // anything: it is not used
  minus.right.tag = 1;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckArithOp(&minus, kBytes, s); }), {});
  // The left operand was not checked but overwritten with tag 1.
  EXPECT_EQ(minus.left.tag, 1u);
  // The copy is made after the check, so its right operand is a valid field and only the changes
  // below decide the outcome.
  KQArithOpStruct plus = minus;
  plus.operation = 1;
  // Outside operation 6, the left operand is checked, so tag 77 is refused.
  plus.left.tag = 77;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckArithOp(&plus, kBytes, s); }),
               {KQ_ERROR_BAD_OPERAND});
  plus.operation = 7;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckArithOp(&plus, kBytes, s); }),
               {KQ_ERROR_BAD_ARITHMETIC_OPERATION});
  ExpectFaults(Checked([](KQStatusList *s) { return CheckArithOp(nullptr, kBytes, s); }),
               {KQ_ERROR_ARITHMETIC_OPERATION_MISSING});
}

KQAssignStruct Assign(uint32_t type) {
  KQAssignStruct a{};
  a.assignType = type;
  return a;
}

// An assignment of the type whose arm is set by `set`.
template <class Set>
KQAssignStruct Assign(uint32_t type, Set set) {
  KQAssignStruct a = Assign(type);
  set(a.u);
  return a;
}

// The defaults 4 and 7 pass, while no-match 5 and multi-match 8 are refused in the cases below.
KQAssignFieldStruct FieldAssign(uint32_t part, uint32_t noMatch = 4, uint32_t multiMatch = 7) {
  KQAssignFieldStruct field{};
  field.dataField.tag = part;
  field.firstOption = noMatch;
  field.secondOption = multiMatch;
  return field;
}

TEST(AssignmentChecks, EveryKind) {
  // Modifiable arrays, because the assignment structures hold non-const char pointers.
  char process[] = "run", empty[] = "", command[] = "select 1";
  KQAssignFieldStruct field = FieldAssign(1), part5 = FieldAssign(5), noMatch5 = FieldAssign(1, 5),
                      multiMatch8 = FieldAssign(1, 4, 8), currency = FieldAssign(6),
                      noCurrency = FieldAssign(6);
  KQCurrencyPartStruct part4{};
  part4.partTag = 4;
  currency.dataField.u.currencyField = &part4;
  // The labels call the fourth value the no-match option. Here 2 passes and 3 is refused, and a
  // null command is refused on its own.
  KQAssignSQLStruct sql{"", command, 0, 2, 4}, noCommand{"", nullptr, 0, 2, 4},
      noMatch3{"", command, 0, 3, 4};
  KQArithOpAssignStruct arith7{7, {}, {}};
  // Function code 59 is refused. Code 58 with a parameter count of 1 but a null parameter array
  // counts as missing parameters.
  KQFunctionAssignStruct function59{59, {}}, noParameters{58, {1, nullptr}};
  // Assignment types 1 pass, while 9 is refused, so the filter API case reports its third input.
  KQAssignStruct inputs[3] = {Assign(1), Assign(1), Assign(9)};
  KQAssignFilterApiStruct filterApi{}, noService{};
  Put(filterApi.serviceName, "Service");
  filterApi.inputValues = {3, inputs};
  struct Case {
    const char *label;
    KQAssignStruct assignment;
    std::vector<int> numbers;
  };
  // Types 0 and 9 are refused, and each of types 2 and 4 to 8 fails with its own number when its
  // pointer arm is null (type 4 is shown only with a bad operation).
  const Case cases[] = {
      {"type 0", Assign(0), {KQ_ERROR_BAD_ASSIGNMENT_TYPE}},
      {"type 9", Assign(9), {KQ_ERROR_BAD_ASSIGNMENT_TYPE}},
      {"value", Assign(1), {}},
      {"process", Assign(3, [&](auto &u) { u.process = process; }), {}},
      {"empty process",
       Assign(3, [&](auto &u) { u.process = empty; }),
       {KQ_ERROR_BAD_COMMAND_TEXT}},
      {"field missing", Assign(2), {KQ_ERROR_BAD_ASSIGNMENT}},
      {"field", Assign(2, [&](auto &u) { u.field = &field; }), {}},
      {"field part 5",
       Assign(2, [&](auto &u) { u.field = &part5; }),
       {KQ_ERROR_BAD_ASSIGNED_FIELD_PART}},
      {"field no-match 5",
       Assign(2, [&](auto &u) { u.field = &noMatch5; }),
       {KQ_ERROR_BAD_NO_MATCH_OPTION}},
      {"field multi-match 8",
       Assign(2, [&](auto &u) { u.field = &multiMatch8; }),
       {KQ_ERROR_BAD_MULTI_MATCH_OPTION}},
      {"field currency part 4", Assign(2, [&](auto &u) { u.field = &currency; }), {}},
      {"field currency missing",
       Assign(2, [&](auto &u) { u.field = &noCurrency; }),
       {KQ_ERROR_BAD_CURRENCY_PART}},
      {"SQL", Assign(7, [&](auto &u) { u.sql = &sql; }), {}},
      {"SQL without command",
       Assign(7, [&](auto &u) { u.sql = &noCommand; }),
       {KQ_ERROR_SQL_COMMAND_MISSING}},
      {"SQL no-match 3",
       Assign(7, [&](auto &u) { u.sql = &noMatch3; }),
       {KQ_ERROR_BAD_NO_MATCH_OPTION}},
      {"arithmetic 7",
       Assign(4, [&](auto &u) { u.arithOp = &arith7; }),
       {KQ_ERROR_BAD_ARITHMETIC_OPERATION}},
      {"function 59",
       Assign(5, [&](auto &u) { u.function = &function59; }),
       {KQ_ERROR_BAD_FUNCTION_CODE}},
      {"function parameters missing",
       Assign(5, [&](auto &u) { u.function = &noParameters; }),
       {KQ_ERROR_FUNCTION_PARAMETERS_MISSING}},
      {"function missing", Assign(5), {KQ_ERROR_FUNCTION_MISSING}},
      {"DDE missing", Assign(6), {KQ_ERROR_DDE_MISSING}},
      {"filter API third input of type 9",
       Assign(8, [&](auto &u) { u.filterApi = &filterApi; }),
       {KQ_ERROR_BAD_FILTER_API_INPUT, KQ_ERROR_BAD_ASSIGNMENT_TYPE}},
      {"filter API without a service",
       Assign(8, [&](auto &u) { u.filterApi = &noService; }),
       {KQ_ERROR_NAME_MISSING}},
  };
  for (const Case &c : cases) {
    // Checks a copy, because the check may rewrite its input, as the unary minus below shows, and
    // the case table is const.
    KQAssignStruct a = c.assignment;
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckAssign(&a, kBytes, s); }), c.numbers,
                 c.label);
  }

  // The unary minus leaves its left assignment of type 0.
  KQArithOpAssignStruct minus{6, Assign(42), Assign(1)};
  // Type 42 on the left would be refused, but operation 6 ignores the left assignment.
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckArithOpAssign(&minus, kBytes, s); }), {});
  // The ignored left assignment was reset to type 0.
  EXPECT_EQ(minus.operandLeft.assignType, 0u);
}

TEST(AssignmentChecks, DdeFillsInItsMissingTexts) {
  char service[] = "excel", topic[] = "sheet", command[] = "cmd";
  // One byte over the accepted item length, refused with KQ_ERROR_DDE_ITEM_TOO_LONG.
  std::string longItem(32768, 'i');
  struct Case {
    const char *label;
    std::function<void(KQDDEStruct &)> change;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"complete", [](KQDDEStruct &) {}, {}},
      {"no topic", [](KQDDEStruct &d) { d.topic = nullptr; }, {KQ_ERROR_BAD_DDE_NAME}},
      {"service of 65",
       [](KQDDEStruct &d) {
         // Static, so the pointer stays valid after the lambda returns and while the check runs.
         static std::string s(65, 's');
         d.serviceName = s.data();
       },
       {KQ_ERROR_BAD_DDE_NAME}},
      {"item of 32768",
       [&](KQDDEStruct &d) { d.item = longItem.data(); },
       {KQ_ERROR_DDE_ITEM_TOO_LONG}},
      {"action 4", [](KQDDEStruct &d) { d.action = 4; }, {KQ_ERROR_BAD_DDE_ACTION}},
      {"path of 256",
       [](KQDDEStruct &d) {
         static std::string p(256, 'p');
         d.pathToProgram = p.data();
       },
       {KQ_ERROR_FILE_NAME_TOO_LONG}},
      {"no command for action 1",
       [](KQDDEStruct &d) { d.command = nullptr; },
       {KQ_ERROR_BAD_COMMAND_TEXT}},
      {"no command for action 3",
       [](KQDDEStruct &d) {
         d.command = nullptr;
         d.action = 3;
       },
       {}},
  };
  for (const Case &c : cases) {
    // In order: service, topic, item (null), action 1, program path (null) and command. A null
    // path passes.
    KQDDEStruct dde{service, topic, nullptr, 1, nullptr, command};
    c.change(dde);
    // Recorded before the check, because a passing check replaces a null command with an allocated
    // empty text.
    const bool hadCommand = dde.command != nullptr;
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckDDEStruct(&dde, kBytes, s); }),
                 c.numbers, c.label);
    // Only passing cases are followed further; the filled-in texts are looked for only after a
    // pass.
    if (!c.numbers.empty()) continue;
    // What was missing is now an empty text of the caller's structure.
    ASSERT_NE(dde.item, nullptr);
    EXPECT_STREQ(dde.item, "");
    std::free(dde.item);
    // With action 3, a missing command passes and is likewise filled with an empty text to free.
    if (!hadCommand) {
      EXPECT_STREQ(dde.command, "");
      std::free(dde.command);
    }
  }
}

}  // namespace
}  // namespace kq::checks
