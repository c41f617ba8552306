/*
 * Validates filter, escalation and active-link actions before they travel. Each family has a table
 * indexed by action type minus one. Filter rows pair a check with an escalation rule, which
 * RefusalAt turns into a refusal for the place being checked; active-link rows hold only the
 * check. The list functions open the list, cap it at kMaximumActions and check each action in
 * order, stopping at the first result that Stops. Some checks write to the action they check, for
 * example clearing a notify field list that is not used.
 */
#include "checks/workflow_action_checks.h"

#include <iterator>

#include "checks/action_part_checks.h"
#include "checks/assignment_checks.h"
#include "checks/control_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

constexpr std::size_t kProcessLimit = 4096;
constexpr std::size_t kNotifyTextLimit = 255;
constexpr std::size_t kLogFileLimit = 255;
constexpr std::size_t kFilterMessageLimit = 255;
constexpr std::size_t kActiveLinkMessageLimit = 4095;
constexpr std::size_t kMacroValueLimit = 255;
// Mechanisms run from 1 to 99, so 0 is refused.
constexpr uint32_t kLastNotifyMechanism = 99;
// Priority, notify field list type and filter message type are tested against an upper bound only.
constexpr uint32_t kLastNotifyPriority = 10;
constexpr uint32_t kLastNotifyFieldListType = 3;
constexpr uint32_t kLastFilterMessageType = 2;
// Messages 0 to 9999 are the server's own; workflow defines its own above.
constexpr int32_t kLastReservedMessage = 9999;

// Both message checks use this test. A number of 9999 is refused, while 10000 and -1 pass.
bool IsReservedMessageNumber(int32_t number) {
  return number >= 0 && number <= kLastReservedMessage;
}

// A null command, an empty one, and one beyond 4096 by the server's measure all give the same
// bad-command status.
int CheckProcessText(const char *command, const TextMeasure &measure, KQStatusList *status) {
  return !IsEmpty(command) && FitsServerText(command, kProcessLimit, measure)
             ? 0
             : Fail(status, KQ_ERROR_BAD_COMMAND_TEXT);
}

// ---------------------------------------------------------------- filters

int CheckNotify(KQFilterActionStruct &action, const TextMeasure &measure, KQStatusList *status) {
  KQFilterActionNotify &notify = action.u.notify;
  // FillMissingText runs first, so its failure stops the check before any other field is tested.
  // The subject's length is measured further down without a null test.
  if (const int result = FillMissingText(&notify.subjectText, status)) return result;
  if (notify.notifyMechanism < 1 || notify.notifyMechanism > kLastNotifyMechanism)
    return Fail(status, KQ_ERROR_BAD_NOTIFY_MECHANISM);
  if (notify.notifyPriority > kLastNotifyPriority)
    return Fail(status, KQ_ERROR_BAD_NOTIFY_PRIORITY);
  // A null user is allowed. Only a user that is given is measured.
  if (notify.user != nullptr && !FitsServerText(notify.user, kNotifyTextLimit, measure))
    return Fail(status, KQ_ERROR_NOTIFY_USER_TOO_LONG);
  // The notify text must be present, but its length is not tested here.
  if (notify.notifyText == nullptr) return Fail(status, KQ_ERROR_NOTIFY_TEXT_MISSING);
  if (!FitsServerText(notify.subjectText, kNotifyTextLimit, measure))
    return Fail(status, KQ_ERROR_NOTIFY_SUBJECT_TOO_LONG);
  if (notify.fieldIdListType > kLastNotifyFieldListType)
    return Fail(status, KQ_ERROR_BAD_NOTIFY_FIELD_LIST_TYPE);
  // Type 0 clears the list in place, dropping the caller's pointer without freeing it. It also
  // returns before the advanced settings, so their lengths are not tested for this type.
  if (notify.fieldIdListType == 0) {
    // No fields are sent with the notification, whatever the list held.
    notify.fieldIdList.numItems = 0;
    notify.fieldIdList.items = nullptr;
    return 0;
  }
  const KQFilterActionNotifyAdvanced *advanced = notify.notifyAdvanced;
  if (advanced == nullptr) return 0;
  const struct {
    const char *text;
    int number;
  } settings[] = {
      {advanced->from, KQ_ERROR_NOTIFY_FROM_TOO_LONG},
      {advanced->replyTo, KQ_ERROR_NOTIFY_REPLY_TO_TOO_LONG},
      {advanced->cc, KQ_ERROR_NOTIFY_CC_TOO_LONG},
      {advanced->bcc, KQ_ERROR_NOTIFY_BCC_TOO_LONG},
      {advanced->organization, KQ_ERROR_NOTIFY_ORGANIZATION_TOO_LONG},
      {advanced->mailboxName, KQ_ERROR_NOTIFY_MAILBOX_TOO_LONG},
      {advanced->headerTemplate, KQ_ERROR_NOTIFY_HEADER_TOO_LONG},
      {advanced->footerTemplate, KQ_ERROR_NOTIFY_FOOTER_TOO_LONG},
      {advanced->contentTemplate, KQ_ERROR_NOTIFY_CONTENT_TOO_LONG},
  };
  // Advanced settings are measured with Text(...).size() rather than the server measure. Each has
  // its own refusal number, and the first one in table order that is too long decides.
  for (const auto &setting : settings)
    if (Text(setting.text).size() > kNotifyTextLimit) return Fail(status, setting.number);
  return 0;
}

