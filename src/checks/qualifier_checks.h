// Checks of search conditions: qualifiers, relational and arithmetic
// operations and their operands.
#ifndef KQ_CHECKS_QUALIFIER_CHECKS_H
#define KQ_CHECKS_QUALIFIER_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"
#include "wire/qualifier_visit.h"

namespace kq::checks {

// A qualifier tree. A null qualifier passes; an empty one (operation 0)
// passes only at the root and only when allowed (141 otherwise); an
// operation above 5 gives 142; and, or and not need their branches (141).
int CheckQualifier(KQQualifierStruct *qualifier, bool allowEmpty, const TextMeasure &measure,
                   KQStatusList *status);
// A relational operation: present (143), operation 1 to 9 (144), both
// operands valid.
int CheckRelOp(KQRelOpStruct *operation, const TextMeasure &measure, KQStatusList *status);
// An operand of a condition (147 when missing, 148 for an unknown tag).
int CheckOperand(KQFieldValueOrArithStruct *operand, const TextMeasure &measure,
                 KQStatusList *status);
// An arithmetic operation: present (145), operation 1 to 6 (146). The
// unary minus (6) uses only its right operand: its left one is made a field
// reference, so that it codes whatever it held.
int CheckArithOp(KQArithOpStruct *operation, const TextMeasure &measure, KQStatusList *status);
// A query operand: present (221), form, server, condition and field (222),
// multi-match code 1 to 3 (223).
int CheckQueryOperand(KQQueryValueStruct *query, const TextMeasure &measure, KQStatusList *status);

// A status-history reference asks for the user (1) or the time (2) of a
// status change (170 otherwise).
int CheckStatusHistory(uint32_t userOrTime, KQStatusList *status);

// Operand tags that name a field (and its transaction, database or screen
// value): they carry nothing more to check.
bool IsFieldOperandTag(uint32_t tag);
// Operand tags of a currency field's part.
inline bool IsCurrencyOperandTag(uint32_t tag) {
  return wire::IsCurrencyTag(tag);
}

// The part number and code of a currency part, as a message number with no
// status: parts 0 to 3 pass, part 4 needs a code of exactly 3 bytes (8734),
// any other part gives 8733.
int CurrencyPartFault(uint32_t part, const KQCurrencyCodeType &code);
// The same for a currency operand's part structure, whichever generation of
// the condition types it belongs to; a missing structure gives 8733.
template <class CurrencyPart>
int CurrencyOperandFault(const CurrencyPart *part) {
  return part == nullptr ? KQ_ERROR_BAD_CURRENCY_PART
                         : CurrencyPartFault(part->partTag, part->currencyCode);
}

// The condition tree of either layout (single-form or multi-form): the
// shared rules of its nodes, with `checkRelation(node.u.relOp)` for each
// relation. And and or check their left branch at once and go on with the
// right one, not with its operand. Every branch and relation is a level
// down the tree: a tree deeper than a request can carry is refused (120150)
// when the walk reaches that depth, so neither recursion nor loop goes on
// without bound.
template <class Node, class CheckRelation>
int CheckConditionTree(Node *qualifier, bool allowEmpty, KQStatusList *status,
                       CheckRelation checkRelation);

namespace detail {

template <class Node, class CheckRelation>
struct ConditionCheck {
  struct Step {
    int result = 0;
    Node *next = nullptr;  // the node to go on with
  };

  bool allowEmpty;  // only the root may be empty
  KQStatusList *status;
  CheckRelation &checkRelation;

  Step Empty(Node &) { return {allowEmpty ? 0 : Fail(status, KQ_ERROR_QUALIFIER_INCOMPLETE)}; }
  Step AndOr(Node &node) {
    auto &branches = node.u.andor;
    if (branches.left == nullptr || branches.right == nullptr)
      return {Fail(status, KQ_ERROR_QUALIFIER_INCOMPLETE)};
    const int result = Deeper(
        status, [&] { return CheckConditionTree(branches.left, false, status, checkRelation); });
    if (Stops(result)) return {result};
    return {0, branches.right};
  }
  Step Not(Node &node) {
    if (node.u.notQual == nullptr) return {Fail(status, KQ_ERROR_QUALIFIER_INCOMPLETE)};
    return {0, node.u.notQual};
  }
  Step Relation(Node &node) {
    return {Deeper(status, [&] { return checkRelation(node.u.relOp); })};
  }
  Step Other(Node &node) {
    if (node.operation == KQ_QUALIFIER_FIELD) return {};
    return {Fail(status, KQ_ERROR_BAD_QUALIFIER_OPERATION)};
  }
};

}  // namespace detail

template <class Node, class CheckRelation>
int CheckConditionTree(Node *qualifier, bool allowEmpty, KQStatusList *status,
                       CheckRelation checkRelation) {
  detail::ConditionCheck<Node, CheckRelation> check{allowEmpty, status, checkRelation};
  TreeDepth depth;  // the levels the loop goes down
  while (qualifier != nullptr) {
    const auto step = wire::VisitQualifier(*qualifier, check);
    if (step.next == nullptr) return step.result;
    if (!depth.Enter()) return Fail(status, KQ_ERROR_NESTED_TOO_DEEPLY);
    qualifier = step.next;
    check.allowEmpty = false;
  }
  return 0;
}

}  // namespace kq::checks

#endif
