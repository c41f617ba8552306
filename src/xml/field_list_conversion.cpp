/*
 * Both helpers run one converter between the caller's field-list layout and the companion's. A
 * nonzero converter result is added to the status list as a type-2 entry carrying that number, and
 * the call returns what AddStatus returns.
 */
#include "xml/field_list_conversion.h"

#include "memory/structure_memory.h"
#include "session/status/status_list.h"

namespace kq::xml {

int HandOverFieldList(const KQExportFieldInfoList &local, KQFieldInfoList *fields,
                      KQStatusList *status) {
  const int failed = ConvertExportFieldInfoListToFieldInfoList(fields, &local);
  return failed == 0 ? 0 : AddStatus(status, KQ_MESSAGE_ERROR, failed, nullptr);
}

int TakeInFieldList(const KQFieldInfoList &fields, KQExportFieldInfoList *local,
                    KQStatusList *status) {
  const int failed = ConvertFieldInfoListToExportFieldInfoList(local, &fields);
  return failed == 0 ? 0 : AddStatus(status, KQ_MESSAGE_ERROR, failed, nullptr);
}

}  // namespace kq::xml