int CheckFilterMessage(KQFilterActionStruct &action, const TextMeasure &measure,
                       KQStatusList *status) {
  const KQFilterStatusStruct &message = action.u.message;
  // Type, then number, then text: the first failure decides the status. Filter messages are held
  // to 255, while active-link messages allow 4095.
  if (message.messageType > kLastFilterMessageType) return Fail(status, KQ_ERROR_BAD_MESSAGE_TYPE);
  if (IsReservedMessageNumber(message.messageNum))
    return Fail(status, KQ_ERROR_RESERVED_MESSAGE_NUMBER);
  if (message.messageText == nullptr ||
      !FitsServerText(message.messageText, kFilterMessageLimit, measure))
    return Fail(status, KQ_ERROR_BAD_MESSAGE_TEXT);
  return 0;
}

int CheckLog(KQFilterActionStruct &action, const TextMeasure &measure, KQStatusList *status) {
  // A null log file passes. Only a given name is measured.
  const char *file = action.u.logFile;
  return file == nullptr || FitsServerText(file, kLogFileLimit, measure)
             ? 0
             : Fail(status, KQ_ERROR_FILE_NAME_TOO_LONG);
}

// Where escalations may use an action type.
enum class InEscalation {
  kAllowed,
  kNever,          // 46
  kNotInElseList,  // 46
  kFilterOnly,     // 422
};

using FilterCheck = int (*)(KQFilterActionStruct &action, const TextMeasure &measure,
                            KQStatusList *status);

// The row's check runs only after RefusalAt returns 0 for the row's escalation rule at the place
// being checked.
struct FilterActionRule {
  FilterCheck check;
  InEscalation escalation;
};

// By action type, from 1.
constexpr FilterActionRule kFilterActionRules[] = {
    {CheckNotify, InEscalation::kAllowed},
    {CheckFilterMessage, InEscalation::kNever},
    {CheckLog, InEscalation::kNotInElseList},
    {[](KQFilterActionStruct &a, const TextMeasure &m, KQStatusList *s) {
       // Lambdas without captures convert to FilterCheck, so each row adapts a check that takes
       // only its own union member.
       return CheckSetFieldsAction(&a.u.setFields, m, s);
     },
     InEscalation::kAllowed},
    {[](KQFilterActionStruct &a, const TextMeasure &m, KQStatusList *s) {
       return CheckProcessText(a.u.process, m, s);
     },
     InEscalation::kAllowed},
    {[](KQFilterActionStruct &a, const TextMeasure &m, KQStatusList *s) {
       return CheckPushFieldsAction(&a.u.pushFields, m, s);
     },
     InEscalation::kAllowed},
    {[](KQFilterActionStruct &a, const TextMeasure &, KQStatusList *s) {
       return CheckDirectSqlAction(&a.u.sqlCommand, s);
     },
     InEscalation::kAllowed},
    {[](KQFilterActionStruct &a, const TextMeasure &, KQStatusList *s) {
       return CheckActionKind(&a.u.gotoAction, s);
     },
     InEscalation::kAllowed},
    {[](KQFilterActionStruct &a, const TextMeasure &m, KQStatusList *s) {
       return CheckActionServerAndName(&a.u.callGuide, GuideCaller::kFilter, m, s);
     },
     InEscalation::kFilterOnly},
    {[](KQFilterActionStruct &, const TextMeasure &, KQStatusList *) { return 0; },
     InEscalation::kFilterOnly},
    {[](KQFilterActionStruct &a, const TextMeasure &, KQStatusList *s) {
       // The row before this one has no check. That action type passes wherever its escalation
       // rule allows it.
       return CheckActionText128(&a.u.gotoGuide, s);
     },
     InEscalation::kFilterOnly},
    {[](KQFilterActionStruct &a, const TextMeasure &m, KQStatusList *s) {
       return CheckServerFormAssignAction(&a.u.serviceAction, m, s);
     },
     InEscalation::kAllowed},
};

