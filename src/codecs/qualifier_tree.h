// The codes of a KQQualifierStruct tree that the qualifier language writes.
#ifndef KQ_CODECS_QUALIFIER_TREE_H
#define KQ_CODECS_QUALIFIER_TREE_H

#include <cstdint>

namespace kq::codecs {

enum Condition : uint32_t {
  kConditionNone = 0,
  kConditionAnd = 1,
  kConditionOr = 2,
  kConditionNot = 3,
  kConditionRelation = 4,
};

enum Relation : uint32_t {
  kRelationEqual = 1,
  kRelationGreater = 2,
  kRelationGreaterEqual = 3,
  kRelationLess = 4,
  kRelationLessEqual = 5,
  kRelationNotEqual = 6,
  kRelationLike = 7,
};

enum Arithmetic : uint32_t {
  kArithAdd = 1,
  kArithSubtract = 2,
  kArithMultiply = 3,
  kArithDivide = 4,
  kArithModulo = 5,
  kArithNegate = 6,  // only the right operand; the left one has tag 0
};

enum OperandTag : uint32_t {
  kOperandNone = 0,
  kOperandField = 1,
  kOperandValue = 2,
  kOperandArith = 3,
  kOperandStatusHistory = 4,
  kOperandCurrency = 6,
};

}  // namespace kq::codecs

#endif
