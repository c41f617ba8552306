/*
 * Exercises the multi-schema query checks: source lists, recursive queries, field function lists,
 * sort lists and conditions with their operands. Each test builds value-initialized structures on
 * the stack and wraps them in count-and-pointer lists. It runs one check through Checked and
 * compares the status numbers it records, in order, with ExpectFaults. Case tables rebuild their
 * input for every run, so a change made for one case never reaches the next. Recursive keeps the
 * vectors its query points into and re-points the lists just before each check.
 */
#include "checks/multi_schema_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "checks/checks_fixture.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

// Builds a source of queryFrom type 0 that names a form. With the default alias the alias stays
// empty. The "form without a name" case shows that an empty form name is refused with
// KQ_ERROR_NAME_MISSING.
KQMultiSchemaFuncQueryFromStruct FormSource(const char *form, const char *alias = "") {
  KQMultiSchemaFuncQueryFromStruct source{};
  source.queryFrom.type = 0;
  Put(source.queryFrom.u.formName, form);
  Put(source.queryFromAlias, alias);
  return source;
}

TEST(MultiSchemaChecks, Sources) {
  // One join condition is shared by the cases. A second source may carry it, but the first source
  // may not.
  KQMultiSchemaQualifierStruct join{};
  join.operation = 5;
  // Stays zeroed. The nested case shows that a source of type 1 is refused even when its pointer
  // is set.
  KQMultiSchemaNestedFuncQueryStruct nested{};
  struct Case {
    const char *label;
    std::function<std::vector<KQMultiSchemaFuncQueryFromStruct>()> make;
    std::vector<int> numbers;
  };
  // Each make lambda returns fresh sources, and numbers lists the expected status numbers in the
  // order they are recorded; an empty list means the check finds nothing.
  const Case cases[] = {
      {"two forms",
       [&] {
         auto second = FormSource("B", "b");
         second.joinQualifier = &join;
         return std::vector{FormSource("A"), second};
       },
       {}},
      {"first source joined",
       [&] {
         auto first = FormSource("A");
         first.joinQualifier = &join;
         return std::vector{first};
       },
       {KQ_ERROR_FIRST_SOURCE_JOINED}},
      {"nested query",
       [&] {
         // Type 1 here, type 3 below and type 2 without its recursiveQuery pointer each fail with
         // their own number, while type 0 with a form name passes.
         KQMultiSchemaFuncQueryFromStruct source{};
         source.queryFrom.type = 1;
         source.queryFrom.u.nestedQuery = &nested;
         return std::vector{source};
       },
       {KQ_ERROR_BAD_QUERY_SOURCE}},
      {"source kind 3",
       [] {
         KQMultiSchemaFuncQueryFromStruct source{};
         source.queryFrom.type = 3;
         return std::vector{source};
       },
       {KQ_ERROR_BAD_QUERY_SOURCE}},
      {"join type 3",
       [] {
         auto source = FormSource("A");
         source.joinType = 3;
         return std::vector{source};
       },
       {KQ_ERROR_BAD_JOIN_TYPE}},
      {"form without a name", [] { return std::vector{FormSource("")}; }, {KQ_ERROR_NAME_MISSING}},
      {"recursive query missing",
       [] {
         KQMultiSchemaFuncQueryFromStruct source{};
         source.queryFrom.type = 2;
         return std::vector{source};
       },
       {KQ_ERROR_RECURSIVE_QUERY_MISSING}},
      {"none",
       [] { return std::vector<KQMultiSchemaFuncQueryFromStruct>{}; },
       {KQ_ERROR_QUERY_SOURCES_MISSING}},
  };
  for (const Case &c : cases) {
    // The list points into this vector's storage, so the vector must outlive the check call in the
    // same iteration.
    std::vector<KQMultiSchemaFuncQueryFromStruct> sources = c.make();
    KQMultiSchemaFuncQueryFromList list{static_cast<uint32_t>(sources.size()), sources.data()};
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckMultiSchemaQueryFromList(&list, kBytes, s); }),
        c.numbers, c.label);
  }
}

