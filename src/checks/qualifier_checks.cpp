#include "checks/qualifier_checks.h"

#include "checks/control_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

constexpr uint32_t kLastQualifierOperation = 5;
constexpr uint32_t kLastRelationalOperation = 9;
constexpr uint32_t kUnaryMinus = 6;
constexpr uint32_t kLastLocalVariable = 10;
constexpr uint32_t kCurrencyCodePart = 4;
constexpr std::size_t kCurrencyCodeLength = 3;

}  // namespace

bool IsFieldOperandTag(uint32_t tag) {
  return tag == 1 || (tag >= 13 && tag <= 26) || tag == 50 || tag == 51 || tag == 99;
}

int CurrencyPartFault(uint32_t part, const KQCurrencyCodeType &code) {
  if (part < kCurrencyCodePart) return 0;
  if (part == kCurrencyCodePart)
    return Fixed(code).size() == kCurrencyCodeLength ? 0 : KQ_ERROR_BAD_CURRENCY_CODE;
  return KQ_ERROR_BAD_CURRENCY_PART;
}

int CheckStatusHistory(uint32_t userOrTime, KQStatusList *status) {
  return userOrTime == 1 || userOrTime == 2 ? 0 : Fail(status, KQ_ERROR_BAD_STATUS_HISTORY);
}

int CheckQualifier(KQQualifierStruct *qualifier, bool allowEmpty, const TextMeasure &measure,
                   KQStatusList *status) {
  // And and or check their left branch here and go on with the right one;
  // not goes on with its operand. Only the root may be empty.
  bool root = true;
  while (qualifier != nullptr) {
    switch (qualifier->operation) {
      case 0:
        return root && allowEmpty ? 0 : Fail(status, KQ_ERROR_QUALIFIER_INCOMPLETE);
      case 1:
      case 2: {
        KQAndOrStruct &branches = qualifier->u.andor;
        if (branches.left == nullptr || branches.right == nullptr)
          return Fail(status, KQ_ERROR_QUALIFIER_INCOMPLETE);
        const int result = CheckQualifier(branches.left, false, measure, status);
        if (Stops(result)) return result;
        qualifier = branches.right;
        break;
      }
      case 3:
        if (qualifier->u.notQual == nullptr) return Fail(status, KQ_ERROR_QUALIFIER_INCOMPLETE);
        qualifier = qualifier->u.notQual;
        break;
      case 4:
        return CheckRelOp(qualifier->u.relOp, measure, status);
      case kLastQualifierOperation:
        return 0;
      default:
        return Fail(status, KQ_ERROR_BAD_QUALIFIER_OPERATION);
    }
    root = false;
  }
  return 0;
}

int CheckRelOp(KQRelOpStruct *operation, const TextMeasure &measure, KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_RELATIONAL_OPERATION_MISSING);
  if (operation->operation < 1 || operation->operation > kLastRelationalOperation)
    return Fail(status, KQ_ERROR_BAD_RELATIONAL_OPERATION);
  const int result = CheckOperand(&operation->left, measure, status);
  if (Stops(result)) return result;
  return CheckOperand(&operation->right, measure, status);
}

int CheckOperand(KQFieldValueOrArithStruct *operand, const TextMeasure &measure,
                 KQStatusList *status) {
  if (operand == nullptr) return Fail(status, KQ_ERROR_OPERAND_MISSING);
  const uint32_t tag = operand->tag;
  if (IsFieldOperandTag(tag)) return 0;
  if (IsCurrencyOperandTag(tag)) {
    const int number = CurrencyOperandFault(operand->u.currencyField);
    return number == 0 ? 0 : Fail(status, number);
  }
  switch (tag) {
    case 2:
      return CheckValue(&operand->u.value, measure, status);
    case 3:
      return CheckArithOp(operand->u.arithOp, measure, status);
    case 4:
      return CheckStatusHistory(operand->u.statHistory.userOrTime, status);
    case 5:
      return CheckValueList(&operand->u.valueSet, measure, status);
    case 52:
      return operand->u.variable <= kLastLocalVariable ? 0
                                                       : Fail(status, KQ_ERROR_BAD_LOCAL_VARIABLE);
    case 53:
      return CheckQueryOperand(operand->u.queryValue, measure, status);
    default:
      return Fail(status, KQ_ERROR_BAD_OPERAND);
  }
}

int CheckArithOp(KQArithOpStruct *operation, const TextMeasure &measure, KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_ARITHMETIC_OPERATION_MISSING);
  if (operation->operation == kUnaryMinus) {
    operation->left.tag = 1;
    return CheckOperand(&operation->right, measure, status);
  }
  if (operation->operation < 1 || operation->operation > kUnaryMinus)
    return Fail(status, KQ_ERROR_BAD_ARITHMETIC_OPERATION);
  const int result = CheckOperand(&operation->left, measure, status);
  if (Stops(result)) return result;
  return CheckOperand(&operation->right, measure, status);
}

int CheckQueryOperand(KQQueryValueStruct *query, const TextMeasure &measure, KQStatusList *status) {
  if (query == nullptr) return Fail(status, KQ_ERROR_QUERY_OPERAND_MISSING);
  if (Stops(CheckName(Fixed(query->formName), false, measure, status)) ||
      query->server[0] == '\0' || !FitsServerText(Fixed(query->server), kShortNameLimit, measure))
    return Fail(status, KQ_ERROR_BAD_QUERY_OPERAND);
  if (Stops(CheckQualifier(query->qualifier, true, measure, status)) || query->valueField == 0)
    return Fail(status, KQ_ERROR_BAD_QUERY_OPERAND);
  if (query->multiMatch < 1 || query->multiMatch > 3)
    return Fail(status, KQ_ERROR_BAD_QUERY_MULTI_MATCH);
  return 0;
}

}  // namespace kq::checks
