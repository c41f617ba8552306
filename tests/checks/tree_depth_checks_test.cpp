// The checks hold a caller's tree to the depth a request can carry: for
// every kind of chain a caller can build (conditions, arithmetic, queries,
// assignments, functions, filter services, a field's qualifier, multi-form
// conditions) the deepest chain the checks accept still codes, and the
// checks accept all but the reserve of what the coder takes. So they count
// the levels as the coder does: one for each pointer and list followed.
// Deeper chains are refused with the status that says so, before the checks
// recurse.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "checks/assignment_checks.h"
#include "checks/checks_fixture.h"
#include "checks/multi_schema_checks.h"
#include "checks/qualifier_checks.h"
#include "platform/decode_limits.h"
#include "platform/xdr_runtime.h"
#include "support/deep_trees.h"
#include "wire/fake_wire_session.h"
#include "wire/wire_filters.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;
using kq::test::BuildChain;
using kq::test::Chain;

// The records of the chains below; they live as long as the arena.
struct Arena {
  std::deque<KQQualifierStruct> qualifiers;
  std::deque<KQRelOpStruct> relations;
  std::deque<KQQueryValueStruct> queries;
  std::deque<KQAssignStruct> assignments;
  std::deque<KQArithOpAssignStruct> arithmetic;
  std::deque<KQFunctionAssignStruct> functions;
  std::deque<KQAssignFilterApiStruct> services;
  std::deque<KQAssignFieldStruct> fields;
  std::deque<KQMultiSchemaQualifierStruct> multiForm;
  std::deque<KQMultiSchemaRelOpStruct> multiFormRelations;
  std::deque<kq::test::ChainOwner> chains;
};

KQFieldValueOrArithStruct Integer() {
  KQFieldValueOrArithStruct operand{};
  operand.tag = KQ_OPERAND_VALUE;
  operand.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  return operand;
}

KQFieldValueOrArithStruct FieldOperand() {
  KQFieldValueOrArithStruct operand{};
  operand.tag = KQ_OPERAND_FIELD;
  operand.u.fieldId = 1;
  return operand;
}

KQQualifierStruct *Relation(Arena &arena, KQFieldValueOrArithStruct left) {
  KQRelOpStruct &relation = arena.relations.emplace_back();
  relation.operation = KQ_RELATION_EQUAL;
  relation.left = left;
  relation.right = Integer();
  KQQualifierStruct &node = arena.qualifiers.emplace_back();
  node.operation = KQ_QUALIFIER_RELATION;
  node.u.relOp = &relation;
  return &node;
}

// "field + 1 + 1 ... = 0" with `n` arithmetic operations nested on the left.
KQQualifierStruct *ArithmeticChain(Arena &arena, size_t n) {
  KQFieldValueOrArithStruct operand = FieldOperand();
  for (size_t i = 0; i < n; ++i) {
    KQRelOpStruct &sum = arena.relations.emplace_back();
    sum.operation = KQ_ARITHMETIC_ADD;
    sum.left = operand;
    sum.right = Integer();
    operand = {};
    operand.tag = KQ_OPERAND_ARITHMETIC;
    operand.u.arithOp = &sum;
  }
  return Relation(arena, operand);
}

// "field = (query whose qualifier is field = (query ...))", `n` queries.
KQQualifierStruct *QueryChain(Arena &arena, size_t n) {
  KQQualifierStruct *top = Relation(arena, FieldOperand());
  for (size_t i = 0; i < n; ++i) {
    KQQueryValueStruct &query = arena.queries.emplace_back();
    std::strcpy(query.formName, "form");
    std::strcpy(query.server, "server");
    query.valueField = 1;
    query.multiMatch = KQ_QUERY_MULTI_MATCH_FIRST;
    query.qualifier = top;
    KQFieldValueOrArithStruct operand{};
    operand.tag = KQ_OPERAND_QUERY;
    operand.u.queryValue = &query;
    top = Relation(arena, operand);
  }
  return top;
}