// A recursive query over the sources, with a second condition.
struct Recursive {
  // Resizing these vectors can move their storage, which is why Check takes the data pointers only
  // at call time.
  std::vector<KQMultiSchemaFuncQueryFromStruct> sources;
  std::vector<KQMultiSchemaFieldFuncStruct> fields;
  // The recursion condition. Its operation 5 is the same value the join conditions use, and "no
  // second condition" shows the query needs it set.
  KQMultiSchemaQualifierStruct second{};
  KQMultiSchemaRecursiveFuncQueryStruct query{};

  Recursive(std::vector<KQMultiSchemaFuncQueryFromStruct> s, const char *name)
      : sources(std::move(s)) {
    second.operation = 5;
    // The name the check compares with the sources' forms and aliases. When it is empty, the check
    // may write into it.
    Put(query.recursiveSchemaAlias, name);
    query.recursionQual = &second;
  }
  // Re-points both lists at the vectors' current storage, so cases can resize fields or edit
  // sources after construction without leaving stale pointers.
  int Check(KQStatusList *status) {
    query.queryFromList = {static_cast<uint32_t>(sources.size()), sources.data()};
    query.fields = {static_cast<uint32_t>(fields.size()), fields.data()};
    return CheckMultiSchemaRecursiveQuery(&query, kBytes, status);
  }
};

TEST(MultiSchemaChecks, RecursiveQueries) {
  {
    // An empty name is taken from the one source: its alias before its form.
    Recursive r({FormSource("Tree", "t")}, "");
    // The check writes the chosen name back into the caller's query, as the next expectation
    // reads.
    ExpectFaults(Checked([&](KQStatusList *s) { return r.Check(s); }), {});
    EXPECT_STREQ(r.query.recursiveSchemaAlias, "t");
    Recursive unaliased({FormSource("Tree")}, "");
    ExpectFaults(Checked([&](KQStatusList *s) { return unaliased.Check(s); }), {});
    EXPECT_STREQ(unaliased.query.recursiveSchemaAlias, "Tree");
  }
  struct Case {
    const char *label;
    std::function<void(Recursive &)> change;
    std::vector<int> numbers;
  };
  // Every case starts from the sources Tree and Leaf (alias "l") with the name "Tree", which
  // passes unchanged.
  const Case cases[] = {
      {"named after a form", [](Recursive &) {}, {}},
      {"empty name and two sources",
       [](Recursive &r) { r.query.recursiveSchemaAlias[0] = '\0'; },
       {KQ_ERROR_RECURSIVE_QUERY_BAD_NAME}},
      {"name of no source",
       [](Recursive &r) { Put(r.query.recursiveSchemaAlias, "tree"); },
       {KQ_ERROR_RECURSIVE_QUERY_BAD_NAME}},
      {"no second condition",
       [](Recursive &r) { r.query.recursionQual = nullptr; },
       {KQ_ERROR_RECURSIVE_QUERY_CONDITION_MISSING}},
      {"a source that is no form",
       [](Recursive &r) { r.sources[1].queryFrom.type = 2; },
       {KQ_ERROR_RECURSIVE_QUERY_BAD_SOURCE}},
      {"fields of two aliases",
       [](Recursive &r) {
         // Two fields whose aliases differ ("a" and "b") make the query mix aliases, which is
         // refused.
         r.fields.resize(2);
         Put(r.fields[0].queryFromAlias, "a");
         Put(r.fields[1].queryFromAlias, "b");
       },
       {KQ_ERROR_RECURSIVE_QUERY_MIXED_ALIASES}},
      {"a source joined first",
       [](Recursive &r) { r.sources[0].joinQualifier = &r.second; },
       {KQ_ERROR_FIRST_SOURCE_JOINED}},
  };
  for (const Case &c : cases) {
    // A fresh query per case, so one case's change never carries into the next.
    Recursive r({FormSource("Tree"), FormSource("Leaf", "l")}, "Tree");
    c.change(r);
    ExpectFaults(Checked([&](KQStatusList *s) { return r.Check(s); }), c.numbers, c.label);
  }
  // As a source it needs an alias.
  Recursive r({FormSource("Tree")}, "Tree");
  // The recursive query itself used as a source of type 2 in an outer list.
  KQMultiSchemaFuncQueryFromStruct source{};
  source.queryFrom.type = 2;
  source.queryFrom.u.recursiveQuery = &r.query;
  // Check is not called on this path, so the inner list is pointed at the one source by hand;
  // fields stay an empty list.
  r.query.queryFromList = {1, r.sources.data()};
  KQMultiSchemaFuncQueryFromList list{1, &source};
  // As an outer source without an alias, the recursive query is refused with the same number as a
  // form without a name.
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckMultiSchemaQueryFromList(&list, kBytes, s); }),
      {KQ_ERROR_NAME_MISSING});
  Put(source.queryFromAlias, "r");
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckMultiSchemaQueryFromList(&list, kBytes, s); }),
      {});
}

