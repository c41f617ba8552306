// The codes of a KQQualifierStruct tree that the qualifier language writes,
// under the language's own names; the values are the public named codes
// (kq/codes.h).
#ifndef KQ_CODECS_QUALIFIER_TREE_H
#define KQ_CODECS_QUALIFIER_TREE_H

#include <cstdint>

#include "kq/codes.h"

namespace kq::codecs {

enum Condition : uint32_t {
  kConditionNone = KQ_QUALIFIER_NONE,
  kConditionAnd = KQ_QUALIFIER_AND,
  kConditionOr = KQ_QUALIFIER_OR,
  kConditionNot = KQ_QUALIFIER_NOT,
  kConditionRelation = KQ_QUALIFIER_RELATION,
};

enum Relation : uint32_t {
  kRelationEqual = KQ_RELATION_EQUAL,
  kRelationGreater = KQ_RELATION_GREATER,
  kRelationGreaterEqual = KQ_RELATION_GREATER_EQUAL,
  kRelationLess = KQ_RELATION_LESS,
  kRelationLessEqual = KQ_RELATION_LESS_EQUAL,
  kRelationNotEqual = KQ_RELATION_NOT_EQUAL,
  kRelationLike = KQ_RELATION_LIKE,
};

enum Arithmetic : uint32_t {
  kArithAdd = KQ_ARITHMETIC_ADD,
  kArithSubtract = KQ_ARITHMETIC_SUBTRACT,
  kArithMultiply = KQ_ARITHMETIC_MULTIPLY,
  kArithDivide = KQ_ARITHMETIC_DIVIDE,
  kArithModulo = KQ_ARITHMETIC_MODULO,
  kArithNegate = KQ_ARITHMETIC_NEGATE,  // only the right operand; the left one has tag 0
};

enum OperandTag : uint32_t {
  kOperandNone = KQ_OPERAND_NONE,
  kOperandField = KQ_OPERAND_FIELD,
  kOperandValue = KQ_OPERAND_VALUE,
  kOperandArith = KQ_OPERAND_ARITHMETIC,
  kOperandStatusHistory = KQ_OPERAND_STATUS_HISTORY,
  kOperandCurrency = KQ_OPERAND_CURRENCY_FIELD,
};

}  // namespace kq::codecs

#endif
