/*
 * Builds deep qualifier chains and menu chains on the C heap with calloc, and frees and compares
 * qualifier trees with explicit stacks instead of recursion. Relation makes a leaf and Node makes
 * a NOT or OR node over given children. BuildChain joins them from the bottom up. On a failed
 * allocation, each builder frees what it has built so far and returns null. FreeChain and
 * SameChain pop nodes, or pairs of nodes, off a vector until it is empty.
 */
#include "support/deep_trees.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kq::test {
namespace {

// Returns a node pointing to the relation "field = value" with an integer operand. If either
// allocation fails, both are freed and null is returned.
KQQualifierStruct *Relation(uint32_t field, int32_t value) {
  auto *relation = static_cast<KQRelOpStruct *>(std::calloc(1, sizeof(KQRelOpStruct)));
  auto *node = static_cast<KQQualifierStruct *>(std::calloc(1, sizeof(KQQualifierStruct)));
  if (relation == nullptr || node == nullptr) {
    std::free(relation);
    std::free(node);
    return nullptr;
  }
  relation->operation = KQ_RELATION_EQUAL;
  relation->left.tag = KQ_OPERAND_FIELD;
  relation->left.u.fieldId = field;
  relation->right.tag = KQ_OPERAND_VALUE;
  relation->right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  relation->right.u.value.u.intVal = value;
  node->operation = KQ_QUALIFIER_RELATION;
  node->u.relOp = relation;
  return node;
}

// A NOT node keeps only left. When calloc fails, the children are not freed here, and the callers
// free them.
KQQualifierStruct *Node(uint32_t operation, KQQualifierStruct *left, KQQualifierStruct *right) {
  auto *node = static_cast<KQQualifierStruct *>(std::calloc(1, sizeof(KQQualifierStruct)));
  if (node == nullptr) return nullptr;
  node->operation = operation;
  if (operation == KQ_QUALIFIER_NOT)
    node->u.notQual = left;
  else
    node->u.andor = {left, right};
  return node;
}

}  // namespace

const char *ChainName(Chain shape) {
  switch (shape) {
    case Chain::kLeftDeep:
      return "left-deep";
    case Chain::kRightDeep:
      return "right-deep";
    case Chain::kNot:
      return "NOT";
  }
  return "?";
}

KQQualifierStruct *BuildChain(Chain shape, size_t levels, uint32_t field) {
  if (levels == 0) return nullptr;
  // Built from the deepest node up, so every node is complete when linked.
  if (shape == Chain::kNot) {
    // A NOT chain has one relation and levels - 1 NOT nodes above it. For example, levels 3 gives
    // NOT NOT r0.
    KQQualifierStruct *tree = Relation(field, 0);
    for (size_t i = 1; i < levels && tree != nullptr; ++i) {
      KQQualifierStruct *above = Node(KQ_QUALIFIER_NOT, tree, nullptr);
      // After a failure the subtree is freed and tree becomes null, which also ends the loop.
      if (above == nullptr) FreeChain(tree);
      tree = above;
    }
    return tree;
  }
  const int32_t relations = static_cast<int32_t>(levels);
  // Right-deep starts from the last value so the chain still reads 0, 1, 2 from left to right.
  // With levels 3 it goes r2, then r1 OR r2, then r0 OR (r1 OR r2). Left-deep gives ((r0 OR r1) OR
  // r2).
  KQQualifierStruct *tree = Relation(field, shape == Chain::kLeftDeep ? 0 : relations - 1);
  for (int32_t i = 1; i < relations && tree != nullptr; ++i) {
    KQQualifierStruct *relation =
        Relation(field, shape == Chain::kLeftDeep ? i : relations - 1 - i);
    KQQualifierStruct *above = relation == nullptr         ? nullptr
                               : shape == Chain::kLeftDeep ? Node(KQ_QUALIFIER_OR, tree, relation)
                                                           : Node(KQ_QUALIFIER_OR, relation, tree);
    if (above == nullptr) {
      // When relation is null, FreeChain ignores it because it skips a null root.
      FreeChain(relation);
      FreeChain(tree);
    }
    tree = above;
  }
  return tree;
}

KQCharMenuStruct *BuildMenuChain(size_t levels) {
  KQCharMenuStruct *top = nullptr;
  // The first menu made is the empty bottom one. Each later menu gets one item whose child is the
  // previous top. With levels 0 the result is null.
  for (size_t i = 0; i < levels; ++i) {
    auto *menu = static_cast<KQCharMenuStruct *>(std::calloc(1, sizeof(KQCharMenuStruct)));
    auto *item = static_cast<KQCharMenuItemStruct *>(std::calloc(1, sizeof(KQCharMenuItemStruct)));
    if (menu == nullptr || item == nullptr) {
      std::free(menu);
      std::free(item);
      // The chain so far is released through the library's release, with the flag that also
      // releases its root.
      FreeKQCharMenuStruct(top, 1);
      return nullptr;
    }
    menu->menuType = KQ_CHAR_MENU_LIST;
    if (top != nullptr) {
      std::strcpy(item->label, "more");
      item->item.itemType = KQ_MENU_ITEM_MENU;
      item->item.u.childMenu = top;
      menu->u.menuList = {1, item};
    } else {
      // The bottom menu has no items, so its spare item is freed.
      std::free(item);
    }
    top = menu;
  }
  return top;
}

void FreeChain(KQQualifierStruct *root) {
  std::vector<KQQualifierStruct *> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    KQQualifierStruct *node = pending.back();
    pending.pop_back();
    // The children are read and pushed before the node is freed below. A relation node also frees
    // its relation record.
    switch (node->operation) {
      case KQ_QUALIFIER_AND:
      case KQ_QUALIFIER_OR:
        for (KQQualifierStruct *child : {node->u.andor.left, node->u.andor.right})
          if (child != nullptr) pending.push_back(child);
        break;
      case KQ_QUALIFIER_NOT:
        if (node->u.notQual != nullptr) pending.push_back(node->u.notQual);
        break;
      case KQ_QUALIFIER_RELATION:
        std::free(node->u.relOp);
        break;
      default:
        break;
    }
    std::free(node);
  }
}

bool SameChain(const KQQualifierStruct *a, const KQQualifierStruct *b) {
  std::vector<std::pair<const KQQualifierStruct *, const KQQualifierStruct *>> pending{{a, b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Two nulls match; only one null is a mismatch.
    if (x == nullptr || y == nullptr) {
      if (x != y) return false;
      continue;
    }
    // x == y fails on purpose: the two trees may not share nodes, so a tree compared with itself
    // is not equal.
    if (x == y || x->operation != y->operation) return false;
    switch (x->operation) {
      case KQ_QUALIFIER_AND:
      case KQ_QUALIFIER_OR:
        pending.push_back({x->u.andor.left, y->u.andor.left});
        pending.push_back({x->u.andor.right, y->u.andor.right});
        break;
      case KQ_QUALIFIER_NOT:
        pending.push_back({x->u.notQual, y->u.notQual});
        break;
      case KQ_QUALIFIER_RELATION: {
        const KQRelOpStruct *r = x->u.relOp, *s = y->u.relOp;
        // Shared or missing relation records also fail. Only the integer operand value is
        // compared.
        if (r == nullptr || s == nullptr || r == s || r->operation != s->operation ||
            r->left.tag != s->left.tag || r->left.u.fieldId != s->left.u.fieldId ||
            r->right.tag != s->right.tag ||
            r->right.u.value.dataType != s->right.u.value.dataType ||
            r->right.u.value.u.intVal != s->right.u.value.u.intVal)
          return false;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

}  // namespace kq::test