TEST(MultiSchemaChecks, FieldsAndSortOrder) {
  KQMultiSchemaFieldFuncStruct fields[2] = {};
  fields[0].fieldId = 1;
  // Only this field's id is reported. The appended text is the field id written in decimal.
  fields[1].fieldId = 536870913;
  fields[1].funcId = 6;
  KQMultiSchemaFieldFuncList list{2, fields};
  const Outcome badFunction =
      Checked([&](KQStatusList *s) { return CheckMultiSchemaFieldFuncList(&list, kBytes, s); });
  ExpectFaults(badFunction, {KQ_ERROR_BAD_QUERY_FUNCTION});
  EXPECT_EQ(badFunction.appended[0], "536870913");
  fields[1].funcId = 5;
  // Fills the alias array completely with no terminating zero, so the alias is as long as the
  // array allows.
  std::memset(fields[1].queryFromAlias, 'a', sizeof fields[1].queryFromAlias);
  const Outcome longAlias =
      Checked([&](KQStatusList *s) { return CheckMultiSchemaFieldFuncList(&list, kBytes, s); });
  // An over-long alias records two numbers: the field-alias fault first, then the general
  // name-length fault.
  ExpectFaults(longAlias, {KQ_ERROR_BAD_QUERY_FIELD_ALIAS, KQ_ERROR_NAME_TOO_LONG});
  EXPECT_EQ(longAlias.appended[0], "536870913");
  // A faulty field ends the list's check with 2, whatever the list held before.
  KQStatusList held{0, nullptr};
  // KQAddStatus returns the level of the entry it added. This seeds the list with one fatal entry
  // before the check runs.
  ASSERT_EQ(KQAddStatus(&held, KQ_MESSAGE_FATAL, KQ_ERROR_OUT_OF_MEMORY, nullptr),
            KQ_MESSAGE_FATAL);
  // The result reflects only the faults of this call: KQ_MESSAGE_ERROR, even though the list
  // already holds a fatal entry.
  EXPECT_EQ(CheckMultiSchemaFieldFuncList(&list, kBytes, &held), KQ_MESSAGE_ERROR);
  // Three items: the seeded entry plus the two numbers for the long alias.
  EXPECT_EQ(held.numItems, 3u);
  FreeKQStatusList(&held, 0);

  KQMultiSchemaSortStruct sorts[2] = {};
  // Sort orders 1 and 2 pass. Order 3 is refused with two numbers, the list fault first and then
  // the order fault.
  sorts[0].sortOrder = 1;
  sorts[1].sortOrder = 3;
  KQMultiSchemaSortList sortList{2, sorts};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckMultiSchemaSortList(&sortList, kBytes, s); }),
      {KQ_ERROR_BAD_SORT_LIST, KQ_ERROR_BAD_SORT_ORDER});
  sorts[1].sortOrder = 2;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckMultiSchemaSortList(&sortList, kBytes, s); }), {});
}

