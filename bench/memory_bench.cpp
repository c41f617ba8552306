// Deep copy and release of 1,000 field-value lists of 20 values each
// (integers, texts, reals and times), and of a qualifier tree of 1,023
// nodes: the structure copies against a copy through the records' own
// filters (encode, then decode), the other way the library can copy a
// record.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kqapi.h"
#include "memory/structure_memory.h"
#include "wire/record_copy.h"
#include "wire/wire_filters.h"
#include "wire/wire_session_view.h"

namespace {

// Each iteration copies 1,000 lists of 20 values, so SetItemsProcessed counts 20,000 values per
// iteration.
constexpr uint32_t kLists = 1000;
constexpr uint32_t kValues = 20;
// SharedTree builds Tree(kTreeDepth - 1), and Tree(d) holds 2^(d+1) - 1 nodes, so depth 9 gives
// 1,023 nodes (512 leaves, 511 inner), matching the (1 << kTreeDepth) - 1 used in the item counts.
constexpr int kTreeDepth = 10;

// Both character sets get the same value; the filter-copy benchmarks install this view through
// BenchSession only while they run.
kq::wire::WireSessionView g_view = [] {
  kq::wire::WireSessionView view;
  view.clientCharSet = view.serverCharSet = 65;
  return view;
}();

kq::wire::WireSessionView *BenchSession() {
  return &g_view;
}

// Returns a malloc'd copy including the terminating null; the block belongs to the structure it is
// stored in, and the shared source lists and tree are never released.
char *Text(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Built once on first use, as a function-local static, so every benchmark reads the same source
// and building it stays outside the timed loops.
KQFieldValueListList *Lists() {
  static KQFieldValueListList *lists = [] {
    auto *all = static_cast<KQFieldValueListList *>(std::calloc(1, sizeof(KQFieldValueListList)));
    all->numItems = kLists;
    all->items = static_cast<KQFieldValueList *>(std::calloc(kLists, sizeof(KQFieldValueList)));
    for (uint32_t l = 0; l < kLists; ++l) {
      KQFieldValueList &list = all->items[l];
      list.numItems = kValues;
      list.items =
          static_cast<KQFieldValueStruct *>(std::calloc(kValues, sizeof(KQFieldValueStruct)));
      for (uint32_t v = 0; v < kValues; ++v) {
        KQFieldValueStruct &item = list.items[v];
        // Field ids run consecutively from 536870913, and the value type cycles with v % 4: for v
        // = 5, l = 2 the value is the text "field value text 187" (5 * 37 + 2).
        item.fieldId = 536870913u + v;
        switch (v % 4) {
          case 0:
            item.value.dataType = KQ_DATA_TYPE_INTEGER;
            item.value.u.intVal = static_cast<int32_t>(v * l);
            break;
          case 1:
            item.value.dataType = KQ_DATA_TYPE_CHAR;
            item.value.u.charVal = Text("field value text " + std::to_string(v * 37 + l));
            break;
          case 2:
            item.value.dataType = KQ_DATA_TYPE_REAL;
            item.value.u.realVal = v * 0.5;
            break;
          default:
            item.value.dataType = KQ_DATA_TYPE_TIME;
            item.value.u.timeVal = static_cast<KQTimestamp>(1700000000 + v);
        }
      }
    }
    return all;
  }();
  return lists;
}

// Depth 0 makes a leaf holding one relation (field id 8 on the left, a text value on the right);
// any other depth makes an inner node with two subtrees one level shallower.
KQQualifierStruct *Tree(int depth) {
  auto *node = static_cast<KQQualifierStruct *>(std::calloc(1, sizeof(KQQualifierStruct)));
  if (depth == 0) {
    node->operation = 4;
    node->u.relOp = static_cast<KQRelOpStruct *>(std::calloc(1, sizeof(KQRelOpStruct)));
    node->u.relOp->operation = 1;
    node->u.relOp->left.tag = 1;
    node->u.relOp->left.u.fieldId = 8;
    node->u.relOp->right.tag = 2;
    node->u.relOp->right.u.value.dataType = KQ_DATA_TYPE_CHAR;
    node->u.relOp->right.u.value.u.charVal = Text("a value to compare");
    return node;
  }
  // The inner operation alternates by depth: the root at depth 9 gets 2, its children at depth 8
  // get 1.
  node->operation = depth % 2 == 0 ? 1 : 2;
  node->u.andor.left = Tree(depth - 1);
  node->u.andor.right = Tree(depth - 1);
  return node;
}

KQQualifierStruct *SharedTree() {
  static KQQualifierStruct *tree = Tree(kTreeDepth - 1);
  return tree;
}

// The timed loop includes releasing each copy, so memory stays flat across iterations; a nonzero
// return from Copy marks the run as failed, but the loop still runs to its end.
void BM_CopyFieldValueLists(benchmark::State &state) {
  KQFieldValueListList *source = Lists();
  for (auto _ : state) {
    KQFieldValueListList copy{};
    if (kq::memory::Copy(&copy, source, kq::memory::kExportedCopy) != 0)
      state.SkipWithError("copy");
    FreeKQFieldValueListList(&copy, 0);
  }
  state.SetItemsProcessed(state.iterations() * kLists * kValues);
}

// The previous session lookup is saved and restored after the loop, so the other benchmarks in the
// process keep whatever lookup they had.
void BM_CopyFieldValueListsThroughFilter(benchmark::State &state) {
  KQFieldValueListList *source = Lists();
  auto previous = kq::wire::SetWireSessionLookup(&BenchSession);
  for (auto _ : state) {
    KQFieldValueListList copy{};
    // CopyThroughFilter reports success as true, unlike Copy and KQCopyQualifierStruct, which
    // return 0.
    if (!kq::wire::CopyThroughFilter(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueListList), source,
                                     &copy))
      state.SkipWithError("copy");
    FreeKQFieldValueListList(&copy, 0);
  }
  kq::wire::SetWireSessionLookup(previous);
  state.SetItemsProcessed(state.iterations() * kLists * kValues);
}

void BM_CopyQualifierTree(benchmark::State &state) {
  KQQualifierStruct *source = SharedTree();
  for (auto _ : state) {
    KQQualifierStruct copy{};
    if (KQCopyQualifierStruct(&copy, source) != 0) state.SkipWithError("copy");
    FreeKQQualifierStruct(&copy, 0);
  }
  // Items are tree nodes: 1,023 per iteration.
  state.SetItemsProcessed(state.iterations() * ((1 << kTreeDepth) - 1));
}

void BM_CopyQualifierTreeThroughFilter(benchmark::State &state) {
  KQQualifierStruct *source = SharedTree();
  auto previous = kq::wire::SetWireSessionLookup(&BenchSession);
  for (auto _ : state) {
    KQQualifierStruct copy{};
    if (!kq::wire::CopyThroughFilter(reinterpret_cast<xdrproc_t>(xdr_KQQualifierStruct), source,
                                     &copy))
      state.SkipWithError("copy");
    FreeKQQualifierStruct(&copy, 0);
  }
  kq::wire::SetWireSessionLookup(previous);
  state.SetItemsProcessed(state.iterations() * ((1 << kTreeDepth) - 1));
}

}  // namespace

// The list copies are reported in milliseconds and the tree copies in microseconds.
BENCHMARK(BM_CopyFieldValueLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFieldValueListsThroughFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyQualifierTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyQualifierTreeThroughFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