// The number that refuses a rule's action at the place, or 0.
int RefusalAt(InEscalation rule, FilterActionPlace place) {
  // A filter place refuses nothing. In an escalation, a message (kNever) gets the message refusal
  // in both lists. A log action (kNotInElseList) is refused only in the else list. Filter-only
  // types get the action refusal.
  if (!place.escalation) return 0;
  switch (rule) {
    case InEscalation::kNever:
      return KQ_ERROR_MESSAGE_NOT_ALLOWED_IN_ESCALATION;
    case InEscalation::kNotInElseList:
      return place.elseList ? KQ_ERROR_MESSAGE_NOT_ALLOWED_IN_ESCALATION : 0;
    case InEscalation::kFilterOnly:
      return KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- active links

int CheckMacro(KQActiveLinkActionStruct &action, const TextMeasure &measure, KQStatusList *status) {
  KQActiveLinkMacroStruct &macro = action.u.macro;
  KQMacroParmList &parameters = macro.macroParms;
  // The parameter list may be empty, so no empty-list number is given. A count with a null array
  // is still refused by OpenList.
  if (auto done = OpenList(&parameters, true, 0, status)) return *done;
  for (uint32_t i = 0; i < parameters.numItems; ++i) {
    KQMacroParmStruct &parameter = parameters.items[i];
    // Each parameter is tested in order: its name by first byte, then its value is filled and
    // measured against 255.
    if (parameter.name[0] == '\0') return Fail(status, KQ_ERROR_MACRO_PARAMETER_NAME_MISSING);
    if (const int result = FillMissingText(&parameter.value, status)) return result;
    if (!FitsServerText(parameter.value, kMacroValueLimit, measure))
      return Fail(status, KQ_ERROR_MACRO_PARAMETER_TOO_LONG);
  }
  // A faulty parameter is reported before a faulty name or text.
  if (macro.macroName[0] == '\0' || IsEmpty(macro.macroText))
    return Fail(status, KQ_ERROR_BAD_MACRO);
  return 0;
}

int CheckActiveLinkMessage(KQActiveLinkActionStruct &action, const TextMeasure &measure,
                           KQStatusList *status) {
  const KQMessageStruct &message = action.u.message;
  // Only these six types pass. Any other value is refused before the number or text is looked at.
  switch (message.messageType) {
    case KQ_MESSAGE_NOTE:
    case KQ_MESSAGE_WARNING:
    case KQ_MESSAGE_ERROR:
    case KQ_MESSAGE_PROMPT:
    case KQ_MESSAGE_ACCESSIBLE:
    case KQ_MESSAGE_TOOLTIP:
      break;
    default:
      return Fail(status, KQ_ERROR_BAD_MESSAGE_TYPE);
  }
  if (IsReservedMessageNumber(message.messageNum))
    return Fail(status, KQ_ERROR_RESERVED_MESSAGE_NUMBER);
  if (message.messageText == nullptr ||
      !FitsServerText(message.messageText, kActiveLinkMessageLimit, measure))
    return Fail(status, KQ_ERROR_BAD_MESSAGE_TEXT);
  return 0;
}

int CheckCharacteristics(KQActiveLinkActionStruct &action, const TextMeasure &measure,
                         KQStatusList *status) {
  KQFieldCharacteristicsStruct &characteristics = action.u.characteristics;
  // Field id 0 is refused. Any other id is not looked up here.
  if (characteristics.fieldId == 0) return Fail(status, KQ_ERROR_BAD_FIELD_ID);
  if (characteristics.charMenu != nullptr &&
      !FitsServerText(characteristics.charMenu, kNameLimit, measure))
    return Fail(status, KQ_ERROR_NAME_TOO_LONG);
  // The properties may be empty. A faulty property returns its own status unchanged.
  const int result = CheckPropList(&characteristics.props, true, measure, status);
  if (Stops(result)) return result;
  // Focus must be 0 or 1, and the access option 0 to 3.
  if (characteristics.focus > 1) return Fail(status, KQ_ERROR_BAD_FOCUS_OPTION);
  if (characteristics.accessOption > 3) return Fail(status, KQ_ERROR_BAD_ACCESS_OPTION);
  // The menu is filled last, so that happens only when every test above has passed. A null menu
  // skips the length test.
  return FillMissingText(&characteristics.charMenu, status);
}

using ActiveLinkCheck = int (*)(KQActiveLinkActionStruct &action, const TextMeasure &measure,
                                KQStatusList *status);

// This is for action types with nothing to check. Their rows must still exist so that every later
// type keeps its index.
int Passes(KQActiveLinkActionStruct &, const TextMeasure &, KQStatusList *) {
  return 0;
}

// By action type, from 1.
constexpr ActiveLinkCheck kActiveLinkChecks[] = {
    CheckMacro,
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckSetFieldsAction(&a.u.setFields, m, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckProcessText(a.u.process, m, s);
    },
    CheckActiveLinkMessage,
    CheckCharacteristics,
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckDDEStruct(&a.u.dde, m, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckPushFieldsAction(&a.u.pushFields, m, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &, KQStatusList *s) {
      return CheckDirectSqlAction(&a.u.sqlCommand, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckAutomationStruct(&a.u.automation, m, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckServerFormWindowAction(&a.u.openDialog, m, s);
    },
    Passes,  // commit changes
    Passes,  // close window
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckActionServerAndName(&a.u.callGuide, GuideCaller::kActiveLink, m, s);
    },
    Passes,  // exit guide
    [](KQActiveLinkActionStruct &a, const TextMeasure &, KQStatusList *s) {
      return CheckActionText128(&a.u.gotoGuide, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &, KQStatusList *s) {
      return CheckActionText64(&a.u.waitAction, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &, KQStatusList *s) {
      return CheckActionKind(&a.u.gotoAction, s);
    },
    [](KQActiveLinkActionStruct &a, const TextMeasure &m, KQStatusList *s) {
      return CheckServerFormAssignAction(&a.u.serviceAction, m, s);
    },
};

// These asserts tie each table's length to its count of action types. A missing or extra row would
// shift later types onto the wrong check, and it stops compilation instead.
static_assert(std::size(kFilterActionRules) == 12, "filter action types 1 to 12");
static_assert(std::size(kActiveLinkChecks) == 18, "active-link action types 1 to 18");

}  // namespace

int CheckFilterAction(KQFilterActionStruct *action, FilterActionPlace place,
                      const TextMeasure &measure, KQStatusList *status) {
  if (action == nullptr)
    return Fail(status, place.escalation ? KQ_ERROR_ESCALATION_ACTIONS_MISSING
                                         : KQ_ERROR_FILTER_ACTIONS_MISSING);
  // An out-of-range type gets the escalation action refusal in an escalation and the
  // bad-filter-action refusal in a filter. For example, type 13 gives 422 in an escalation and 135
  // in a filter.
  if (action->action < 1 || action->action > std::size(kFilterActionRules))
    return Fail(status, place.escalation ? KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION
                                         : KQ_ERROR_BAD_FILTER_ACTION);
  const FilterActionRule &rule = kFilterActionRules[action->action - 1];
  // The place rule is applied before the check, so an action refused in an escalation is neither
  // validated nor changed.
  if (const int refusal = RefusalAt(rule.escalation, place)) return Fail(status, refusal);
  return rule.check(*action, measure, status);
}

int CheckActiveLinkAction(KQActiveLinkActionStruct *action, const TextMeasure &measure,
                          KQStatusList *status) {
  if (action == nullptr) return Fail(status, KQ_ERROR_ACTIVE_LINK_ACTIONS_MISSING);
  if (action->action < 1 || action->action > std::size(kActiveLinkChecks))
    return Fail(status, KQ_ERROR_BAD_ACTIVE_LINK_ACTION);
  // Type 1 maps to index 0. The range test above keeps the index in bounds.
  return kActiveLinkChecks[action->action - 1](*action, measure, status);
}

int CheckFilterActionLists(KQFilterActionList *list, FilterActionPlace place,
                           const TextMeasure &measure, KQStatusList *status) {
  // The empty-list number depends on the place, matching the numbers for a missing action.
  if (auto done = OpenList(
          list, false,
          place.escalation ? KQ_ERROR_ESCALATION_ACTIONS_MISSING : KQ_ERROR_FILTER_ACTIONS_MISSING,
          status))
    return *done;
  // The count cap is tested before any action, so a 26-action list is refused even when every
  // action would pass.
  if (list->numItems > kMaximumActions) return Fail(status, KQ_ERROR_TOO_MANY_ACTIONS);
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const int result = CheckFilterAction(&list->items[i], place, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckActiveLinkActionLists(KQActiveLinkActionList *list, const TextMeasure &measure,
                               KQStatusList *status) {
  if (auto done = OpenList(list, false, KQ_ERROR_ACTIVE_LINK_ACTIONS_MISSING, status)) return *done;
  if (list->numItems > kMaximumActions) return Fail(status, KQ_ERROR_TOO_MANY_ACTIONS);
  for (uint32_t i = 0; i < list->numItems; ++i) {
    // The first faulty action ends the walk. Actions before it may already have been changed by
    // their checks.
    const int result = CheckActiveLinkAction(&list->items[i], measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

}  // namespace kq::checks
