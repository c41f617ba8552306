#include "api/definition/workflow_family.h"

#include <string_view>

#include "checks/form_field_checks.h"

namespace kq::api::definition {

int CheckFormList(const KQWorkflowConnectStruct *forms, const checks::TextMeasure &measure,
                  KQStatusList *status) {
  if (forms == nullptr) return 0;
  if (forms->type != 1) return checks::Fail(status, KQ_ERROR_BAD_FORM_LIST_TYPE);
  const KQCountedStringList *names = forms->u.schemaList;
  if (auto done = checks::OpenList(names, true, 0, status)) return *done;
  for (uint32_t i = 0; i < names->numItems; ++i) {
    const KQCountedString &item = names->items[i];
    const std::string_view name = item.text != nullptr
                                      ? std::string_view(item.text, strnlen(item.text, item.length))
                                      : std::string_view();
    if (checks::Stops(checks::CheckName(name, false, measure, status)))
      return checks::Fail(status, KQ_ERROR_BAD_NAME_IN_LIST);
  }
  return 0;
}

int CheckTime(const KQEscalationTmStruct *time, KQStatusList *status) {
  const int result = checks::CheckEscalationTime(time);
  return result != 0 ? checks::Fail(status, result) : 0;
}

}  // namespace kq::api::definition
