/*
 * Checks an assignment tree, the value an action writes into a field, by dispatching on its type
 * in CheckAssign and descending into field, arithmetic, function and filter-service parts, which
 * call CheckAssign again for their operands, parameters and inputs. Each part that can nest
 * further is entered through Deeper, so every level is counted and a tree that is too deep is
 * refused before its check runs. A check stops at the first fault it finds and returns the status
 * list's result. Two checks write to the caller's structures: the unary minus resets its left
 * operand's type, and the DDE check fills in a missing item or command with an empty heap text.
 */
#include "checks/assignment_checks.h"

#include "checks/control_checks.h"
#include "checks/qualifier_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

constexpr std::size_t kProcessLimit = 255;
constexpr std::size_t kDdeNameLimit = 64;
constexpr std::size_t kDdeItemLimit = 32767;
constexpr std::size_t kDdePathLimit = 255;
constexpr std::size_t kDdeCommandLimit = 255;
constexpr uint32_t kDdeExecute = 3;  // the one action that needs no command
// The highest function code accepted; codes run from 1 up to this.
constexpr uint32_t kLastFunctionCode = 58;

bool InRange(uint32_t value, uint32_t first, uint32_t last) {
  return value >= first && value <= last;
}

// Requires a non-null, non-empty text within the limit as measured in the server's character set.
// For example, a 64-byte DDE topic passes kDdeNameLimit, and a 65-byte one fails.
bool IsPresentWithin(const char *text, std::size_t limit, const TextMeasure &measure) {
  return !IsEmpty(text) && FitsServerText(text, limit, measure);
}

}  // namespace

// Value, DDE and SQL assignments are checked directly. Field, arithmetic, function and
// filter-service assignments go through Deeper because they can hold further assignments. Any
// other type, 0 included, fails.
int CheckAssign(KQAssignStruct *assignment, const TextMeasure &measure, KQStatusList *status) {
  switch (assignment->assignType) {
    case KQ_ASSIGN_VALUE:
      return CheckValue(&assignment->u.value, measure, status);
    case KQ_ASSIGN_FIELD:
      return Deeper(status, [&] { return CheckAssignField(assignment->u.field, measure, status); });
    case KQ_ASSIGN_PROCESS:
      // A process text that is missing, empty or over 255 bytes fails as bad command text.
      return IsPresentWithin(assignment->u.process, kProcessLimit, measure)
                 ? 0
                 : Fail(status, KQ_ERROR_BAD_COMMAND_TEXT);
    case KQ_ASSIGN_ARITHMETIC:
      return Deeper(status,
                    [&] { return CheckArithOpAssign(assignment->u.arithOp, measure, status); });
    case KQ_ASSIGN_FUNCTION:
      return Deeper(status,
                    [&] { return CheckFunctionAssign(assignment->u.function, measure, status); });
    case KQ_ASSIGN_DDE:
      return CheckDDEStruct(assignment->u.dde, measure, status);
    case KQ_ASSIGN_SQL:
      return CheckSQLStruct(assignment->u.sql, status);
    case KQ_ASSIGN_FILTER_API:
      return Deeper(status,
                    [&] { return CheckFilterApiAssign(assignment->u.filterApi, measure, status); });
    default:
      return Fail(status, KQ_ERROR_BAD_ASSIGNMENT_TYPE);
  }
}

int CheckAssignField(KQAssignFieldStruct *field, const TextMeasure &measure, KQStatusList *status) {
  if (field == nullptr) return Fail(status, KQ_ERROR_BAD_ASSIGNMENT);
  const int result = CheckQualifier(&field->qualifier, true, measure, status);
  if (Stops(result)) return result;
  KQAssignFieldDataStruct &part = field->dataField;
  switch (part.tag) {
    case KQ_ASSIGN_FIELD_PART_FIELD:
      break;
    case KQ_ASSIGN_FIELD_PART_STATUS_HISTORY:
      // Any nonzero result ends the check here, not only one that Stops, so the option checks
      // below are then skipped.
      if (const int fault = CheckStatusHistory(part.u.statHistory.userOrTime, status)) return fault;
      break;
    case KQ_ASSIGN_FIELD_PART_CURRENCY:
      // A field assignment may take any of a currency value's five parts.
      if (part.u.currencyField == nullptr || part.u.currencyField->partTag > 4)
        return Fail(status, KQ_ERROR_BAD_CURRENCY_PART);
      break;
    default:
      return Fail(status, KQ_ERROR_BAD_ASSIGNED_FIELD_PART);
  }
  // Field assignments take no-match options 1 to 4 and multi-match options 1 to 7. For example, a
  // secondOption of 8 fails as a bad multi-match option.
  if (!InRange(field->firstOption, 1, 4)) return Fail(status, KQ_ERROR_BAD_NO_MATCH_OPTION);
  if (!InRange(field->secondOption, 1, 7)) return Fail(status, KQ_ERROR_BAD_MULTI_MATCH_OPTION);
  return 0;
}

