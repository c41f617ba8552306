// Checks of the parts of form and field definitions: permissions, entry-list
// fields, sort orders, indexes, archive settings, the kind of form, field
// mappings, default values and the names of several fields at once; and the
// escalation time that archive settings share with escalations.
//
// The calls on several fields at once take lists of optional parts, one per
// field: a count and an array of pointers, a null pointer for a part not
// given. The checks of those lists take the count and the array, and a
// template takes any list type of that shape.
#ifndef KQ_CHECKS_FORM_FIELD_CHECKS_H
#define KQ_CHECKS_FORM_FIELD_CHECKS_H

#include <string_view>

#include "checks/check_support.h"
#include "checks/control_checks.h"
#include "kq/wire_types.h"

namespace kq::checks {

// A field's data type that may have no permissions at all: a control field.
inline constexpr uint32_t kControlFieldDataType = 32;

// A permission list. Empty where one is required: warning 50, which lets
// the call go on. Each permission 0 (none), 1 (view) or 2 (change): 128,
// then 127.
int CheckPermissionList(const KQPermissionList *list, bool allowEmpty, KQStatusList *status);
// Optional permission lists of several fields; an empty list is allowed
// without a data-type list or for a control field.
int CheckPermissionLists(std::uint32_t count, const KQPermissionList *const *lists,
                         const KQUnsignedIntList *dataTypes, KQStatusList *status);
// The fields of an entry list: field 99 as it is, any other with a field id,
// a column width and a separator of at most 10 (214).
int CheckEntryListFieldList(const KQEntryListFieldList *list, const TextMeasure &measure,
                            KQStatusList *status);
// Each sort order 1 (ascending) or 2 (descending): 153, then 152.
int CheckSortList(const KQSortList *list, KQStatusList *status);
// Each index of 1 to 16 fields (211).
int CheckIndexList(const KQIndexList *list, KQStatusList *status);

// An escalation time as a message number with no status: 0 when valid (or
// null); an interval above 0 (247); days (248), hours (249) and a minute
// below 60 (250); another type gives 246.
int CheckEscalationTime(const KQEscalationTmStruct *time);
// Archive settings (null passes): their type (8995), the form archived to
// (8993) and their time, as an escalation time of days and hours.
int CheckArchiveInfo(const KQArchiveInfoStruct *archive, KQStatusList *status);

// The kind of form: regular, view, dialog, vendor and 6 pass; a join needs
// its member forms (266) and a valid join condition (267); an unknown kind
// gives 269; none gives 265 unless allowed.
int CheckCompoundSchema(KQCompoundSchema *schema, bool allowEmpty, const TextMeasure &measure,
                        KQStatusList *status);
// Where a field's data comes from: 270 for none unless allowed, 271 to 273
// and 8727 for the kinds.
int CheckFieldMapping(const KQFieldMappingStruct *mapping, bool allowEmpty,
                      const TextMeasure &measure, KQStatusList *status);
int CheckFieldMappingArray(const KQFieldMappingList *list, bool allowEmpty,
                           const TextMeasure &measure, KQStatusList *status);
int CheckFieldMappingPointers(std::uint32_t count, const KQFieldMappingStruct *const *mappings,
                              bool allowEmpty, const TextMeasure &measure, KQStatusList *status);

// A default value for a field being created with the data type (111, 180,
// 166 with the field id appended): none for an attachment, table, column or
// view field; a text or display text of at most 255 characters.
int CheckDefaultValue(KQValueStruct *value, uint32_t fieldDataType, KQInternalId fieldId,
                      const TextMeasure &measure, KQStatusList *status);
// A default value given to a field being changed, whose data type the call
// does not know: a valid value (111) and, when a text, of at most 255
// characters (180), the field id appended.
int CheckChangedDefaultValue(KQValueStruct *value, KQInternalId fieldId, const TextMeasure &measure,
                             KQStatusList *status);
// Optional default values of several fields, each against its field's data
// type; without a data-type list (a change) as a changed field's default.
int CheckDefaultValues(std::uint32_t count, KQValueStruct *const *values,
                       const KQUnsignedIntList *dataTypes, const KQInternalIdList *fieldIds,
                       const TextMeasure &measure, KQStatusList *status);

// The view of one name of a name pointer list: a C text or a name array.
inline std::string_view NameView(const char *name) {
  return Text(name);
}
template <std::size_t N>
std::string_view NameView(const char (*name)[N]) {
  return name != nullptr ? Fixed(*name) : std::string_view();
}

// The pointer lists of the calls on several fields, whatever their type.
template <class PointerList>
int CheckPermissionLists(const PointerList *lists, const KQUnsignedIntList *dataTypes,
                         KQStatusList *status) {
  if (lists == nullptr) return 0;
  return CheckPermissionLists(lists->numItems, lists->items, dataTypes, status);
}
template <class PointerList>
int CheckFieldMappingPointers(const PointerList *mappings, bool allowEmpty,
                              const TextMeasure &measure, KQStatusList *status) {
  if (mappings == nullptr) return allowEmpty ? 0 : Fail(status, KQ_ERROR_FIELD_MAPPING_MISSING);
  return CheckFieldMappingPointers(mappings->numItems, mappings->items, allowEmpty, measure,
                                   status);
}
// Optional names of several fields, each may be empty.
template <class PointerList>
int CheckFieldNames(const PointerList *names, const TextMeasure &measure, KQStatusList *status) {
  if (names == nullptr) return 0;
  if (names->numItems > 0 && names->items == nullptr)
    return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  for (std::uint32_t i = 0; i < names->numItems; ++i) {
    const int result = CheckName(NameView(names->items[i]), true, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}
template <class PointerList>
int CheckDefaultValues(const PointerList *values, const KQUnsignedIntList *dataTypes,
                       const KQInternalIdList *fieldIds, const TextMeasure &measure,
                       KQStatusList *status) {
  if (values == nullptr) return 0;
  return CheckDefaultValues(values->numItems, values->items, dataTypes, fieldIds, measure, status);
}

}  // namespace kq::checks

#endif
