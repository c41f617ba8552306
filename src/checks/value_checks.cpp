/*
 * Validates values, and the lists that hold them, before they travel. CheckValue runs
 * CheckValueContent on the value's data type, keyword, list arrays and attachment. Then, whether
 * the check passed or failed, it turns a value whose pointer is null into a null value by changing
 * only its data type. The list checks open their list with OpenList and check each item in order,
 * stopping where Stops says so. Display-instance lists also refuse a view id that appears twice.
 */
#include "checks/value_checks.h"

#include <algorithm>
#include <memory>
#include <new>

namespace kq::checks {

namespace {

constexpr std::size_t kAttachmentNameLimit = 255;
// Data types are below this; keywords below the other.
constexpr uint32_t kDataTypeCount = KQ_DATA_TYPE_DISPLAY + 1;
constexpr uint32_t kKeywordCount = 54;

// True when the value's data type refers to memory through a null pointer.
bool PointsNowhere(const KQValueStruct &value) {
  // Types not listed here return false.
  switch (value.dataType) {
    case KQ_DATA_TYPE_CHAR:
      return value.u.charVal == nullptr;
    case KQ_DATA_TYPE_DIARY:
      return value.u.diaryVal == nullptr;
    case KQ_DATA_TYPE_DECIMAL:
      return value.u.decimalVal == nullptr;
    case KQ_DATA_TYPE_VIEW:
      return value.u.viewVal == nullptr;
    case KQ_DATA_TYPE_DISPLAY:
      return value.u.displayVal == nullptr;
    case KQ_DATA_TYPE_BYTES:
      return value.u.byteListVal == nullptr;
    case KQ_DATA_TYPE_ATTACH:
      return value.u.attachVal == nullptr;
    case KQ_DATA_TYPE_COORDS:
      return value.u.coordListVal == nullptr;
    case KQ_DATA_TYPE_CURRENCY:
      // A currency struct that exists but has a null value text also counts as pointing nowhere.
      return value.u.currencyVal == nullptr || value.u.currencyVal->value == nullptr;
    default:
      return false;
  }
}

int CheckValueContent(const KQValueStruct &value, const TextMeasure &measure,
                      KQStatusList *status) {
  // The data type is tested first because every later test reads the union member that the type
  // selects.
  if (value.dataType >= kDataTypeCount) return Fail(status, KQ_ERROR_BAD_DATA_TYPE);
  if (MissesItsArray(value)) return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  if (value.dataType == KQ_DATA_TYPE_KEYWORD && value.u.keyNum >= kKeywordCount)
    return Fail(status, KQ_ERROR_BAD_KEYWORD);
  if (value.dataType == KQ_DATA_TYPE_ATTACH && value.u.attachVal != nullptr) {
    // Content in memory with a size and no bytes would travel as no content
    // and erase the stored attachment.
    const KQLocStruct &location = value.u.attachVal->loc;
    // Only a buffer location is tested. A length of 0 with a null buffer passes as empty content.
    if (location.locType == KQ_LOC_BUFFER && location.u.buf.length != 0 &&
        location.u.buf.buffer == nullptr)
      return Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
    // CheckAttachmentName returns a bare message number with no status, so the status is added
    // here through Fail.
    if (const int number = CheckAttachmentName(value.u.attachVal, measure))
      return Fail(status, number);
  }
  return 0;
}

// True when a view id occurs twice among the instances.
bool HasDuplicateView(const KQDisplayInstanceStructList &instances) {
  // For up to 32 instances every pair is compared, which is at most 496 comparisons. Above that, a
  // copy of the ids is sorted and equal neighbours are looked for. If the copy cannot be
  // allocated, nothrow new yields null and the pairwise loop runs anyway, so the answer does not
  // depend on memory.
  const uint32_t count = instances.numItems;
  // Few views per field is the rule; beyond a handful, sorted copies.
  constexpr uint32_t kPairwiseLimit = 32;
  if (count > kPairwiseLimit) {
    std::unique_ptr<KQInternalId[]> ids(new (std::nothrow) KQInternalId[count]);
    if (ids != nullptr) {
      for (uint32_t i = 0; i < count; ++i) ids[i] = instances.items[i].vuiId;
      std::sort(ids.get(), ids.get() + count);
      return std::adjacent_find(ids.get(), ids.get() + count) != ids.get() + count;
    }
  }
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t j = i + 1; j < count; ++j)
      if (instances.items[i].vuiId == instances.items[j].vuiId) return true;
  return false;
}

}  // namespace