TEST(MultiSchemaChecks, ConditionsAndTheirOperands) {
  // Shared by several cases through reference captures, so each case that uses it resets it first.
  KQMultiSchemaFuncCurrencyPartStruct currency{};
  KQMultiSchemaValueSetFuncQueryStruct valueSet{};
  auto source = FormSource("A");
  // Operation 9 is refused for a condition inside a value-set query, as the last case shows.
  KQMultiSchemaQualifierStructV14 innerCondition{};
  innerCondition.operation = 9;
  struct Case {
    const char *label;
    std::function<void(KQMultiSchemaFieldValueOrArithStruct &)> set;
    std::vector<int> numbers;
  };
  // In this multi-schema check, operand tags 52 and 53 are refused, tag 7 passes with or without a
  // value-set query, and a present value-set query has its sources and condition checked in turn.
  const Case cases[] = {
      {"field", [](KQMultiSchemaFieldValueOrArithStruct &o) { o.tag = 1; }, {}},
      {"local variable",
       [](KQMultiSchemaFieldValueOrArithStruct &o) { o.tag = 52; },
       {KQ_ERROR_BAD_OPERAND}},
      {"query",
       [](KQMultiSchemaFieldValueOrArithStruct &o) { o.tag = 53; },
       {KQ_ERROR_BAD_OPERAND}},
      {"currency code of 2",
       [&](KQMultiSchemaFieldValueOrArithStruct &o) {
         o.tag = 6;
         // Clears whatever an earlier case left in the shared currency part.
         currency = {};
         currency.partTag = 4;
         Put(currency.currencyCode, "EU");
         o.u.funcCurrencyPart = &currency;
       },
       {KQ_ERROR_BAD_CURRENCY_CODE}},
      {"currency part 2",
       [&](KQMultiSchemaFieldValueOrArithStruct &o) {
         // Tag 54 with part 2 and no currency code passes. Tag 6 with part 4 needs a code that is
         // not two characters long.
         o.tag = 54;
         currency = {};
         currency.partTag = 2;
         o.u.funcCurrencyPart = &currency;
       },
       {}},
      {"no value-set query", [](KQMultiSchemaFieldValueOrArithStruct &o) { o.tag = 7; }, {}},
      {"value-set query",
       [&](KQMultiSchemaFieldValueOrArithStruct &o) {
         o.tag = 7;
         valueSet = {};
         valueSet.queryFromList = {1, &source};
         o.u.valueSetQuery = &valueSet;
       },
       {}},
      {"value-set query without sources",
       [&](KQMultiSchemaFieldValueOrArithStruct &o) {
         o.tag = 7;
         // A value-set query with no sources is refused just as an empty top-level source list is.
         valueSet = {};
         o.u.valueSetQuery = &valueSet;
       },
       {KQ_ERROR_QUERY_SOURCES_MISSING}},
      {"value-set query with a bad condition",
       [&](KQMultiSchemaFieldValueOrArithStruct &o) {
         o.tag = 7;
         valueSet = {};
         valueSet.queryFromList = {1, &source};
         valueSet.qualifier = &innerCondition;
         o.u.valueSetQuery = &valueSet;
       },
       {KQ_ERROR_BAD_QUALIFIER_OPERATION}},
  };
  for (const Case &c : cases) {
    // The left operand is always a field (tag 1), so only the right operand set by the case can
    // cause a fault.
    KQMultiSchemaRelOpStruct operation{};
    operation.operation = 1;
    operation.left.tag = 1;
    c.set(operation.right);
    KQMultiSchemaQualifierStruct qualifier{};
    qualifier.operation = 4;
    qualifier.u.relOp = &operation;
    // The second argument true lets an empty condition pass at the root; the last check in this
    // test passes false.
    ExpectFaults(Checked([&](KQStatusList *s) {
                   return CheckMultiSchemaQualifier(&qualifier, true, kBytes, s);
                 }),
                 c.numbers, c.label);
  }
  KQMultiSchemaArithOpStruct minus{};
  minus.operation = 6;
  // Tag 52 would be refused as an operand, yet operation 6 passes: the check ignores the left
  // operand and overwrites it.
  minus.left.tag = 52;
  minus.right.tag = 1;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckMultiSchemaArithOp(&minus, kBytes, s); }),
               {});
  // The check rewrote the ignored left operand's tag to 1.
  EXPECT_EQ(minus.left.tag, 1u);
  // A zeroed condition with allowEmpty false counts as incomplete.
  KQMultiSchemaQualifierStruct empty{};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckMultiSchemaQualifier(&empty, false, kBytes, s); }),
      {KQ_ERROR_QUALIFIER_INCOMPLETE});
}

}  // namespace
}  // namespace kq::checks
