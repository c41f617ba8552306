// Qualifier trees as deep as a caller builds them in a loop ("id = 1 OR
// id = 2 OR ..."), for the tests of the walks that must not recurse once per
// level. The trees are built iteratively, and the tests free and compare
// their own trees iteratively too, so that only the library's walks are put
// to the test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kqapi.h"

namespace kq::test {

enum class Chain {
  kLeftDeep,   // (((r1 OR r2) OR r3) OR ...)
  kRightDeep,  // r1 OR (r2 OR (r3 OR ...))
  kNot,        // NOT NOT ... NOT r1
};

const char *ChainName(Chain shape);

// A chain `levels` levels deep as the coder counts them: the relation record
// deepest in the tree lies `levels` pointers below the root. Its relations
// read "field = i" for i from 0 (integers). The nodes are on the C heap, as
// a caller's, so that FreeKQQualifierStruct can release the root (flag
// true). Null when memory runs out.
KQQualifierStruct *BuildChain(Chain shape, size_t levels, uint32_t field);

// Frees a tree of qualifier nodes and relations over integer operands, and
// the root, without recursion and without the library.
void FreeChain(KQQualifierStruct *root);

// A chain the test frees itself, with FreeChain, at the end of its scope.
struct ChainOwner {
  explicit ChainOwner(KQQualifierStruct *chain) : root(chain) {}
  ~ChainOwner() { FreeChain(root); }
  ChainOwner(const ChainOwner &) = delete;
  ChainOwner &operator=(const ChainOwner &) = delete;
  KQQualifierStruct *root;
};

// A list menu whose one item is a sub-menu, and so on `levels` menus down
// (the last an empty list menu), on the C heap: FreeKQCharMenuStruct
// releases it. Null when memory runs out.
KQCharMenuStruct *BuildMenuChain(size_t levels);

// True when the two trees have the same nodes, relations and integer
// operands, compared without recursion.
bool SameChain(const KQQualifierStruct *a, const KQQualifierStruct *b);

}  // namespace kq::test