// `n` assignments of one kind, each holding the next: arithmetic on its
// left, a function of one parameter, a filter service of one input.
KQAssignStruct *AssignmentChain(Arena &arena, size_t n, uint32_t kind) {
  KQAssignStruct *top = &arena.assignments.emplace_back();
  top->assignType = KQ_ASSIGN_VALUE;
  top->u.value.dataType = KQ_DATA_TYPE_INTEGER;
  for (size_t i = 0; i < n; ++i) {
    KQAssignStruct &node = arena.assignments.emplace_back();
    node.assignType = kind;
    if (kind == KQ_ASSIGN_ARITHMETIC) {
      node.u.arithOp = &arena.arithmetic.emplace_back();
      node.u.arithOp->operation = KQ_ARITHMETIC_ADD;
      node.u.arithOp->operandLeft = *top;
      node.u.arithOp->operandRight = arena.assignments.front();
    } else if (kind == KQ_ASSIGN_FUNCTION) {
      node.u.function = &arena.functions.emplace_back();
      node.u.function->functionCode = KQ_FUNCTION_MAX;
      node.u.function->parameterList = {1, top};
    } else {
      node.u.filterApi = &arena.services.emplace_back();
      std::strcpy(node.u.filterApi->serviceName, "service");
      node.u.filterApi->inputValues = {1, top};
    }
    top = &node;
  }
  return top;
}

// A field of another entry chosen by `n` relations chained to the left.
KQAssignStruct *FieldAssignment(Arena &arena, size_t n) {
  KQAssignFieldStruct &field = arena.fields.emplace_back();
  std::strcpy(field.server, "server");
  std::strcpy(field.schema, "form");
  field.dataField.tag = KQ_ASSIGN_FIELD_PART_FIELD;
  field.dataField.u.fieldId = 1;
  field.firstOption = 1;
  field.secondOption = 1;
  field.qualifier = *arena.chains.emplace_back(BuildChain(Chain::kLeftDeep, n, 1)).root;
  KQAssignStruct &node = arena.assignments.emplace_back();
  node.assignType = KQ_ASSIGN_FIELD;
  node.u.field = &field;
  return &node;
}

// NOT ... NOT (a multi-form relation), `n` NOTs.
KQMultiSchemaQualifierStruct *MultiFormNots(Arena &arena, size_t n) {
  KQMultiSchemaRelOpStruct &relation = arena.multiFormRelations.emplace_back();
  relation.operation = KQ_RELATION_EQUAL;
  relation.left.tag = KQ_OPERAND_FIELD;
  relation.left.u.fieldId.fieldId = 1;
  relation.right.tag = KQ_OPERAND_VALUE;
  relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  KQMultiSchemaQualifierStruct *top = &arena.multiForm.emplace_back();
  top->operation = KQ_QUALIFIER_RELATION;
  top->u.relOp = &relation;
  for (size_t i = 0; i < n; ++i) {
    KQMultiSchemaQualifierStruct &node = arena.multiForm.emplace_back();
    node.operation = KQ_QUALIFIER_NOT;
    node.u.notQual = top;
    top = &node;
  }
  return top;
}

// A kind of chain: whether the checks accept the chain of `n` links, and
// whether the coder codes it alone.
struct ChainKind {
  const char *name;
  std::function<std::pair<bool, bool>(size_t n)> checkAndCode;
};

template <class Tree>
std::pair<bool, bool> CheckAndCode(Tree *tree, xdrproc_t filter,
                                   const std::function<int(KQStatusList *)> &check) {
  const Outcome outcome = Checked(check);
  const bool refusedAsDeep =
      outcome.numbers.size() == 1 && outcome.numbers[0] == KQ_ERROR_NESTED_TOO_DEEPLY;
  EXPECT_TRUE(outcome.result == 0 || refusedAsDeep) << ::testing::PrintToString(outcome.numbers);
  return {outcome.result == 0, xdr::EncodedSize(filter, tree) != 0};
}

std::pair<bool, bool> Qualifier(KQQualifierStruct *tree) {
  return CheckAndCode(tree, reinterpret_cast<xdrproc_t>(xdr_KQQualifierStruct),
                      [&](KQStatusList *s) { return CheckQualifier(tree, true, kBytes, s); });
}
std::pair<bool, bool> Assignment(KQAssignStruct *tree) {
  return CheckAndCode(tree, reinterpret_cast<xdrproc_t>(xdr_KQAssignStruct),
                      [&](KQStatusList *s) { return CheckAssign(tree, kBytes, s); });
}

