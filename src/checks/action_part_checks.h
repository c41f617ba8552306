// Checks of the parts that workflow actions are made of: field assignment
// lists, set-fields and push-fields actions, service, call-guide and
// open-window actions, automation with its COM methods, and the small
// actions of one text or one target.
#ifndef KQ_CHECKS_ACTION_PART_CHECKS_H
#define KQ_CHECKS_ACTION_PART_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// Field assignments: not empty (192), with their array (165); a faulty
// assignment adds its own status, then 193.
int CheckFieldAssignList(KQFieldAssignList *list, const TextMeasure &measure, KQStatusList *status);
int CheckSetFieldsAction(KQSetFieldsActionStruct *action, const TextMeasure &measure,
                         KQStatusList *status);
int CheckPushFieldsList(KQPushFieldsList *list, const TextMeasure &measure, KQStatusList *status);
int CheckPushFieldsAction(KQPushFieldsActionStruct *action, const TextMeasure &measure,
                          KQStatusList *status);
// A service action: present (399), server (159, 103), form (151, 103), the
// input and output mappings when given.
int CheckServerFormAssignAction(KQSvcActionStruct *action, const TextMeasure &measure,
                                KQStatusList *status);

// Who runs a call-guide action: a filter fills in "@" (the server the
// filter runs on) for an empty server name; an active link does not.
enum class GuideCaller { kFilter = 5, kActiveLink = 6 };
// A call-guide action: present (8721), server (159, 103), guide (8722,
// 103); then only the first of input list, output list and sample names
// that applies.
int CheckActionServerAndName(KQCallGuideStruct *action, GuideCaller caller,
                             const TextMeasure &measure, KQStatusList *status);
// An open-window action: present (8720), server and form; then only the
// first of input values, output values, condition and sort list that is
// given; when none is, the message (137, 291), window mode (118) and target
// location (559).
int CheckServerFormWindowAction(KQOpenDialogStruct *action, const TextMeasure &measure,
                                KQStatusList *status);

int CheckAutomationStruct(KQAutomationStruct *automation, const TextMeasure &measure,
                          KQStatusList *status);
int CheckCOMMethodList(KQCOMMethodList *list, bool allowEmpty, const TextMeasure &measure,
                       KQStatusList *status);
int CheckCOMMethod(KQCOMMethodStruct *method, const TextMeasure &measure, KQStatusList *status);
int CheckCOMMethodParmList(KQCOMMethodParmList *list, bool allowEmpty, const TextMeasure &measure,
                           KQStatusList *status);
int CheckCOMMethodParm(KQCOMMethodParmStruct *parameter, const TextMeasure &measure,
                       KQStatusList *status);
// A COM value: a name of at most 128 (8708 is added) and a known kind; a
// value kind's own fault is not recorded. Returns 0 or 2; its callers add
// 8706 whenever it fails.
int CheckCOMValue(KQCOMValueStruct *value, const TextMeasure &measure, KQStatusList *status);

// A goto-guide-label action: a label of 1 to 128 bytes (8723).
int CheckActionText128(const KQGotoGuideLabelStruct *action, KQStatusList *status);
// A wait action: a continue-button title of 1 to 64 bytes (8725).
int CheckActionText64(const KQWaitStruct *action, KQStatusList *status);
// A direct-SQL action: present (195), a command (261).
int CheckDirectSqlAction(const KQSQLStruct *action, KQStatusList *status);
// A goto action: present (195), kind 1 to 4 (8724), a field for kind 1 (195).
int CheckActionKind(const KQGotoActionStruct *action, KQStatusList *status);

}  // namespace kq::checks

#endif
