// Printers of search conditions (qualifiers), assignments, the actions of
// filters, escalations and active links, and the sort and property lists
// that actions and definitions share. Each takes its prefix first and the
// structure last; nested parts are printed three blanks deeper until the
// prefix grows too long, after which they start at the line's beginning.
#ifndef KQ_RECORDING_PRINT_WORKFLOW_H
#define KQ_RECORDING_PRINT_WORKFLOW_H

#include "kqapi.h"
#include "recording/print_scalars.h"
#include "recording/regular_printers.h"

namespace kq::recording {

void PrintQualifierStruct(Out &out, const char *prefix, const KQQualifierStruct *qualifier);
void PrintRelOpStruct(Out &out, const char *prefix, const KQRelOpStruct *relation);
void PrintArithOpStruct(Out &out, const char *prefix, const KQArithOpStruct *arithmetic);
void PrintFieldValueOrArithStruct(Out &out, const char *prefix,
                                  const KQFieldValueOrArithStruct *operand);

void PrintAssignStruct(Out &out, const char *prefix, const KQAssignStruct *assign);
void PrintAssignFieldStruct(Out &out, const char *prefix, const KQAssignFieldStruct *field);
void PrintArithOpAssignStruct(Out &out, const char *prefix, const KQArithOpAssignStruct *arith);
void PrintFunctionAssignStruct(Out &out, const char *prefix,
                               const KQFunctionAssignStruct *function);
void PrintAssignSQLStruct(Out &out, const char *prefix, const KQAssignSQLStruct *sql);
void PrintAssignFilterApiStruct(Out &out, const char *prefix,
                                const KQAssignFilterApiStruct *filterApi);
void PrintFieldAssignList(Out &out, const char *prefix, const KQFieldAssignList *list);
void PrintFieldAssignStruct(Out &out, const char *prefix, const KQFieldAssignStruct *field);
void PrintPushFieldsList(Out &out, const char *prefix, const KQPushFieldsList *list);
void PrintPushFieldsStruct(Out &out, const char *prefix, const KQPushFieldsStruct *push);
void PrintSetFieldsActionStruct(Out &out, const char *prefix,
                                const KQSetFieldsActionStruct *action);
void PrintPushFieldsActionStruct(Out &out, const char *prefix,
                                 const KQPushFieldsActionStruct *action);

void PrintFilterActionList(Out &out, const char *prefix, const char *listName,
                           const KQFilterActionList *list);
void PrintActiveLinkActionList(Out &out, const char *prefix, const char *listName,
                               const KQActiveLinkActionList *list);
void PrintFilterActionStruct(Out &out, const char *prefix, const KQFilterActionStruct *action);
void PrintActiveLinkActionStruct(Out &out, const char *prefix,
                                 const KQActiveLinkActionStruct *action);
void PrintFilterActionNotify(Out &out, const char *prefix, const KQFilterActionNotify *notify);
void PrintFilterStatusStruct(Out &out, const char *prefix, const KQFilterStatusStruct *status);
void PrintMessageStruct(Out &out, const char *prefix, const KQMessageStruct *message);
void PrintSQLStruct(Out &out, const char *prefix, const KQSQLStruct *sql);
void PrintGotoActionStruct(Out &out, const char *prefix, const KQGotoActionStruct *action);
void PrintCallGuideStruct(Out &out, const char *prefix, const KQCallGuideStruct *guide);
void PrintDDEStruct(Out &out, const char *prefix, const KQDDEStruct *dde);
void PrintAutomationStruct(Out &out, const char *prefix, const KQAutomationStruct *automation);
void PrintActiveLinkMacroStruct(Out &out, const char *prefix, const KQActiveLinkMacroStruct *macro);
void PrintFieldCharacteristicsStruct(Out &out, const char *prefix,
                                     const KQFieldCharacteristicsStruct *characteristics);
void PrintOpenDialogStruct(Out &out, const char *prefix, const KQOpenDialogStruct *dialog);
void PrintSvcActionStruct(Out &out, const char *prefix, const KQSvcActionStruct *service);

// The forms a workflow object is attached to, as a wrapped name list; only
// an attachment by form list writes anything.
void PrintWorkflowForms(Out &out, const char *label, const char *continuation,
                        const KQWorkflowConnectStruct *forms);
// When an escalation runs, one labelled line per part: its interval, or its
// days of the month, weekdays, hours and minute.
void PrintEscalationTmStruct(Out &out, const KQEscalationTmStruct *time);
// The same on one line after the prefix, as the per-escalation sections of
// a read of several escalations show it.
void PrintFireTimes(Out &out, const char *prefix, const KQEscalationTmStruct *time);
void PrintSortList(Out &out, const char *prefix, const KQSortList *list);
void PrintPropList(Out &out, const char *prefix, const KQPropList *list);

}  // namespace kq::recording

#endif
