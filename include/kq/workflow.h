/* Workflow definitions: filters (run by the server when entries change),
 * escalations (run by the server at an interval or at fire times) and
 * active links (run by clients on their users' actions). Each names the
 * forms it belongs to, a qualifier, and if and else actions.
 *
 * The calls follow the rules of kq/definitions.h: the control record first,
 * the status list last, the message type of the first status returned;
 * reads take a pointer for each part wanted (NULL for the rest), changes a
 * pointer for each part to change (NULL keeps it), and a change that names
 * nothing to change returns 1 with warning 54 and sends nothing. Lists and
 * texts handed back are the caller's (FreeKQ... or KQFree); name buffers
 * are 255 bytes and receive at most 254 characters and a NUL.
 *
 * The form list (KQWorkflowConnectStruct) of type 1 points to a KQNameList
 * of 255-byte form names; only type 1 may be given to a create or change,
 * which read the caller's list and never change it. A read hands back a new
 * list (FreeKQWorkflowConnectStruct, FreeKQWorkflowConnectList); a form name
 * from the server that does not fit 255 bytes gives error 103 and an empty
 * list, the other outputs still filled. Error-handler names are at most 254
 * characters. The trailing texts and delete options travel to the server as
 * given. */
#ifndef KQ_WORKFLOW_H
#define KQ_WORKFLOW_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* -------------------------------------------------------------- filters */

/* Order 0 to 1000, operation mask below 128, enable flag 0 or 1, 1 to 25 if
 * actions and at most 25 else actions. */
KQ_API int KQGetFilter(KQControlStruct *control, const char *name, unsigned int *order,
                       KQWorkflowConnectStruct *forms, unsigned int *operationMask,
                       unsigned int *enable, KQQualifierStruct *query,
                       KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                       char **helpText, KQTimestamp *timestamp, char *owner, char *lastChanged,
                       char **changeDiary, KQPropList *properties, unsigned int *errorOptions,
                       char *errorName, KQStatusList *status);

/* A new name renames only when it is not empty and differs from the name;
 * an enable flag not given travels as 1. */
KQ_API int KQSetFilter(KQControlStruct *control, const char *name, const char *newName,
                       unsigned int *order, KQWorkflowConnectStruct *forms,
                       unsigned int *operationMask, unsigned int *enable, KQQualifierStruct *query,
                       KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                       const char *helpText, const char *owner, const char *changeDiary,
                       KQPropList *properties, unsigned int *errorOptions, const char *errorName,
                       const char *objectText, KQStatusList *status);

/* Error options with bit 0 need an error filter's name (8000). */
KQ_API int KQCreateFilter(KQControlStruct *control, const char *name, unsigned int order,
                          KQWorkflowConnectStruct *forms, unsigned int operationMask,
                          unsigned int enable, KQQualifierStruct *query,
                          KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                          const char *helpText, const char *owner, const char *changeDiary,
                          KQPropList *properties, unsigned int errorOptions, const char *errorName,
                          const char *objectText, KQStatusList *status);

KQ_API int KQDeleteFilter(KQControlStruct *control, const char *name, unsigned int deleteOption,
                          const char *objectText, KQStatusList *status);

/* The names of the filters of a form (all filters for a NULL or empty form
 * name); the name list is required (105). */
KQ_API int KQGetListFilter(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                           KQPropList *properties, KQNameList *names, KQStatusList *status);

/* Several filters (all for a NULL or empty name list): element i of each
 * list belongs to the i-th filter of the reply. */
KQ_API int KQGetMultipleFilters(KQControlStruct *control, KQTimestamp changedSince,
                                KQNameList *names, KQBooleanList *exists, KQNameList *filterNames,
                                KQUnsignedIntList *orders, KQWorkflowConnectList *forms,
                                KQUnsignedIntList *operationMasks, KQUnsignedIntList *enables,
                                KQQualifierList *queries, KQFilterActionListList *ifActions,
                                KQFilterActionListList *elseActions, KQTextStringList *helpTexts,
                                KQTimestampList *timestamps, KQNameList *owners,
                                KQNameList *lastChanged, KQTextStringList *changeDiaries,
                                KQPropListList *properties, KQUnsignedIntList *errorOptions,
                                KQNameList *errorNames, KQStatusList *status);

/* ---------------------------------------------------------- escalations */

/* An escalation time is an interval above 0 (type 1) or fire times (type 2:
 * a day mask, an hour mask and a minute up to 59). Escalation actions are
 * filter actions without messages, guides and (in the else list) logs. */
KQ_API int KQGetEscalation(KQControlStruct *control, const char *name, KQEscalationTmStruct *time,
                           KQWorkflowConnectStruct *forms, unsigned int *enable,
                           KQQualifierStruct *query, KQFilterActionList *ifActions,
                           KQFilterActionList *elseActions, char **helpText, KQTimestamp *timestamp,
                           char *owner, char *lastChanged, char **changeDiary,
                           KQPropList *properties, KQStatusList *status);

/* A time not given travels as an interval of 300, an enable flag as 1. */
KQ_API int KQSetEscalation(KQControlStruct *control, const char *name, const char *newName,
                           KQEscalationTmStruct *time, KQWorkflowConnectStruct *forms,
                           unsigned int *enable, KQQualifierStruct *query,
                           KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                           const char *helpText, const char *owner, const char *changeDiary,
                           KQPropList *properties, const char *objectText, KQStatusList *status);

