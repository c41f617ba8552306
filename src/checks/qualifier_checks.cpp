/*
 * Checks search conditions before they are used. CheckQualifier walks the condition tree through
 * CheckConditionTree and hands each relation to CheckRelOp, which checks the operation code and
 * then both operands. CheckOperand picks an OperandCheck member by the operand's tag through
 * wire::VisitOperand. Arithmetic and query operands recurse back into CheckArithOp,
 * CheckQueryOperand and CheckQualifier inside Deeper, so every level of nesting counts toward the
 * depth limit kept on the status. Each check returns 0 or the result of Fail, and CheckArithOp may
 * rewrite the tag of its left operand.
 */
#include "checks/qualifier_checks.h"

#include "checks/control_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

// CheckRelOp accepts relation codes from KQ_RELATION_EQUAL up to this one.
constexpr uint32_t kLastRelationalOperation = KQ_RELATION_NOT_IN;
// The unary minus is also the highest arithmetic code that CheckArithOp accepts.
constexpr uint32_t kUnaryMinus = KQ_ARITHMETIC_NEGATE;
// Variable numbers are unsigned, so only 0 to 10 pass.
constexpr uint32_t kLastLocalVariable = 10;
constexpr uint32_t kCurrencyCodePart = 4;
constexpr std::size_t kCurrencyCodeLength = 3;

}  // namespace

bool IsFieldOperandTag(uint32_t tag) {
  return wire::IsFieldTag(tag) || (tag >= 13 && tag <= 26);
}

// Returns a message number without touching any status, so callers decide whether to Fail. For
// example, part 2 gives 0, part 4 with a two-byte code gives the bad-code number, and part 5 gives
// the bad-part number.
int CurrencyPartFault(uint32_t part, const KQCurrencyCodeType &code) {
  if (part < kCurrencyCodePart) return 0;
  if (part == kCurrencyCodePart)
    return Fixed(code).size() == kCurrencyCodeLength ? 0 : KQ_ERROR_BAD_CURRENCY_CODE;
  return KQ_ERROR_BAD_CURRENCY_PART;
}

int CheckStatusHistory(uint32_t userOrTime, KQStatusList *status) {
  return userOrTime == KQ_STATUS_HISTORY_USER || userOrTime == KQ_STATUS_HISTORY_TIME
             ? 0
             : Fail(status, KQ_ERROR_BAD_STATUS_HISTORY);
}

namespace {

// A visitor with one member per operand kind, chosen by VisitOperand. It holds only references to
// the caller's measure and status list.
struct OperandCheck {
  const TextMeasure &measure;
  KQStatusList *status;

  int Field(KQFieldValueOrArithStruct &) { return 0; }
  int Currency(KQFieldValueOrArithStruct &operand) {
    // Only a nonzero number is added to the status.
    const int number = CurrencyOperandFault(operand.u.currencyField);
    return number == 0 ? 0 : Fail(status, number);
  }
  int Value(KQFieldValueOrArithStruct &operand) {
    return CheckValue(&operand.u.value, measure, status);
  }
  int Arithmetic(KQFieldValueOrArithStruct &operand) {
    // Deeper wraps the recursion so that nested arithmetic counts toward the depth limit.
    return Deeper(status, [&] { return CheckArithOp(operand.u.arithOp, measure, status); });
  }
  int StatusHistory(KQFieldValueOrArithStruct &operand) {
    return CheckStatusHistory(operand.u.statHistory.userOrTime, status);
  }
  int ValueSet(KQFieldValueOrArithStruct &operand) {
    return CheckValueList(&operand.u.valueSet, measure, status);
  }
  int Variable(KQFieldValueOrArithStruct &operand) {
    return operand.u.variable <= kLastLocalVariable ? 0 : Fail(status, KQ_ERROR_BAD_LOCAL_VARIABLE);
  }
  int Query(KQFieldValueOrArithStruct &operand) {
    return Deeper(status, [&] { return CheckQueryOperand(operand.u.queryValue, measure, status); });
  }
  int Other(KQFieldValueOrArithStruct &operand) {
    // Every tag without its own member passes only if it names a field.
    return IsFieldOperandTag(operand.tag) ? 0 : Fail(status, KQ_ERROR_BAD_OPERAND);
  }
};

}  // namespace

int CheckQualifier(KQQualifierStruct *qualifier, bool allowEmpty, const TextMeasure &measure,
                   KQStatusList *status) {
  return CheckConditionTree(qualifier, allowEmpty, status, [&](KQRelOpStruct *relation) {
    return CheckRelOp(relation, measure, status);
  });
}

int CheckRelOp(KQRelOpStruct *operation, const TextMeasure &measure, KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_RELATIONAL_OPERATION_MISSING);
  if (operation->operation < KQ_RELATION_EQUAL || operation->operation > kLastRelationalOperation)
    return Fail(status, KQ_ERROR_BAD_RELATIONAL_OPERATION);
  const int result = CheckOperand(&operation->left, measure, status);
  // When Stops accepts the left operand's result, the right operand is checked and its result
  // returned.
  if (Stops(result)) return result;
  return CheckOperand(&operation->right, measure, status);
}

int CheckOperand(KQFieldValueOrArithStruct *operand, const TextMeasure &measure,
                 KQStatusList *status) {
  if (operand == nullptr) return Fail(status, KQ_ERROR_OPERAND_MISSING);
  return wire::VisitOperand(*operand, OperandCheck{measure, status});
}

int CheckArithOp(KQArithOpStruct *operation, const TextMeasure &measure, KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_ARITHMETIC_OPERATION_MISSING);
  // The unary minus is handled before the range check below. Its left operand's contents are never
  // checked, and the tag is overwritten so that later users treat it as a field reference.
  if (operation->operation == kUnaryMinus) {
    operation->left.tag = KQ_OPERAND_FIELD;
    return CheckOperand(&operation->right, measure, status);
  }
  if (operation->operation < KQ_ARITHMETIC_ADD || operation->operation > kUnaryMinus)
    return Fail(status, KQ_ERROR_BAD_ARITHMETIC_OPERATION);
  const int result = CheckOperand(&operation->left, measure, status);
  if (Stops(result)) return result;
  return CheckOperand(&operation->right, measure, status);
}

int CheckQueryOperand(KQQueryValueStruct *query, const TextMeasure &measure, KQStatusList *status) {
  if (query == nullptr) return Fail(status, KQ_ERROR_QUERY_OPERAND_MISSING);
  // CheckName may add its own status first, and any failure here then adds the bad-query-operand
  // number as well.
  if (Stops(CheckName(Fixed(query->formName), false, measure, status)) ||
      query->server[0] == '\0' || !FitsServerText(Fixed(query->server), kShortNameLimit, measure))
    return Fail(status, KQ_ERROR_BAD_QUERY_OPERAND);
  const int result =
      Deeper(status, [&] { return CheckQualifier(query->qualifier, true, measure, status); });
  // A depth failure keeps its own result instead of being reported as a bad query operand.
  if (Stops(result) && NestedTooDeeply(status)) return result;
  if (Stops(result) || query->valueField == 0) return Fail(status, KQ_ERROR_BAD_QUERY_OPERAND);
  if (query->multiMatch < KQ_QUERY_MULTI_MATCH_ERROR ||
      query->multiMatch > KQ_QUERY_MULTI_MATCH_SET)
    return Fail(status, KQ_ERROR_BAD_QUERY_MULTI_MATCH);
  return 0;
}

}  // namespace kq::checks
