// Checks of the actions of filters, escalations and active links, and of
// their action lists. Which check an action type gets (and, for filters,
// where escalations may not use it) is a table per family.
#ifndef KQ_CHECKS_WORKFLOW_ACTION_CHECKS_H
#define KQ_CHECKS_WORKFLOW_ACTION_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// At most this many actions in one list (182).
inline constexpr uint32_t kMaximumActions = 25;

// Where a filter action is checked: for a filter, or for an escalation (in
// its if-actions or its else-actions).
struct FilterActionPlace {
  bool escalation = false;
  bool elseList = false;
};

// One action of a filter or escalation: missing 116 (284 in an escalation);
// an unknown type 135 (422 in an escalation); types an escalation may not
// use 46 or 422.
int CheckFilterAction(KQFilterActionStruct *action, FilterActionPlace place,
                      const TextMeasure &measure, KQStatusList *status);
// One action of an active link: missing 189, an unknown type 190.
int CheckActiveLinkAction(KQActiveLinkActionStruct *action, const TextMeasure &measure,
                          KQStatusList *status);

// An action list: not empty (116, 284 or 189), with its array (165), at most
// 25 actions (182), each action valid.
int CheckFilterActionLists(KQFilterActionList *list, FilterActionPlace place,
                           const TextMeasure &measure, KQStatusList *status);
int CheckActiveLinkActionLists(KQActiveLinkActionList *list, const TextMeasure &measure,
                               KQStatusList *status);

}  // namespace kq::checks

#endif
