// Checks of field limits: what values a field of each data type accepts.
#ifndef KQ_CHECKS_FIELD_LIMIT_CHECKS_H
#define KQ_CHECKS_FIELD_LIMIT_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// The limits of one field (a null limit passes): 129 for limits that do not
// hold together, 118 for a column's data source, 8949 for an unknown kind of
// enumeration, and the statuses of the names and conditions they carry. A
// character limit without a pattern is given an empty one (154 when that
// fails).
int CheckFieldLimit(KQFieldLimitStruct *limit, const TextMeasure &measure, KQStatusList *status);
// The items of an enumeration (113 when empty and not allowed); a faulty
// name adds its own status, then 114. Item numbers are not tested.
int CheckLimitNameList(const KQEnumItemList *list, bool allowEmpty, const TextMeasure &measure,
                       KQStatusList *status);
// Optional limits of several fields. With a data-type list, a limit of a
// data type other than 0 must be of its field's type (167 with the field
// id).
int CheckFieldLimits(std::uint32_t count, KQFieldLimitStruct *const *limits,
                     const KQUnsignedIntList *dataTypes, const KQInternalIdList *fieldIds,
                     const TextMeasure &measure, KQStatusList *status);
template <class PointerList>
int CheckFieldLimits(const PointerList *limits, const KQUnsignedIntList *dataTypes,
                     const KQInternalIdList *fieldIds, const TextMeasure &measure,
                     KQStatusList *status) {
  if (limits == nullptr) return 0;
  return CheckFieldLimits(limits->numItems, limits->items, dataTypes, fieldIds, measure, status);
}

}  // namespace kq::checks

#endif