int CheckSQLStruct(const KQAssignSQLStruct *sql, KQStatusList *status) {
  if (sql == nullptr) return Fail(status, KQ_ERROR_BAD_ASSIGNMENT);
  if (IsEmpty(sql->sqlCommand)) return Fail(status, KQ_ERROR_SQL_COMMAND_MISSING);
  // SQL assignments allow narrower ranges than field assignments: no-match 1 to 2 and multi-match
  // 1 to 4.
  if (!InRange(sql->noMatchOption, 1, 2)) return Fail(status, KQ_ERROR_BAD_NO_MATCH_OPTION);
  if (!InRange(sql->multiMatchOption, 1, 4)) return Fail(status, KQ_ERROR_BAD_MULTI_MATCH_OPTION);
  return 0;
}

int CheckFilterApiAssign(KQAssignFilterApiStruct *filterApi, const TextMeasure &measure,
                         KQStatusList *status) {
  if (filterApi == nullptr) return Fail(status, KQ_ERROR_BAD_ASSIGNMENT);
  const int result = CheckName(Fixed(filterApi->serviceName), false, measure, status);
  if (Stops(result)) return result;
  KQAssignList &inputs = filterApi->inputValues;
  // The inputs may be absent or empty, and that passes. A count without an array fails with the
  // list-array error.
  if (auto done = OpenList(&inputs, true, 0, status)) return *done;
  return Deeper(status, [&] {  // the list of inputs
    for (uint32_t i = 0; i < inputs.numItems; ++i) {
      const int input = CheckAssign(&inputs.items[i], measure, status);
      if (Stops(input))
        return NestedTooDeeply(status) ? input : Fail(status, KQ_ERROR_BAD_FILTER_API_INPUT);
    }
    return 0;
  });
}

int CheckArithOpAssign(KQArithOpAssignStruct *operation, const TextMeasure &measure,
                       KQStatusList *status) {
  if (operation == nullptr) return Fail(status, KQ_ERROR_ARITHMETIC_OPERATION_MISSING);
  constexpr uint32_t kUnaryMinus = 6;
  if (operation->operation == kUnaryMinus) {
    // Marks the unused left operand as type 0 in the caller's structure. Only the right operand is
    // checked, and a type of 0 would fail if CheckAssign ever read it.
    operation->operandLeft.assignType = 0;
    return CheckAssign(&operation->operandRight, measure, status);
  }
  // Binary operations are 1 to 5. For example, 0 or 7 fails as a bad arithmetic operation.
  if (!InRange(operation->operation, 1, kUnaryMinus - 1))
    return Fail(status, KQ_ERROR_BAD_ARITHMETIC_OPERATION);
  // The left operand is checked first, and the right operand is not checked once the left one
  // stops.
  const int result = CheckAssign(&operation->operandLeft, measure, status);
  if (Stops(result)) return result;
  return CheckAssign(&operation->operandRight, measure, status);
}

int CheckFunctionAssign(KQFunctionAssignStruct *function, const TextMeasure &measure,
                        KQStatusList *status) {
  if (function == nullptr) return Fail(status, KQ_ERROR_FUNCTION_MISSING);
  if (!InRange(function->functionCode, 1, kLastFunctionCode))
    return Fail(status, KQ_ERROR_BAD_FUNCTION_CODE);
  KQAssignList &parameters = function->parameterList;
  // The count-without-array fault is tested before the empty case, so zero parameters pass with no
  // array.
  if (parameters.numItems > 0 && parameters.items == nullptr)
    return Fail(status, KQ_ERROR_FUNCTION_PARAMETERS_MISSING);
  if (parameters.numItems == 0) return 0;
  return Deeper(status, [&] {  // the list of parameters
    for (uint32_t i = 0; i < parameters.numItems; ++i) {
      const int result = CheckAssign(&parameters.items[i], measure, status);
      // A failing parameter returns its own status with nothing added, unlike filter-API inputs.
      if (Stops(result)) return result;
    }
    return 0;
  });
}

int CheckDDEStruct(KQDDEStruct *dde, const TextMeasure &measure, KQStatusList *status) {
  if (dde == nullptr) return Fail(status, KQ_ERROR_DDE_MISSING);
  // The service name and the topic are both required, each 1 to 64 bytes.
  if (!IsPresentWithin(dde->serviceName, kDdeNameLimit, measure) ||
      !IsPresentWithin(dde->topic, kDdeNameLimit, measure))
    return Fail(status, KQ_ERROR_BAD_DDE_NAME);
  // The item is optional but may be at most 32767 bytes.
  if (dde->item != nullptr && !FitsServerText(dde->item, kDdeItemLimit, measure))
    return Fail(status, KQ_ERROR_DDE_ITEM_TOO_LONG);
  if (!InRange(dde->action, 1, kDdeExecute)) return Fail(status, KQ_ERROR_BAD_DDE_ACTION);
  if (dde->pathToProgram != nullptr && !FitsServerText(dde->pathToProgram, kDdePathLimit, measure))
    return Fail(status, KQ_ERROR_FILE_NAME_TOO_LONG);
  // A null command passes only for kDdeExecute. For example, action 1 with no command fails. A
  // given command must fit 255 bytes whatever the action.
  if (dde->command == nullptr ? dde->action != kDdeExecute
                              : !FitsServerText(dde->command, kDdeCommandLimit, measure))
    return Fail(status, KQ_ERROR_BAD_COMMAND_TEXT);
  // Filling runs only after every check passes, so a failing structure is left unchanged. If the
  // item cannot be allocated, the command is not filled.
  if (const int result = FillMissingText(&dde->item, status)) return result;
  return FillMissingText(&dde->command, status);
}

}  // namespace kq::checks