/* The time is required (247). */
KQ_API int KQCreateEscalation(KQControlStruct *control, const char *name,
                              KQEscalationTmStruct *time, KQWorkflowConnectStruct *forms,
                              unsigned int enable, KQQualifierStruct *query,
                              KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                              const char *helpText, const char *owner, const char *changeDiary,
                              KQPropList *properties, const char *objectText, KQStatusList *status);

KQ_API int KQDeleteEscalation(KQControlStruct *control, const char *name, unsigned int deleteOption,
                              const char *objectText, KQStatusList *status);

KQ_API int KQGetListEscalation(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                               KQPropList *properties, KQNameList *names, KQStatusList *status);

KQ_API int KQGetMultipleEscalations(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names, KQBooleanList *exists,
    KQNameList *escalationNames, KQEscalationTmList *times, KQWorkflowConnectList *forms,
    KQUnsignedIntList *enables, KQQualifierList *queries, KQFilterActionListList *ifActions,
    KQFilterActionListList *elseActions, KQTextStringList *helpTexts, KQTimestampList *timestamps,
    KQNameList *owners, KQNameList *lastChanged, KQTextStringList *changeDiaries,
    KQPropListList *properties, KQStatusList *status);

/* --------------------------------------------------------- active links */

/* Order 0 to 1000, execute mask up to 0x1fffffff, enable flag 0 or 1, 1 to
 * 25 if actions and at most 25 else actions; an empty group list is taken
 * with warning 71.
 *
 * Report files: a macro text (action 1) or an open window's report text
 * (action 10) may name, in its report lines, a file on this client; a create
 * or change uploads it as a support file of the active link and sends the
 * name behind the marker "!N!" of that support file; a reference given up
 * loses its marker and its support file is deleted once the server took the
 * change. Files are read only from under the report folder ("ReportFolder"
 * setting or KQREPORT_FOLDER; default the current working directory): a name
 * that leads outside it is not opened and adds warning 450; an upload or
 * deletion that fails adds its statuses as warnings and 451. The caller's
 * action texts are the same after the call, on every path. */
KQ_API int KQGetActiveLink(KQControlStruct *control, const char *name, unsigned int *order,
                           KQWorkflowConnectStruct *forms, KQInternalIdList *assignedGroups,
                           KQInternalIdList *groups, unsigned int *executeMask,
                           KQInternalId *controlField, KQInternalId *focusField,
                           unsigned int *enable, KQQualifierStruct *query,
                           KQActiveLinkActionList *ifActions, KQActiveLinkActionList *elseActions,
                           char **helpText, KQTimestamp *timestamp, char *owner, char *lastChanged,
                           char **changeDiary, KQPropList *properties, unsigned int *errorOptions,
                           char *errorName, KQStatusList *status);

/* The support files of report references are addressed by the name the
 * active link had before a rename. */
KQ_API int KQSetActiveLink(KQControlStruct *control, const char *name, const char *newName,
                           unsigned int *order, KQWorkflowConnectStruct *forms,
                           KQInternalIdList *groups, unsigned int *executeMask,
                           KQInternalId *controlField, KQInternalId *focusField,
                           unsigned int *enable, KQQualifierStruct *query,
                           KQActiveLinkActionList *ifActions, KQActiveLinkActionList *elseActions,
                           const char *helpText, const char *owner, const char *changeDiary,
                           KQPropList *properties, unsigned int *errorOptions,
                           const char *errorName, const char *objectText, KQStatusList *status);

/* The control and focus fields may be NULL (sent as 0). */
KQ_API int KQCreateActiveLink(KQControlStruct *control, const char *name, unsigned int order,
                              KQWorkflowConnectStruct *forms, KQInternalIdList *groups,
                              unsigned int executeMask, KQInternalId *controlField,
                              KQInternalId *focusField, unsigned int enable,
                              KQQualifierStruct *query, KQActiveLinkActionList *ifActions,
                              KQActiveLinkActionList *elseActions, const char *helpText,
                              const char *owner, const char *changeDiary, KQPropList *properties,
                              unsigned int errorOptions, const char *errorName,
                              const char *objectText, KQStatusList *status);

KQ_API int KQDeleteActiveLink(KQControlStruct *control, const char *name, unsigned int deleteOption,
                              const char *objectText, KQStatusList *status);

KQ_API int KQGetListActiveLink(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                               KQPropList *properties, KQNameList *names, KQStatusList *status);

KQ_API int KQGetMultipleActiveLinks(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names, KQBooleanList *exists,
    KQNameList *activeLinkNames, KQUnsignedIntList *orders, KQWorkflowConnectList *forms,
    KQInternalIdListList *assignedGroups, KQInternalIdListList *groups,
    KQUnsignedIntList *executeMasks, KQInternalIdList *controlFields, KQInternalIdList *focusFields,
    KQUnsignedIntList *enables, KQQualifierList *queries, KQActiveLinkActionListList *ifActions,
    KQActiveLinkActionListList *elseActions, KQTextStringList *helpTexts,
    KQTimestampList *timestamps, KQNameList *owners, KQNameList *lastChanged,
    KQTextStringList *changeDiaries, KQPropListList *properties, KQUnsignedIntList *errorOptions,
    KQNameList *errorNames, KQStatusList *status);

KQ_END_DECLS

#endif
