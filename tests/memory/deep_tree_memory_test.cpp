// Release and copy of every kind of tree a caller can build deeper than any
// request carries: qualifiers, arithmetic and query operands, assignments
// (arithmetic, functions, filter services, a field's qualifier), menus and
// multi-form qualifiers. A release or copy that recursed once per level
// overflows the stack at these depths under AddressSanitizer; a leak shows
// under LeakSanitizer. Also: a release that gets no memory at all still
// frees everything, and a copy that runs out part way undoes itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kqapi.h"
#include "memory/allocation.h"
#include "memory/structure_memory.h"
#include "support/counting_allocator.h"
#include "support/deep_trees.h"

namespace kq::test {
namespace {

template <class T>
T *New() {
  return static_cast<T *>(std::calloc(1, sizeof(T)));
}

KQFieldValueOrArithStruct Integer(int32_t value) {
  KQFieldValueOrArithStruct operand{};
  operand.tag = KQ_OPERAND_VALUE;
  operand.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  operand.u.value.u.intVal = value;
  return operand;
}

KQAssignStruct AssignedInteger(int32_t value) {
  KQAssignStruct assignment{};
  assignment.assignType = KQ_ASSIGN_VALUE;
  assignment.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  assignment.u.value.u.intVal = value;
  return assignment;
}

constexpr size_t kDeep = 200000;

// One kind of tree: its root record, built `levels` records deep on the C
// heap; the number of records along its chain, counted without recursion;
// its exported release and copy (none for a kind the library copies only
// inside).
struct TreeKind {
  const char *name;
  const char *id;  // the test's name
  size_t levels;   // fewer for the kinds of large records
  size_t rootSize;
  void *(*build)(size_t levels);
  size_t (*length)(const void *root);
  void (*release)(void *root, KQBoolean freeStruct);
  int (*copy)(void *destination, const void *source);
};

template <class T, class Next>
size_t ChainLength(const T *node, Next next) {
  size_t length = 0;
  for (; node != nullptr; node = next(node)) ++length;
  return length;
}

// (((1 + 1) + 1) + ...): arithmetic operations nested on their left.
void *ArithmeticChain(size_t levels) {
  KQArithOpStruct *top = nullptr;
  for (size_t i = 0; i < levels; ++i) {
    auto *node = New<KQArithOpStruct>();
    node->operation = KQ_ARITHMETIC_ADD;
    node->left = Integer(1);
    if (top != nullptr) {
      node->left.tag = KQ_OPERAND_ARITHMETIC;
      node->left.u.arithOp = top;
    }
    node->right = Integer(1);
    top = node;
  }
  return top;
}

// field = (query whose qualifier is field = (query ...)).
void *QueryChain(size_t levels) {
  KQQualifierStruct *top = BuildChain(Chain::kNot, 1, 1);
  for (size_t i = 1; i < levels; ++i) {
    auto *query = New<KQQueryValueStruct>();
    std::strcpy(query->formName, "form");
    std::strcpy(query->server, "server");
    query->valueField = 1;
    query->multiMatch = KQ_QUERY_MULTI_MATCH_FIRST;
    query->qualifier = top;
    top = BuildChain(Chain::kNot, 1, 1);
    top->u.relOp->right.tag = KQ_OPERAND_QUERY;
    top->u.relOp->right.u.queryValue = query;
  }
  return top;
}

const KQQualifierStruct *QueryBelow(const KQQualifierStruct *node) {
  const KQFieldValueOrArithStruct &right = node->u.relOp->right;
  return right.tag == KQ_OPERAND_QUERY ? right.u.queryValue->qualifier : nullptr;
}

// An arithmetic assignment nested on its left, a function whose one
// parameter is the next function, a filter service whose one input is the
// next service.
void *AssignmentChain(size_t levels, uint32_t kind) {
  KQAssignStruct *top = New<KQAssignStruct>();
  *top = AssignedInteger(1);
  for (size_t i = 1; i < levels; ++i) {
    auto *node = New<KQAssignStruct>();
    node->assignType = kind;
    if (kind == KQ_ASSIGN_ARITHMETIC) {
      node->u.arithOp = New<KQArithOpAssignStruct>();
      node->u.arithOp->operation = KQ_ARITHMETIC_ADD;
      node->u.arithOp->operandLeft = *top;
      node->u.arithOp->operandRight = AssignedInteger(1);
    } else if (kind == KQ_ASSIGN_FUNCTION) {
      node->u.function = New<KQFunctionAssignStruct>();
      node->u.function->functionCode = KQ_FUNCTION_MAX;
      node->u.function->parameterList = {1, top};
      top = nullptr;  // the list holds it now
    } else {
      node->u.filterApi = New<KQAssignFilterApiStruct>();
      std::strcpy(node->u.filterApi->serviceName, "service");
      node->u.filterApi->inputValues = {1, top};
      top = nullptr;
    }
    std::free(top);  // the arithmetic's operand took its contents
    top = node;
  }
  return top;
}

const KQAssignStruct *AssignmentBelow(const KQAssignStruct *node) {
  switch (node->assignType) {
    case KQ_ASSIGN_ARITHMETIC:
      return &node->u.arithOp->operandLeft;
    case KQ_ASSIGN_FUNCTION:
      return node->u.function->parameterList.items;
    case KQ_ASSIGN_FILTER_API:
      return node->u.filterApi->inputValues.items;
    default:
      return nullptr;
  }
}

// The value of another entry's field, chosen by a qualifier of `levels`
// relations chained to the left: a tree of one kind inside one of another.
void *FieldAssignment(size_t levels) {
  auto *node = New<KQAssignStruct>();
  node->assignType = KQ_ASSIGN_FIELD;
  node->u.field = New<KQAssignFieldStruct>();
  node->u.field->dataField.tag = KQ_ASSIGN_FIELD_PART_FIELD;
  KQQualifierStruct *qualifier = BuildChain(Chain::kLeftDeep, levels, 1);
  node->u.field->qualifier = *qualifier;
  std::free(qualifier);
  return node;
}

const KQCharMenuStruct *MenuBelow(const KQCharMenuStruct *menu) {
  return menu->u.menuList.numItems != 0 ? menu->u.menuList.items[0].item.u.childMenu : nullptr;
}

// NOT NOT ... (a multi-form relation of two fields).
void *MultiFormNotChain(size_t levels) {
  auto *top = New<KQMultiSchemaQualifierStruct>();
  top->operation = KQ_QUALIFIER_RELATION;
  top->u.relOp = New<KQMultiSchemaRelOpStruct>();
  top->u.relOp->operation = KQ_RELATION_EQUAL;
  top->u.relOp->left.tag = KQ_OPERAND_FIELD;
  top->u.relOp->right.tag = KQ_OPERAND_FIELD;
  for (size_t i = 1; i < levels; ++i) {
    auto *node = New<KQMultiSchemaQualifierStruct>();
    node->operation = KQ_QUALIFIER_NOT;
    node->u.notQual = top;
    top = node;
  }
  return top;
}

template <class T, auto Release>
void ReleaseAs(void *root, KQBoolean freeStruct) {
  Release(static_cast<T *>(root), freeStruct);
}
template <class T, auto Copy>
int CopyAs(void *destination, const void *source) {
  return Copy(static_cast<T *>(destination), static_cast<const T *>(source));
}

const TreeKind kKinds[] = {
    {"qualifier chained to the left", "LeftDeepQualifier", kDeep, sizeof(KQQualifierStruct),
     [](size_t levels) -> void * { return BuildChain(Chain::kLeftDeep, levels, 1); },
     [](const void *root) {
       return ChainLength(static_cast<const KQQualifierStruct *>(root),
                          [](const KQQualifierStruct *q) {
                            return q->operation == KQ_QUALIFIER_OR ? q->u.andor.left : nullptr;
                          });
     },
     ReleaseAs<KQQualifierStruct, FreeKQQualifierStruct>,
     CopyAs<KQQualifierStruct, KQCopyQualifierStruct>},
    {"arithmetic operations", "ArithmeticOperations", kDeep, sizeof(KQArithOpStruct),
     ArithmeticChain,
     [](const void *root) {
       return ChainLength(static_cast<const KQArithOpStruct *>(root), [](const KQArithOpStruct *a) {
         return a->left.tag == KQ_OPERAND_ARITHMETIC ? a->left.u.arithOp : nullptr;
       });
     },
     ReleaseAs<KQArithOpStruct, FreeKQArithOpStruct>, CopyAs<KQArithOpStruct, KQCopyArithOpStruct>},
    {"query operands", "QueryOperands", kDeep / 4, sizeof(KQQualifierStruct), QueryChain,
     [](const void *root) {
       return ChainLength(static_cast<const KQQualifierStruct *>(root), QueryBelow);
     },
     ReleaseAs<KQQualifierStruct, FreeKQQualifierStruct>,
     CopyAs<KQQualifierStruct, KQCopyQualifierStruct>},
    {"arithmetic assignments", "ArithmeticAssignments", kDeep, sizeof(KQAssignStruct),
     [](size_t levels) { return AssignmentChain(levels, KQ_ASSIGN_ARITHMETIC); },
     [](const void *root) {
       return ChainLength(static_cast<const KQAssignStruct *>(root), AssignmentBelow);
     },
     ReleaseAs<KQAssignStruct, FreeKQAssignStruct>, CopyAs<KQAssignStruct, KQCopyAssignStruct>},
    {"functions of functions", "Functions", kDeep, sizeof(KQAssignStruct),
     [](size_t levels) { return AssignmentChain(levels, KQ_ASSIGN_FUNCTION); },
     [](const void *root) {
       return ChainLength(static_cast<const KQAssignStruct *>(root), AssignmentBelow);
     },
     ReleaseAs<KQAssignStruct, FreeKQAssignStruct>, CopyAs<KQAssignStruct, KQCopyAssignStruct>},
    {"filter services of filter services", "FilterServices", kDeep / 4, sizeof(KQAssignStruct),
     [](size_t levels) { return AssignmentChain(levels, KQ_ASSIGN_FILTER_API); },
     [](const void *root) {
       return ChainLength(static_cast<const KQAssignStruct *>(root), AssignmentBelow);
     },
     ReleaseAs<KQAssignStruct, FreeKQAssignStruct>, CopyAs<KQAssignStruct, KQCopyAssignStruct>},
    {"a field assignment's qualifier", "FieldAssignmentQualifier", kDeep, sizeof(KQAssignStruct),
     FieldAssignment,
     [](const void *root) {
       const KQQualifierStruct *q = &static_cast<const KQAssignStruct *>(root)->u.field->qualifier;
       return ChainLength(q, [](const KQQualifierStruct *n) {
         return n->operation == KQ_QUALIFIER_OR ? n->u.andor.left : nullptr;
       });
     },
     ReleaseAs<KQAssignStruct, FreeKQAssignStruct>, CopyAs<KQAssignStruct, KQCopyAssignStruct>},
    {"sub-menus", "SubMenus", kDeep / 4, sizeof(KQCharMenuStruct),
     [](size_t levels) -> void * { return BuildMenuChain(levels); },
     [](const void *root) {
       return ChainLength(static_cast<const KQCharMenuStruct *>(root), MenuBelow);
     },
     ReleaseAs<KQCharMenuStruct, FreeKQCharMenuStruct>,
     CopyAs<KQCharMenuStruct, KQCopyCharMenuStruct>},
    {"multi-form NOTs", "MultiFormNots", kDeep, sizeof(KQMultiSchemaQualifierStruct),
     MultiFormNotChain,
     [](const void *root) {
       return ChainLength(static_cast<const KQMultiSchemaQualifierStruct *>(root),
                          [](const KQMultiSchemaQualifierStruct *q) {
                            return q->operation == KQ_QUALIFIER_NOT ? q->u.notQual : nullptr;
                          });
     },
     ReleaseAs<KQMultiSchemaQualifierStruct, FreeKQMultiSchemaQualifierStruct>,
     [](void *destination, const void *source) {
       return memory::Copy(static_cast<KQMultiSchemaQualifierStruct *>(destination),
                           static_cast<const KQMultiSchemaQualifierStruct *>(source),
                           memory::kExportedCopy);
     }},
};

class DeepTreeOfEveryKind : public ::testing::TestWithParam<TreeKind> {};

TEST_P(DeepTreeOfEveryKind, IsCopiedAndReleased) {
  const TreeKind &kind = GetParam();
  void *tree = kind.build(kind.levels);
  ASSERT_NE(tree, nullptr);
  const size_t length = kind.length(tree);
  EXPECT_GE(length, kind.levels - 1);
  void *copy = std::calloc(1, kind.rootSize);
  ASSERT_EQ(kind.copy(copy, tree), 0);
  EXPECT_EQ(kind.length(copy), length);
  kind.release(copy, 1);
  kind.release(tree, 0);  // the root's members, then the root itself
  std::free(tree);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeepTreeOfEveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<TreeKind> &info) {
                           return std::string(info.param.id);
                         });

// NOT chains hanging off a chain of ANDs: the release has more records
// waiting than its own room holds, and here it gets no memory for more.
KQQualifierStruct *Comb(size_t teeth, size_t toothLength) {
  KQQualifierStruct *top = BuildChain(Chain::kNot, toothLength, 1);
  for (size_t i = 1; i < teeth; ++i) {
    auto *node = New<KQQualifierStruct>();
    node->operation = KQ_QUALIFIER_AND;
    node->u.andor = {BuildChain(Chain::kNot, toothLength, 1), top};
    top = node;
  }
  return top;
}

TEST(DeepTreeMemory, AReleaseWithoutMemoryStillFreesEverything) {
#ifdef KQ_ALLOCATION_HOOK
  const memory::AllocationHooks none{[](size_t) -> void * { return nullptr; }, std::free};
  for (const size_t teeth : {10, 100}) {
    KQQualifierStruct *comb = Comb(teeth, 500);
    memory::SetAllocationHooks(&none);
    FreeKQQualifierStruct(comb, 1);  // what it leaves shows under LeakSanitizer
    memory::SetAllocationHooks(nullptr);
  }
#else
  GTEST_SKIP() << "releases allocate from the C heap directly in this build";
#endif
}

TEST(DeepTreeMemory, ACopyThatRunsOutOfMemoryInATreeUndoesItself) {
  if (!CountingAllocatorScope::CountsStructureMemory())
    GTEST_SKIP() << "copies allocate from the C heap directly in this build";
  KQQualifierStruct *comb = Comb(40, 3);
  const size_t allocations = ForEachAllocationFailure([&](CountingAllocatorScope &scope) {
    KQQualifierStruct copy{};
    const int status = KQCopyQualifierStruct(&copy, comb);
    if (status == 0) {
      EXPECT_TRUE(SameChain(&copy, comb));
      FreeKQQualifierStruct(&copy, 0);
    } else {
      EXPECT_EQ(status, KQ_ERROR_NO_MEMORY);
      EXPECT_EQ(copy.operation, 0u);
    }
    EXPECT_EQ(scope.live(), 0u);
  });
  EXPECT_GT(allocations, 40u * 4);  // the records, and the walk's room beyond its own
  FreeChain(comb);
}

}  // namespace
}  // namespace kq::test
