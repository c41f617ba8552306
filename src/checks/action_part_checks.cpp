/*
 * Checks the parts of actions that a caller hands in: field assignments, service, guide and window
 * targets, automation and COM methods, and short label texts. Each check returns 0 or a stopping
 * status from Fail, and server texts are measured through the TextMeasure the caller passes. The
 * list checks first open the list with OpenList and then check each item in turn, reporting the
 * first stopping item with the list's own error.
 */
#include "checks/action_part_checks.h"

#include "checks/assignment_checks.h"
#include "checks/control_checks.h"
#include "checks/form_field_checks.h"
#include "checks/qualifier_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

constexpr std::size_t kMessageTextLimit = 255;
constexpr std::size_t kTargetLocationLimit = 255;
// Message types 0 to 5 pass, and any higher type is refused.
constexpr uint32_t kLastMessageType = 5;
// Window modes 0 to 20 pass.
constexpr int32_t kLastWindowMode = 20;
constexpr std::size_t kAutomationServerLimit = 1024;
constexpr std::size_t kAutomationActionLimit = 2000;
constexpr std::size_t kComIdentifierLimit = 128;
constexpr std::size_t kComParameterNameLimit = 1024;
constexpr std::size_t kGuideLabelLimit = 128;
constexpr std::size_t kContinueTitleLimit = 64;

// An empty text fails, so a required text that is missing and one that is too long both get the
// same error.
bool IsPresentWithin(const char *text, std::size_t limit, const TextMeasure &measure) {
  return !IsEmpty(text) && FitsServerText(text, limit, measure);
}

// The server and form (or guide) an action names: each present, then within
// its limit (103).
int CheckTarget(std::string_view server, int noServer, std::string_view name, int noName,
                const TextMeasure &measure, KQStatusList *status) {
  // Checked in order: server present, server length, name present, name length. The first failure
  // stops the check, so a missing name behind an over-long server reports only the too-long error.
  if (server.empty()) return Fail(status, noServer);
  if (!FitsServerText(server, kShortNameLimit, measure))
    return Fail(status, KQ_ERROR_NAME_TOO_LONG);
  if (name.empty()) return Fail(status, noName);
  if (!FitsServerText(name, kNameLimit, measure)) return Fail(status, KQ_ERROR_NAME_TOO_LONG);
  return 0;
}

// The sample form and server shown while an action is designed.
int CheckSamples(std::string_view form, std::string_view server, const TextMeasure &measure,
                 KQStatusList *status) {
  // The true arguments make both samples optional, so empty samples pass and only their lengths
  // are checked.
  const int result = CheckName(form, true, measure, status);
  if (Stops(result)) return result;
  return CheckShortName(server, true, measure, status);
}

}  // namespace

int CheckFieldAssignList(KQFieldAssignList *list, const TextMeasure &measure,
                         KQStatusList *status) {
  // When OpenList yields a value, the call ends with it and the items are not walked; false
  // refuses an empty list.
  if (auto done = OpenList(list, false, KQ_ERROR_FIELD_ASSIGNMENTS_MISSING, status)) return *done;
  // The first failing assignment stops the walk, and the list error is added after whatever that
  // item's own check reported.
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckAssign(&list->items[i].assignment, measure, status)))
      return Fail(status, KQ_ERROR_BAD_FIELD_ASSIGNMENT);
  return 0;
}

int CheckSetFieldsAction(KQSetFieldsActionStruct *action, const TextMeasure &measure,
                         KQStatusList *status) {
  // The assignments are checked before the samples, so a fault in the list keeps the samples from
  // being checked.
  const int result = CheckFieldAssignList(&action->fieldList, measure, status);
  if (Stops(result)) return result;
  return CheckSamples(Fixed(action->sampleSchema), Fixed(action->sampleServer), measure, status);
}

