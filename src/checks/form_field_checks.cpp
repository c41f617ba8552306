/*
 * Checks the parts of a form and its fields: permissions, entry-list fields, sort and index lists,
 * escalation and archive schedules, compound form kinds, field mappings and default values. Single
 * checks return 0 or the status they added. The array checks walk per-field arrays in step with
 * optional data-type and field-id lists. They read those lists through ItemOr, so a short or
 * missing list yields a fallback. Most walks stop at the first failing item, while permission
 * arrays also keep the largest result of the lists that pass.
 */
#include "checks/form_field_checks.h"

#include <algorithm>

#include "checks/qualifier_checks.h"
#include "checks/value_checks.h"
#include "session/status/status_list.h"

namespace kq::checks {

namespace {

constexpr uint32_t kLastPermission = 2;
constexpr KQInternalId kEntryListAllFields = 99;
constexpr std::size_t kSeparatorLimit = 10;
constexpr uint32_t kMaximumIndexFields = 16;
constexpr int32_t kLastMinute = 59;
// Bit 0x1 of the archive type requires a destination form name, and at least one of the bits 0x1
// and 0x2 must be set.
constexpr uint32_t kArchiveToForm = 0x1;
constexpr uint32_t kArchiveKinds = 0x1 | 0x2;
constexpr std::size_t kDefaultTextLimit = 255;

bool IsSortOrder(uint32_t order) {
  return order == 1 || order == 2;
}

// Data types whose fields hold no default value.
bool TakesNoDefault(uint32_t dataType) {
  return dataType == KQ_DATA_TYPE_ATTACH || dataType == 33 || dataType == 34 ||
         dataType == KQ_DATA_TYPE_VIEW;
}

// Only character and display defaults have a length, taken as the text's size. Any other default
// counts as 0 and never fails the length test.
std::size_t DefaultTextLength(const KQValueStruct &value) {
  if (value.dataType == KQ_DATA_TYPE_CHAR) return Text(value.u.charVal).size();
  if (value.dataType == KQ_DATA_TYPE_DISPLAY) return Text(value.u.displayVal).size();
  return 0;
}

// The rules every default shares: a valid value (111), a text of at most 255
// characters (180); with `withDisplay`, a display text as well.
int CheckDefaultContent(KQValueStruct *value, bool withDisplay, KQInternalId fieldId,
                        const TextMeasure &measure, KQStatusList *status) {
  // A value that CheckValue rejects gets the default status, with the field id, after CheckValue's
  // own status.
  if (Stops(CheckValue(value, measure, status)))
    return FailWithNumber(status, KQ_ERROR_BAD_DEFAULT_VALUE, fieldId);
  // Character defaults are always measured, and display defaults only with withDisplay. For
  // example, a character default of 256 characters fails and one of 255 passes.
  const bool measured = value->dataType == KQ_DATA_TYPE_CHAR || withDisplay;
  if (measured && DefaultTextLength(*value) > kDefaultTextLimit)
    return FailWithNumber(status, KQ_ERROR_DEFAULT_TEXT_TOO_LONG, fieldId);
  return 0;
}

// Returns the list's item at index, or the fallback when the list, its array or that index is
// missing; for example, index 3 of a three-item list gives the fallback.
template <class List>
uint32_t ItemOr(const List *list, uint32_t index, uint32_t fallback) {
  return list != nullptr && list->items != nullptr && index < list->numItems ? list->items[index]
                                                                             : fallback;
}

}  // namespace

int CheckPermissionList(const KQPermissionList *list, bool allowEmpty, KQStatusList *status) {
  // A null or empty list adds a warning rather than a failure when empty lists are not allowed,
  // and the warning's result is returned.
  if (list == nullptr || list->numItems == 0)
    return allowEmpty ? 0 : AddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_NO_PERMISSIONS, nullptr);
  if (list->items == nullptr) return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (list->items[i].permissions > kLastPermission) {
      // A bad permission adds two statuses, the item's and then the list's, and ends the walk.
      Fail(status, KQ_ERROR_BAD_PERMISSION);
      return Fail(status, KQ_ERROR_BAD_PERMISSION_LIST);
    }
  return 0;
}

int CheckPermissionLists(std::uint32_t count, const KQPermissionList *const *lists,
                         const KQUnsignedIntList *dataTypes, KQStatusList *status) {
  if (lists == nullptr) return count == 0 ? 0 : Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  int worst = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (lists[i] == nullptr) continue;
    // A list may be empty when there is no data-type list or its field's type is
    // kControlFieldDataType. A field with no type entry is taken as type 0.
    const bool allowEmpty =
        dataTypes == nullptr || ItemOr(dataTypes, i, 0) == kControlFieldDataType;
    const int result = CheckPermissionList(lists[i], allowEmpty, status);
    if (Stops(result)) return result;
    // Results that do not stop are kept by their maximum, so a warning from one list is still
    // returned when later lists pass.
    worst = std::max(worst, result);
  }
  return worst;
}

