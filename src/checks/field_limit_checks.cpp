/*
 * Checks field limits, the per-type settings that say what values a field accepts, against the
 * rules of each data type. CheckFieldLimit switches on the limit's data type. It hands the
 * structured kinds (character, enumeration and table) to helpers, which measure names with the
 * call's TextMeasure and check qualifiers. CheckFieldLimits walks an array of limits and, when
 * given a data-type list, also requires each limit to match its field's type. Most settings that
 * do not hold together report the one shared field-limit status.
 */
#include "checks/field_limit_checks.h"

#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "checks/qualifier_checks.h"

namespace kq::checks {

namespace {

// The limits are inclusive upper bounds: for example, a table's maxRetrieve may be 9999 but not
// 10000, and a column's length may be 255 but not 256.
constexpr std::size_t kPatternLimit = 255;
constexpr uint32_t kLargestAttachment = 2147483647u;
constexpr uint32_t kEmbeddedAttachment = 1;
constexpr uint32_t kLargestTableRetrieval = 9999;
constexpr uint32_t kLastColumnSource = 4;
constexpr uint32_t kColumnLengthLimit = 255;
constexpr uint32_t kTableDataType = 33;
constexpr uint32_t kColumnDataType = 34;

// Both ends are inclusive: InRange(2, 1, 2) is true.
bool InRange(uint32_t value, uint32_t first, uint32_t last) {
  return value >= first && value <= last;
}

// Full-text options of diaries and attachments: indexed or not, literal or
// not.
bool IsDocumentFullTextOption(uint32_t options) {
  // The four values are every combination of the bits 0x1 and 0x4; any other bit, such as 0x2, is
  // refused.
  return options == 0 || options == 1 || options == 4 || options == 5;
}

int Faulty(KQStatusList *status) {
  return Fail(status, KQ_ERROR_BAD_FIELD_LIMIT);
}

int CheckCharLimits(KQCharLimitsStruct &limits, const TextMeasure &measure, KQStatusList *status) {
  // Every scalar setting is tested in one condition, so a fault in any of them gives the same
  // status. The menu name is measured against the name limit.
  if (!InRange(limits.menuStyle, 1, 2) || limits.fullTextOptions > 7 ||
      !InRange(limits.qbeMatchOperation, 1, 3) ||
      !FitsServerText(Fixed(limits.charMenu), kNameLimit, measure) || limits.lengthUnits > 1 ||
      limits.storageOption > 3)
    return Faulty(status);
  // A missing pattern is filled in before it is measured, so a null pattern passes as an empty
  // one. A failure to fill it is returned as is.
  if (const int result = FillMissingText(&limits.pattern, status)) return result;
  return FitsServerText(limits.pattern, kPatternLimit, measure) ? 0 : Faulty(status);
}

int CheckEnumLimits(KQEnumLimitsStruct &limits, const TextMeasure &measure, KQStatusList *status) {
  switch (limits.listStyle) {
    case KQ_ENUM_STYLE_REGULAR:
      // Regular lists go through CheckNameList and custom ones through CheckLimitNameList; neither
      // may be empty.
      return CheckNameList(&limits.u.regularList, false, measure, status);
    case KQ_ENUM_STYLE_CUSTOM:
      return CheckLimitNameList(&limits.u.customList, false, measure, status);
    case KQ_ENUM_STYLE_QUERY: {
      KQEnumQueryStruct &query = limits.u.queryList;
      // A query list needs a form name, a server name within the short limit and a qualifier, and
      // it stops at the first fault.
      int result = CheckName(Fixed(query.schema), false, measure, status);
      if (Stops(result)) return result;
      result = CheckShortName(Fixed(query.server), false, measure, status);
      if (Stops(result)) return result;
      return CheckQualifier(&query.qualifier, true, measure, status);
    }
    default:
      return Fail(status, KQ_ERROR_BAD_ENUM_LIMIT_KIND);
  }
}

int CheckTableLimits(KQTableLimitsStruct &limits, const TextMeasure &measure,
                     KQStatusList *status) {
  int result = CheckName(Fixed(limits.schema), false, measure, status);
  if (Stops(result)) return result;
  result = CheckShortName(Fixed(limits.server), false, measure, status);
  if (Stops(result)) return result;
  result = CheckQualifier(&limits.qualifier, true, measure, status);
  if (Stops(result)) return result;
  if (limits.maxRetrieve > kLargestTableRetrieval) return Faulty(status);
  // Unlike a query list, table limits also carry a sample form and server, and both may be empty.
  result = CheckName(Fixed(limits.sampleSchema), true, measure, status);
  if (Stops(result)) return result;
  return CheckShortName(Fixed(limits.sampleServer), true, measure, status);
}

// The limits of a decimal or currency field: both ends given, a precision.
int CheckDecimalRange(const char *low, const char *high, int32_t precision, KQStatusList *status) {
  // The ends are texts, so only their presence and a non-negative precision are tested.
  return IsEmpty(low) || IsEmpty(high) || precision < 0 ? Faulty(status) : 0;
}

}  // namespace

int CheckFieldLimit(KQFieldLimitStruct *limit, const TextMeasure &measure, KQStatusList *status) {
  // A null limit passes. Null, time, time-of-day and view limits carry nothing to test.
  if (limit == nullptr) return 0;
  switch (limit->dataType) {
    case KQ_DATA_TYPE_NULL:
    case KQ_DATA_TYPE_TIME:
    case KQ_DATA_TYPE_TIME_OF_DAY:
    case KQ_DATA_TYPE_VIEW:
      return 0;
    case KQ_DATA_TYPE_INTEGER:
      // Equal ends pass, so x 5 and y 5 allow a single value.
      return limit->u.intLimits.x <= limit->u.intLimits.y ? 0 : Faulty(status);
    case KQ_DATA_TYPE_DATE:
      return limit->u.dateLimits.minDate <= limit->u.dateLimits.maxDate ? 0 : Faulty(status);
    case KQ_DATA_TYPE_REAL: {
      const KQRealLimitsStruct &real = limit->u.realLimits;
      // A precision of -1 is accepted, while -2 fails.
      return real.rangeLow <= real.rangeHigh && real.precision >= -1 ? 0 : Faulty(status);
    }
    case KQ_DATA_TYPE_CHAR:
      return CheckCharLimits(limit->u.charLimits, measure, status);
    case KQ_DATA_TYPE_DIARY:
      return IsDocumentFullTextOption(limit->u.diaryLimits.fullTextOptions) ? 0 : Faulty(status);
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_BITMASK:
      return CheckEnumLimits(limit->u.enumLimits, measure, status);
    case KQ_DATA_TYPE_DECIMAL: {
      const KQDecimalLimitsStruct &decimal = limit->u.decimalLimits;
      return CheckDecimalRange(decimal.rangeLow, decimal.rangeHigh, decimal.precision, status);
    }
    case KQ_DATA_TYPE_CURRENCY: {
      const KQCurrencyLimitsStruct &currency = limit->u.currencyLimits;
      return CheckDecimalRange(currency.rangeLow, currency.rangeHigh, currency.precision, status);
    }
    case KQ_DATA_TYPE_ATTACH: {
      const KQAttachLimitsStruct &attach = limit->u.attachLimits;
      // The size may reach 2147483647, the attachment type must be 1 and the full-text options
      // must be one of the four document values.
      return attach.maxSize <= kLargestAttachment && attach.attachType == kEmbeddedAttachment &&
                     IsDocumentFullTextOption(attach.fullTextOptions)
                 ? 0
                 : Faulty(status);
    }
    case kTableDataType:
      return CheckTableLimits(limit->u.tableLimits, measure, status);
    case kColumnDataType: {
      const KQColumnLimitsStruct &column = limit->u.columnLimits;
      if (column.colLength > kColumnLengthLimit) return Faulty(status);
      // A length past 255 gives the field-limit status, but a data source past 4 gives the option
      // status instead.
      return column.dataSource <= kLastColumnSource ? 0 : Fail(status, KQ_ERROR_BAD_OPTION);
    }
    case KQ_DATA_TYPE_DISPLAY:
      return limit->u.displayLimits.lengthUnits <= 1 ? 0 : Faulty(status);
    default:
      // Any data type not listed above is refused.
      return Faulty(status);
  }
}

int CheckLimitNameList(const KQEnumItemList *list, bool allowEmpty, const TextMeasure &measure,
                       KQStatusList *status) {
  // allowEmpty governs only the list, and each item's name is always required. The first faulty
  // name ends the walk: its own status is added, then the list status.
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_NAME_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckName(Fixed(list->items[i].itemName), false, measure, status)))
      return Fail(status, KQ_ERROR_BAD_NAME_IN_LIST);
  return 0;
}