const ChainKind kChains[] = {
    {"conditions chained to the left",
     [](size_t n) {
       kq::test::ChainOwner chain{BuildChain(Chain::kLeftDeep, n, 1)};
       return Qualifier(chain.root);
     }},
    {"conditions chained to the right",
     [](size_t n) {
       kq::test::ChainOwner chain{BuildChain(Chain::kRightDeep, n, 1)};
       return Qualifier(chain.root);
     }},
    {"NOTs",
     [](size_t n) {
       kq::test::ChainOwner chain{BuildChain(Chain::kNot, n, 1)};
       return Qualifier(chain.root);
     }},
    {"arithmetic",
     [](size_t n) {
       Arena arena;
       return Qualifier(ArithmeticChain(arena, n));
     }},
    {"queries",
     [](size_t n) {
       Arena arena;
       return Qualifier(QueryChain(arena, n));
     }},
    {"arithmetic assignments",
     [](size_t n) {
       Arena arena;
       return Assignment(AssignmentChain(arena, n, KQ_ASSIGN_ARITHMETIC));
     }},
    {"functions",
     [](size_t n) {
       Arena arena;
       return Assignment(AssignmentChain(arena, n, KQ_ASSIGN_FUNCTION));
     }},
    {"filter services",
     [](size_t n) {
       Arena arena;
       return Assignment(AssignmentChain(arena, n, KQ_ASSIGN_FILTER_API));
     }},
    {"a field assignment's conditions",
     [](size_t n) {
       Arena arena;
       return Assignment(FieldAssignment(arena, n));
     }},
    {"multi-form NOTs",
     [](size_t n) {
       Arena arena;
       KQMultiSchemaQualifierStruct *tree = MultiFormNots(arena, n);
       return CheckAndCode(
           tree, reinterpret_cast<xdrproc_t>(xdr_KQMultiSchemaQualifierStruct),
           [&](KQStatusList *s) { return CheckMultiSchemaQualifier(tree, true, kBytes, s); });
     }},
};

// The largest n in [1, limit) for which `holds(n)`, given that it holds up
// to some n and not beyond.
size_t Largest(size_t limit, const std::function<bool(size_t)> &holds) {
  size_t low = 1, high = limit;  // holds(low), !holds(high)
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    (holds(middle) ? low : high) = middle;
  }
  return low;
}

TEST(TreeDepthChecks, TheChecksCountLevelsAsTheCoderDoes) {
  kq::test::FakeWireSession session(65, 65);
  const size_t beyond = 2 * limits::kMaxCodingDepth;
  for (const ChainKind &kind : kChains) {
    SCOPED_TRACE(kind.name);
    const size_t checked = Largest(beyond, [&](size_t n) { return kind.checkAndCode(n).first; });
    const size_t coded = Largest(beyond, [&](size_t n) { return kind.checkAndCode(n).second; });
    EXPECT_TRUE(kind.checkAndCode(checked).second) << checked;
    EXPECT_FALSE(kind.checkAndCode(checked + 1).first) << checked;
    // The reserve is all that separates them: a chain's links take a level
    // or more each.
    EXPECT_LE(checked, coded);
    EXPECT_LE(coded - checked, limits::kTreeDepthReserve + 1) << checked << " " << coded;
  }
}

// Far deeper than a recursion per level could go under AddressSanitizer.
constexpr size_t kDeep = 200000;

TEST(TreeDepthChecks, DeepChainsAreRefusedBeforeTheChecksRecurse) {
  for (const Chain shape : {Chain::kLeftDeep, Chain::kRightDeep, Chain::kNot}) {
    SCOPED_TRACE(kq::test::ChainName(shape));
    kq::test::ChainOwner chain{BuildChain(shape, kDeep, 1)};
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckQualifier(chain.root, true, kBytes, s); }),
        {KQ_ERROR_NESTED_TOO_DEEPLY});
  }
  for (const uint32_t kind : {KQ_ASSIGN_ARITHMETIC, KQ_ASSIGN_FUNCTION}) {
    Arena arena;
    KQAssignStruct *chain = AssignmentChain(arena, kDeep, kind);
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckAssign(chain, kBytes, s); }),
                 {KQ_ERROR_NESTED_TOO_DEEPLY});
  }
  Arena arena;
  KQQualifierStruct *arithmetic = ArithmeticChain(arena, kDeep);
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckQualifier(arithmetic, true, kBytes, s); }),
      {KQ_ERROR_NESTED_TOO_DEEPLY});
}

}  // namespace
}  // namespace kq::checks