int CheckPushFieldsList(KQPushFieldsList *list, const TextMeasure &measure, KQStatusList *status) {
  if (auto done = OpenList(list, false, KQ_ERROR_FIELD_ASSIGNMENTS_MISSING, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    KQPushFieldsStruct &item = list->items[i];
    // Each push item needs both its target field and its value; a failure in either gives the same
    // list error.
    if (Stops(CheckAssignField(&item.field, measure, status)) ||
        Stops(CheckAssign(&item.assign, measure, status)))
      return Fail(status, KQ_ERROR_BAD_FIELD_ASSIGNMENT);
  }
  return 0;
}

int CheckPushFieldsAction(KQPushFieldsActionStruct *action, const TextMeasure &measure,
                          KQStatusList *status) {
  const int result = CheckPushFieldsList(&action->pushFieldsList, measure, status);
  if (Stops(result)) return result;
  return CheckSamples(Fixed(action->sampleSchema), Fixed(action->sampleServer), measure, status);
}

int CheckServerFormAssignAction(KQSvcActionStruct *action, const TextMeasure &measure,
                                KQStatusList *status) {
  // A null action is refused before any of its fields is read.
  if (action == nullptr) return Fail(status, KQ_ERROR_SERVICE_ACTION_MISSING);
  int result = CheckTarget(Fixed(action->serverName), KQ_ERROR_NO_ACTION_SERVER_NAME,
                           Fixed(action->serviceSchema), KQ_ERROR_NO_FORM_NAME, measure, status);
  if (Stops(result)) return result;
  // Each mapping is checked only when it has items, so empty mappings pass here although
  // CheckFieldAssignList on its own refuses them.
  if (action->inputFieldMapping.numItems > 0) {
    result = CheckFieldAssignList(&action->inputFieldMapping, measure, status);
    if (Stops(result)) return result;
  }
  if (action->outputFieldMapping.numItems > 0)
    return CheckFieldAssignList(&action->outputFieldMapping, measure, status);
  return 0;
}

int CheckActionServerAndName(KQCallGuideStruct *action, GuideCaller caller,
                             const TextMeasure &measure, KQStatusList *status) {
  if (action == nullptr) return Fail(status, KQ_ERROR_CALL_GUIDE_MISSING);
  // For a filter, a blank server is filled in place with '@' before the check, so the check passes
  // it and the action keeps '@'.
  if (caller == GuideCaller::kFilter && action->serverName[0] == '\0') {
    action->serverName[0] = '@';
    action->serverName[1] = '\0';
  }
  const int result =
      CheckTarget(Fixed(action->serverName), KQ_ERROR_NO_ACTION_SERVER_NAME,
                  Fixed(action->guideName), KQ_ERROR_GUIDE_NAME_MISSING, measure, status);
  if (Stops(result)) return result;
  if (action->inputValueFieldPairs.numItems > 0)
    return CheckFieldAssignList(&action->inputValueFieldPairs, measure, status);
  if (action->outputValueFieldPairs.numItems > 0)
    return CheckFieldAssignList(&action->outputValueFieldPairs, measure, status);
  if (!FitsServerText(Fixed(action->sampleServer), kShortNameLimit, measure) ||
      !FitsServerText(Fixed(action->sampleGuide), kNameLimit, measure))
    return Fail(status, KQ_ERROR_NAME_TOO_LONG);
  return 0;
}

int CheckServerFormWindowAction(KQOpenDialogStruct *action, const TextMeasure &measure,
                                KQStatusList *status) {
  if (action == nullptr) return Fail(status, KQ_ERROR_OPEN_WINDOW_MISSING);
  const int result = CheckTarget(Fixed(action->serverName), KQ_ERROR_NO_ACTION_SERVER_NAME,
                                 Fixed(action->schemaName), KQ_ERROR_NO_FORM_NAME, measure, status);
  if (Stops(result)) return result;
  if (action->inputValueFieldPairs.numItems > 0)
    return CheckFieldAssignList(&action->inputValueFieldPairs, measure, status);
  if (action->outputValueFieldPairs.numItems > 0)
    return CheckFieldAssignList(&action->outputValueFieldPairs, measure, status);
  if (action->query.operation != 0) return CheckQualifier(&action->query, true, measure, status);
  if (action->sortOrderList.numItems > 0) return CheckSortList(&action->sortOrderList, status);
  // Types above 5 are refused; a message text, when present, has to fit 255 measured bytes.
  if (action->msg.messageType > kLastMessageType) return Fail(status, KQ_ERROR_BAD_MESSAGE_TYPE);
  if (action->msg.messageText != nullptr &&
      !FitsServerText(action->msg.messageText, kMessageTextLimit, measure))
    return Fail(status, KQ_ERROR_BAD_MESSAGE_TEXT);
  if (action->windowMode < 0 || action->windowMode > kLastWindowMode)
    return Fail(status, KQ_ERROR_BAD_OPTION);
  if (Text(action->targetLocation).size() > kTargetLocationLimit)
    return Fail(status, KQ_ERROR_TARGET_LOCATION_TOO_LONG);
  return 0;
}

int CheckAutomationStruct(KQAutomationStruct *automation, const TextMeasure &measure,
                          KQStatusList *status) {
  // The server name, the action and the class id are each required and limited; the method list
  // then has to hold at least one method.
  if (automation == nullptr) return Fail(status, KQ_ERROR_AUTOMATION_MISSING);
  if (!IsPresentWithin(automation->autoServerName, kAutomationServerLimit, measure))
    return Fail(status, KQ_ERROR_BAD_AUTOMATION_SERVER);
  if (!IsPresentWithin(automation->action, kAutomationActionLimit, measure))
    return Fail(status, KQ_ERROR_BAD_AUTOMATION_ACTION);
  if (!IsPresentWithin(automation->clsId, kComIdentifierLimit, measure))
    return Fail(status, KQ_ERROR_BAD_COM_IDENTIFIER);
  return CheckCOMMethodList(&automation->methodList, false, measure, status);
}

int CheckCOMMethodList(KQCOMMethodList *list, bool allowEmpty, const TextMeasure &measure,
                       KQStatusList *status) {
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_COM_METHODS_MISSING, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckCOMMethod(&list->items[i], measure, status)))
      return Fail(status, KQ_ERROR_BAD_COM_METHOD_IN_LIST);
  return 0;
}