int CheckEntryListFieldList(const KQEntryListFieldList *list, const TextMeasure &measure,
                            KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const KQEntryListFieldStruct &field = list->items[i];
    // Entries with id 99 are skipped entirely, so their width and separator are never tested.
    if (field.fieldId == kEntryListAllFields) continue;
    // Every other entry needs a nonzero field id, a nonzero width and a separator that fits in 10
    // measured characters.
    if (field.fieldId == 0 || field.columnWidth == 0 ||
        !FitsServerText(Fixed(field.separator), kSeparatorLimit, measure))
      return Fail(status, KQ_ERROR_BAD_ENTRY_LIST_FIELD);
  }
  return 0;
}

int CheckSortList(const KQSortList *list, KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (!IsSortOrder(list->items[i].permissions)) {
      Fail(status, KQ_ERROR_BAD_SORT_ORDER);
      return Fail(status, KQ_ERROR_BAD_SORT_LIST);
    }
  return 0;
}

int CheckIndexList(const KQIndexList *list, KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const uint32_t fields = list->items[i].numFields;
    // An index holds 1 to 16 fields, so 0 fails and so does 17.
    if (fields < 1 || fields > kMaximumIndexFields) return Fail(status, KQ_ERROR_BAD_INDEX);
  }
  return 0;
}

// Adds nothing to any status list: it returns the status number, 0 when the time is valid, for the
// caller to report.
int CheckEscalationTime(const KQEscalationTmStruct *time) {
  if (time == nullptr) return 0;
  switch (time->escalationTmType) {
    case KQ_ESCALATION_TIME_INTERVAL:
      return time->u.interval > 0 ? 0 : KQ_ERROR_BAD_ESCALATION_INTERVAL;
    case KQ_ESCALATION_TIME_DAYS: {
      const KQDayStruct &days = time->u.date;
      // Either a day of the month or a weekday must be set, then some hour, then a minute from 0
      // to 59, tested in that order.
      if (days.monthday == 0 && days.weekday == 0) return KQ_ERROR_ESCALATION_DAYS_MISSING;
      if (days.hourmask == 0) return KQ_ERROR_ESCALATION_HOURS_MISSING;
      return days.minute <= kLastMinute ? 0 : KQ_ERROR_BAD_ESCALATION_MINUTE;
    }
    default:
      return KQ_ERROR_BAD_ESCALATION_TIME_TYPE;
  }
}

int CheckArchiveInfo(const KQArchiveInfoStruct *archive, KQStatusList *status) {
  if (archive == nullptr) return 0;
  const KQDayStruct &when = archive->archiveWhen;
  if (archive->archiveType == 0) {
    // No archiving: settings that would all take effect contradict it.
    const bool allSet = archive->enable != 0 && when.monthday != 0 && when.weekday != 0 &&
                        when.hourmask != 0 && when.minute != 0 && archive->query.operation != 0;
    return allSet ? Fail(status, KQ_ERROR_BAD_ARCHIVE_SETTINGS) : 0;
  }
  // For example, an archive type of 0x4 has neither kind bit set, so it fails.
  if ((archive->archiveType & kArchiveKinds) == 0)
    return Fail(status, KQ_ERROR_BAD_ARCHIVE_SETTINGS);
  if ((archive->archiveType & kArchiveToForm) != 0 && archive->archiveDest.u.formName[0] == '\0')
    return Fail(status, KQ_ERROR_ARCHIVE_FORM_MISSING);
  // The schedule is wrapped as a days-type escalation time so that it meets the same day, hour and
  // minute rules. A nonzero number is then added through Fail.
  KQEscalationTmStruct time{};
  time.escalationTmType = KQ_ESCALATION_TIME_DAYS;
  time.u.date = when;
  const int number = CheckEscalationTime(&time);
  return number == 0 ? 0 : Fail(status, number);
}

int CheckCompoundSchema(KQCompoundSchema *schema, bool allowEmpty, const TextMeasure &measure,
                        KQStatusList *status) {
  // A null schema or one of type none is judged only by allowEmpty.
  if (schema == nullptr || schema->schemaType == KQ_SCHEMA_NONE)
    return allowEmpty ? 0 : Fail(status, KQ_ERROR_COMPOUND_FORM_MISSING);
  switch (schema->schemaType) {
    case KQ_SCHEMA_REGULAR:
    case KQ_SCHEMA_VIEW:
    case KQ_SCHEMA_DIALOG:
    case KQ_SCHEMA_VENDOR:
    case 6:
      // These kinds, type 6 among them, pass without further tests.
      return 0;
    case KQ_SCHEMA_JOIN: {
      KQJoinSchema &join = schema->u.join;
      // Both join members may be empty. A faulty member adds its own name status, then the member
      // status.
      if (Stops(CheckName(Fixed(join.memberA), true, measure, status)) ||
          Stops(CheckName(Fixed(join.memberB), true, measure, status)))
        return Fail(status, KQ_ERROR_BAD_JOIN_MEMBER);
      // A qualifier failure adds the join-qualifier status after the qualifier's own status.
      if (Stops(CheckQualifier(&join.joinQual, true, measure, status)))
        return Fail(status, KQ_ERROR_BAD_JOIN_QUALIFIER);
      return 0;
    }
    default:
      return Fail(status, KQ_ERROR_BAD_FORM_TYPE);
  }
}

