/*
 * Two checks used by the workflow templates; each turns a problem into a status entry and returns
 * that result, or 0.
 */
#include "api/definition/workflow_family.h"

#include "checks/form_field_checks.h"

namespace kq::api::definition {

int CheckFormList(const KQWorkflowConnectStruct *forms, const checks::TextMeasure &measure,
                  KQStatusList *status) {
  if (forms == nullptr) return 0;
  // Only type 1 is accepted; its schema names are then checked as an optional name list.
  if (forms->type != 1) return checks::Fail(status, KQ_ERROR_BAD_FORM_LIST_TYPE);
  return checks::CheckNameListWhenGiven(forms->u.schemaList, true, measure, status);
}

int CheckTime(const KQEscalationTmStruct *time, KQStatusList *status) {
  // CheckEscalationTime returns an error number without adding it, so it is added to the status
  // here.
  const int result = checks::CheckEscalationTime(time);
  return result != 0 ? checks::Fail(status, result) : 0;
}

}  // namespace kq::api::definition