int CheckCOMMethod(KQCOMMethodStruct *method, const TextMeasure &measure, KQStatusList *status) {
  if (method == nullptr) return Fail(status, KQ_ERROR_COM_METHOD_MISSING);
  // The method's first text is not the library's to test.
  if (!IsPresentWithin(method->methodInterfaceId, kComIdentifierLimit, measure))
    return Fail(status, KQ_ERROR_BAD_COM_IDENTIFIER);
  // Any nonzero result from the value's check becomes the COM-value error.
  if (CheckCOMValue(&method->methodValue, measure, status) != 0)
    return Fail(status, KQ_ERROR_BAD_COM_VALUE);
  // The true argument lets a method have no parameters.
  return CheckCOMMethodParmList(&method->parameterList, true, measure, status);
}

int CheckCOMMethodParmList(KQCOMMethodParmList *list, bool allowEmpty, const TextMeasure &measure,
                           KQStatusList *status) {
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_COM_PARAMETERS_MISSING, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckCOMMethodParm(&list->items[i], measure, status)))
      return Fail(status, KQ_ERROR_BAD_COM_PARAMETER_IN_LIST);
  return 0;
}

int CheckCOMMethodParm(KQCOMMethodParmStruct *parameter, const TextMeasure &measure,
                       KQStatusList *status) {
  if (parameter == nullptr) return Fail(status, KQ_ERROR_COM_PARAMETER_MISSING);
  if (!IsPresentWithin(parameter->parmName, kComParameterNameLimit, measure))
    return Fail(status, KQ_ERROR_BAD_AUTOMATION_SERVER);
  if (CheckCOMValue(&parameter->parmValue, measure, status) != 0)
    return Fail(status, KQ_ERROR_BAD_COM_VALUE);
  return 0;
}

// NONE and FIELD carry nothing to check and VALUE is checked as a plain value; any other type
// returns KQ_MESSAGE_ERROR with no status added, which the caller then reports.
int CheckCOMValue(KQCOMValueStruct *value, const TextMeasure &measure, KQStatusList *status) {
  if (value->valueInterfaceId != nullptr &&
      !FitsServerText(value->valueInterfaceId, kComIdentifierLimit, measure))
    return Fail(status, KQ_ERROR_BAD_COM_IDENTIFIER);
  switch (value->valueData.valueType) {
    case KQ_COM_VALUE_NONE:
    case KQ_COM_VALUE_FIELD:
      return 0;
    case KQ_COM_VALUE_VALUE:
      // The value's own fault goes to no list: the caller's 8706 reports it.
      return CheckValue(&value->valueData.u.value, measure, nullptr);
    default:
      return KQ_MESSAGE_ERROR;
  }
}

int CheckActionText128(const KQGotoGuideLabelStruct *action, KQStatusList *status) {
  // The label has to be 1 to 128 bytes: an empty label and one of 129 bytes both get the bad-label
  // error.
  const std::size_t length = Text(action->label).size();
  return length > 0 && length <= kGuideLabelLimit ? 0 : Fail(status, KQ_ERROR_BAD_GUIDE_LABEL);
}

int CheckActionText64(const KQWaitStruct *action, KQStatusList *status) {
  const std::size_t length = Text(action->continueButtonTitle).size();
  // The title has to be 1 to 64 bytes, so empty and 65-byte titles are both refused.
  return length > 0 && length <= kContinueTitleLimit ? 0
                                                     : Fail(status, KQ_ERROR_BAD_CONTINUE_TITLE);
}

int CheckDirectSqlAction(const KQSQLStruct *action, KQStatusList *status) {
  if (action == nullptr) return Fail(status, KQ_ERROR_BAD_ASSIGNMENT);
  // A null action gets the general bad-assignment error; an action that is present needs a
  // non-empty command.
  return IsEmpty(action->command) ? Fail(status, KQ_ERROR_SQL_COMMAND_MISSING) : 0;
}

int CheckActionKind(const KQGotoActionStruct *action, KQStatusList *status) {
  if (action == nullptr) return Fail(status, KQ_ERROR_BAD_ASSIGNMENT);
  // Tags 1 to 4 pass, and tag 1 also needs a nonzero fieldIdOrValue: tag 1 with 0 is refused,
  // while tag 2 with 0 passes.
  if (action->tag < 1 || action->tag > 4) return Fail(status, KQ_ERROR_BAD_GOTO_ACTION);
  if (action->tag == 1 && action->fieldIdOrValue == 0) return Fail(status, KQ_ERROR_BAD_ASSIGNMENT);
  return 0;
}

}  // namespace kq::checks