int CheckFieldMapping(const KQFieldMappingStruct *mapping, bool allowEmpty,
                      const TextMeasure &measure, KQStatusList *status) {
  if (mapping == nullptr || mapping->fieldType == KQ_FIELD_MAPPING_NONE)
    return allowEmpty ? 0 : Fail(status, KQ_ERROR_FIELD_MAPPING_MISSING);
  switch (mapping->fieldType) {
    case KQ_FIELD_MAPPING_REGULAR:
      return 0;
    case KQ_FIELD_MAPPING_JOIN:
      // schemaIndex picks a join member, so 0 and 1 pass and 2 fails.
      return mapping->u.join.schemaIndex <= 1 ? 0 : Fail(status, KQ_ERROR_BAD_JOIN_MAPPING);
    case KQ_FIELD_MAPPING_VIEW:
    case KQ_FIELD_MAPPING_VENDOR:
      // View and vendor mappings share the view member's field name, which is required. The status
      // added depends on which of the two kinds the mapping is.
      if (Stops(CheckName(Fixed(mapping->u.view.fieldName), false, measure, status)))
        return Fail(status, mapping->fieldType == KQ_FIELD_MAPPING_VIEW
                                ? KQ_ERROR_BAD_VIEW_MAPPING
                                : KQ_ERROR_BAD_VENDOR_MAPPING);
      return 0;
    default:
      return Fail(status, KQ_ERROR_BAD_MAPPING_TYPE);
  }
}

int CheckFieldMappingArray(const KQFieldMappingList *list, bool allowEmpty,
                           const TextMeasure &measure, KQStatusList *status) {
  // A null list is judged by allowEmpty before OpenList runs, but a present list with no items
  // passes.
  if (list == nullptr) return allowEmpty ? 0 : Fail(status, KQ_ERROR_FIELD_MAPPING_MISSING);
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    // Each item may be of kind none.
    const int result = CheckFieldMapping(&list->items[i], true, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckFieldMappingPointers(std::uint32_t count, const KQFieldMappingStruct *const *mappings,
                              bool allowEmpty, const TextMeasure &measure, KQStatusList *status) {
  if (mappings == nullptr) {
    // A null array fails when count is positive; with count 0 it is judged by allowEmpty.
    if (count > 0) return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
    return allowEmpty ? 0 : Fail(status, KQ_ERROR_FIELD_MAPPING_MISSING);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Null entries reach CheckFieldMapping with true, so they pass.
    const int result = CheckFieldMapping(mappings[i], true, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckDefaultValue(KQValueStruct *value, uint32_t fieldDataType, KQInternalId fieldId,
                      const TextMeasure &measure, KQStatusList *status) {
  // A null or null-typed default passes for every field type.
  if (value == nullptr || value->dataType == KQ_DATA_TYPE_NULL) return 0;
  // Attachment, table (33), column (34) and view fields refuse any default.
  if (TakesNoDefault(fieldDataType))
    return FailWithNumber(status, KQ_ERROR_BAD_DEFAULT_VALUE, fieldId);
  if (const int result = CheckDefaultContent(value, true, fieldId, measure, status); Stops(result))
    return result;
  const uint32_t type = value->dataType;
  // A default of a type other than the field's passes only when it is a keyword, such as a keyword
  // default on an integer field.
  if (type != fieldDataType && type != KQ_DATA_TYPE_NULL && type != KQ_DATA_TYPE_KEYWORD)
    return FailWithNumber(status, KQ_ERROR_DEFAULT_OF_OTHER_TYPE, fieldId);
  return 0;
}

int CheckChangedDefaultValue(KQValueStruct *value, KQInternalId fieldId, const TextMeasure &measure,
                             KQStatusList *status) {
  if (value == nullptr || value->dataType == KQ_DATA_TYPE_NULL) return 0;
  // With no field type known, the display text is not measured and the type is not matched.
  return CheckDefaultContent(value, false, fieldId, measure, status);
}

int CheckDefaultValues(std::uint32_t count, KQValueStruct *const *values,
                       const KQUnsignedIntList *dataTypes, const KQInternalIdList *fieldIds,
                       const TextMeasure &measure, KQStatusList *status) {
  if (values == nullptr) return count == 0 ? 0 : Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  for (uint32_t i = 0; i < count; ++i) {
    KQValueStruct *value = values[i];
    if (value == nullptr) continue;
    // A field with no id entry is reported as id 0.
    const KQInternalId fieldId = ItemOr(fieldIds, i, 0);
    // Without a data-type list every default is checked as a changed one. With a list, a missing
    // type entry falls back to the value's own type, so the type match cannot fail for that field.
    const int result = dataTypes == nullptr
                           ? CheckChangedDefaultValue(value, fieldId, measure, status)
                           : CheckDefaultValue(value, ItemOr(dataTypes, i, value->dataType),
                                               fieldId, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

}  // namespace kq::checks
