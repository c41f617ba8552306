// The plain variants that carry field definitions in the caller's layout
// (KQFieldInfoList) while the companion works with its own layout
// (KQExportFieldInfoList): their extended twin gets a local list in the
// companion's layout, converted on the way in or out.
//
// A conversion that fails adds its status (type 2, no appended text) and
// ends the call with what KQAddStatus returns: the call never reports
// success with definitions missing. The local list is released on every
// way out, whatever the twin returned.
#ifndef KQ_XML_FIELD_LIST_CONVERSION_H
#define KQ_XML_FIELD_LIST_CONVERSION_H

#include "kqapi.h"

namespace kq::xml {

// Converts what the companion filled into the caller's list (given), or
// adds the converter's status. Returns 0 or the call's result.
int HandOverFieldList(const KQExportFieldInfoList &local, KQFieldInfoList *fields,
                      KQStatusList *status);
// Converts the caller's list into the local one, or adds the converter's
// status. Returns 0 or the call's result.
int TakeInFieldList(const KQFieldInfoList &fields, KQExportFieldInfoList *local,
                    KQStatusList *status);

// The twin fills a local list; after a result of 0 it is converted into
// `fields` when the caller gave a list.
template <typename Twin>
int ReceiveFieldList(KQFieldInfoList *fields, KQStatusList *status, Twin twin) {
  KQExportFieldInfoList local{0, nullptr};
  int result = twin(&local);
  if (result == 0 && fields != nullptr) result = HandOverFieldList(local, fields, status);
  FreeKQExportFieldInfoList(&local, 0);
  return result;
}

// The twin gets the caller's list converted into a local one, or NULL when
// the caller gave none.
template <typename Twin>
int GiveFieldList(const KQFieldInfoList *fields, KQStatusList *status, Twin twin) {
  if (fields == nullptr) return twin(nullptr);
  KQExportFieldInfoList local{0, nullptr};
  if (const int refused = TakeInFieldList(*fields, &local, status)) return refused;
  const int result = twin(&local);
  FreeKQExportFieldInfoList(&local, 0);
  return result;
}

}  // namespace kq::xml

#endif