int CheckFieldLimits(std::uint32_t count, KQFieldLimitStruct *const *limits,
                     const KQUnsignedIntList *dataTypes, const KQInternalIdList *fieldIds,
                     const TextMeasure &measure, KQStatusList *status) {
  // A null array passes only when no limits are expected.
  if (limits == nullptr) return count == 0 ? 0 : Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  for (uint32_t i = 0; i < count; ++i) {
    KQFieldLimitStruct *limit = limits[i];
    // Null entries are skipped.
    if (limit == nullptr) continue;
    const int result = CheckFieldLimit(limit, measure, status);
    if (Stops(result)) return result;
    // The type match is skipped when there is no data-type list or the limit is null-typed. The
    // limit's own checks have already run by this point.
    if (dataTypes == nullptr || limit->dataType == KQ_DATA_TYPE_NULL) continue;
    // For example, with count 3 and a two-item data-type list, a non-null limit at index 2 has no
    // type to match, so it fails. It reports fieldIds->items[2] when the id list reaches that far,
    // and 0 otherwise.
    const bool typed = dataTypes->items != nullptr && i < dataTypes->numItems;
    if (!typed || limit->dataType != dataTypes->items[i]) {
      const bool named =
          fieldIds != nullptr && fieldIds->items != nullptr && i < fieldIds->numItems;
      return FailWithNumber(status, KQ_ERROR_LIMIT_OF_OTHER_TYPE, named ? fieldIds->items[i] : 0);
    }
  }
  return 0;
}

}  // namespace kq::checks