// A null list pointer or a zero count does not count as a missing array. Only a nonzero count with
// a null array does: numItems 3 with bytes null returns true.
bool MissesItsArray(const KQValueStruct &value) {
  switch (value.dataType) {
    case KQ_DATA_TYPE_BYTES:
      return value.u.byteListVal != nullptr && value.u.byteListVal->numItems != 0 &&
             value.u.byteListVal->bytes == nullptr;
    case KQ_DATA_TYPE_COORDS:
      return value.u.coordListVal != nullptr && value.u.coordListVal->numItems != 0 &&
             value.u.coordListVal->items == nullptr;
    case KQ_DATA_TYPE_CURRENCY:
      return value.u.currencyVal != nullptr && value.u.currencyVal->funcList.numItems != 0 &&
             value.u.currencyVal->funcList.items == nullptr;
    default:
      return false;
  }
}

// The attachment must not be null. CheckValueContent calls this only after testing attachVal.
int CheckAttachmentName(const KQAttachStruct *attachment, const TextMeasure &measure) {
  if (IsEmpty(attachment->name)) return KQ_ERROR_NAME_MISSING;
  return FitsServerText(attachment->name, kAttachmentNameLimit, measure)
             ? 0
             : KQ_ERROR_FILE_NAME_TOO_LONG;
}

int CheckValue(KQValueStruct *value, const TextMeasure &measure, KQStatusList *status) {
  const int result = CheckValueContent(*value, measure, status);
  // This runs after the content check, so that check sees the original data type. For example, a
  // CHAR value with a null charVal passes every content test and then becomes NULL.
  if (PointsNowhere(*value)) value->dataType = KQ_DATA_TYPE_NULL;
  return result;
}

int CheckValueList(KQValueList *list, const TextMeasure &measure, KQStatusList *status) {
  if (auto done = OpenList(list, false, KQ_ERROR_VALUE_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    // A value's failure number is returned unchanged here, unlike CheckFieldValueList, which adds
    // a wrapping status.
    const int result = CheckValue(&list->items[i], measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckFieldValueList(KQFieldValueList *list, bool allowEmpty, const TextMeasure &measure,
                        KQStatusList *status) {
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_FIELD_VALUE_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckValue(&list->items[i].value, measure, status)))
      return Fail(status, KQ_ERROR_BAD_FIELD_VALUE_IN_LIST);
  return 0;
}

int CheckPropList(KQPropList *list, bool allowEmpty, const TextMeasure &measure,
                  KQStatusList *status) {
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_PROPERTY_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const int result = CheckValue(&list->items[i].value, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckPropListWhenGiven(KQPropList *list, const TextMeasure &measure, KQStatusList *status) {
  // An empty list never reaches CheckPropList, so the false passed for allowEmpty only matters for
  // a count given with a null array.
  return list != nullptr && list->numItems > 0 ? CheckPropList(list, false, measure, status) : 0;
}

int CheckDisplayInstanceList(KQDisplayInstanceList *list, bool allowEmpty,
                             const TextMeasure &measure, KQStatusList *status) {
  // A missing whole list is judged by allowEmpty before anything else. Common properties may
  // always be empty, as may each view's properties.
  if (list == nullptr) return allowEmpty ? 0 : Fail(status, KQ_ERROR_PROPERTY_LIST_EMPTY);
  int result = CheckPropList(&list->commonProps, true, measure, status);
  if (Stops(result)) return result;
  KQDisplayInstanceStructList &instances = list->instances;
  if (auto done = OpenList(&instances, allowEmpty, KQ_ERROR_PROPERTY_LIST_EMPTY, status))
    return *done;
  for (uint32_t i = 0; i < instances.numItems; ++i) {
    result = CheckPropList(&instances.items[i].props, true, measure, status);
    if (Stops(result)) return result;
  }
  // The duplicate test runs only after every view's properties have passed, so a property fault is
  // reported ahead of a duplicate view.
  return HasDuplicateView(instances) ? Fail(status, KQ_ERROR_DUPLICATE_VIEW_ID) : 0;
}

int CheckDisplayInstanceLists(std::uint32_t count, KQDisplayInstanceList *const *lists,
                              const TextMeasure &measure, KQStatusList *status) {
  // A null array with zero count means no lists. A null array with a count is refused. Null
  // elements are skipped, and each present list is checked with an empty instance list allowed.
  if (lists == nullptr) return count == 0 ? 0 : Fail(status, KQ_ERROR_LIST_ARRAY_MISSING);
  for (uint32_t i = 0; i < count; ++i) {
    if (lists[i] == nullptr) continue;
    const int result = CheckDisplayInstanceList(lists[i], true, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

}  // namespace kq::checks
