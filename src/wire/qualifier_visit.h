// The one walk of a qualifier tree: each node and each operand goes, by its
// named tag (kq/codes.h), to the callback of a visitor for its kind. Checks,
// printers, encoders and version steps are visitors; each callback decides
// whether and in which order to go on into the node's children (calling
// VisitQualifier or VisitOperand on them), so the walks keep their own
// order and their own way of stopping.
//
// The qualifier trees of every protocol version and of multi-form queries
// share the shape (operation, and u.andor, u.notQual, u.relOp), and their
// operands the tag; the visit works on any of them.
#ifndef KQ_WIRE_QUALIFIER_VISIT_H
#define KQ_WIRE_QUALIFIER_VISIT_H

#include <cstdint>

#include "kq/codes.h"

namespace kq::wire {

// A qualifier node goes to
//   visitor.Empty(node)     operation none
//   visitor.AndOr(node)     and, or (node.u.andor)
//   visitor.Not(node)       not (node.u.notQual)
//   visitor.Relation(node)  a relation (node.u.relOp)
//   visitor.Other(node)     any other operation (a field qualifier, or one
//                           no protocol defines)
template <class Node, class Visitor>
auto VisitQualifier(Node &node, Visitor &&visitor) -> decltype(visitor.Empty(node)) {
  switch (node.operation) {
    case KQ_QUALIFIER_NONE:
      return visitor.Empty(node);
    case KQ_QUALIFIER_AND:
    case KQ_QUALIFIER_OR:
      return visitor.AndOr(node);
    case KQ_QUALIFIER_NOT:
      return visitor.Not(node);
    case KQ_QUALIFIER_RELATION:
      return visitor.Relation(node);
    default:
      return visitor.Other(node);
  }
}

// Field operands: in the qualifier's own entry, the transaction, the
// database or on the current screen.
constexpr bool IsFieldTag(uint32_t tag) {
  return tag == KQ_OPERAND_FIELD || tag == KQ_OPERAND_FIELD_TRANSACTION ||
         tag == KQ_OPERAND_FIELD_DATABASE || tag == KQ_OPERAND_FIELD_SCREEN;
}

// The same places for a part of a currency field.
constexpr bool IsCurrencyTag(uint32_t tag) {
  return tag == KQ_OPERAND_CURRENCY_FIELD || tag == KQ_OPERAND_CURRENCY_TRANSACTION ||
         tag == KQ_OPERAND_CURRENCY_DATABASE || tag == KQ_OPERAND_CURRENCY_SCREEN;
}

// An operand goes to
//   visitor.Field(operand)          IsFieldTag (operand.u.fieldId)
//   visitor.Currency(operand)       IsCurrencyTag (operand.u.currencyField)
//   visitor.Value(operand)          a value (operand.u.value)
//   visitor.Arithmetic(operand)     operand.u.arithOp
//   visitor.StatusHistory(operand)  operand.u.statHistory
//   visitor.ValueSet(operand)       operand.u.valueSet
//   visitor.Variable(operand)       a local variable (operand.u.variable)
//   visitor.Query(operand)          a value-set query (operand.u.queryValue)
//   visitor.Other(operand)          any other tag
template <class Operand, class Visitor>
auto VisitOperand(Operand &operand, Visitor &&visitor) -> decltype(visitor.Other(operand)) {
  const uint32_t tag = operand.tag;
  if (IsFieldTag(tag)) return visitor.Field(operand);
  if (IsCurrencyTag(tag)) return visitor.Currency(operand);
  switch (tag) {
    case KQ_OPERAND_VALUE:
      return visitor.Value(operand);
    case KQ_OPERAND_ARITHMETIC:
      return visitor.Arithmetic(operand);
    case KQ_OPERAND_STATUS_HISTORY:
      return visitor.StatusHistory(operand);
    case KQ_OPERAND_VALUE_SET:
      return visitor.ValueSet(operand);
    case KQ_OPERAND_LOCAL_VARIABLE:
      return visitor.Variable(operand);
    case KQ_OPERAND_QUERY:
      return visitor.Query(operand);
    default:
      return visitor.Other(operand);
  }
}

}  // namespace kq::wire

#endif
