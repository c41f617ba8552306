/*
 * Answers whether a value data type is one a version-7 or version-8 server reads. It looks the
 * type up in the list of types that version lacks, and applies that test to every item of a
 * field-value list.
 */
#include "compat/data_type_checks.h"

#include <algorithm>
#include <iterator>

namespace kq::compat {
namespace {

constexpr uint32_t kNewIn8[] = {KQ_DATA_TYPE_CURRENCY, KQ_DATA_TYPE_DATE, KQ_DATA_TYPE_TIME_OF_DAY};
// Version 7 lacks, besides those, the data types 37, view and display.
constexpr uint32_t kNewAfter7[] = {KQ_DATA_TYPE_CURRENCY,    KQ_DATA_TYPE_DATE,
                                   KQ_DATA_TYPE_TIME_OF_DAY, 37,
                                   KQ_DATA_TYPE_VIEW,        KQ_DATA_TYPE_DISPLAY};

// True when dataType is in the list, that is, when the version lacks it; a linear search over a
// few entries.
template <std::size_t N>
bool Lacks(const uint32_t (&types)[N], uint32_t dataType) {
  return std::find(std::begin(types), std::end(types), dataType) != std::end(types);
}

bool EveryValue(const KQFieldValueList *values, bool (*known)(uint32_t)) {
  // A missing list or item array passes, so a call that carries no values is never refused here.
  if (values == nullptr || values->items == nullptr) return true;
  for (uint32_t i = 0; i < values->numItems; ++i)
    if (!known(values->items[i].value.dataType)) return false;
  return true;
}

}  // namespace

bool IsDataTypeKnownToV7(uint32_t dataType) {
  return !Lacks(kNewAfter7, dataType);
}

bool IsDataTypeKnownToV8(uint32_t dataType) {
  return !Lacks(kNewIn8, dataType);
}

bool AreFieldValuesKnownToV7(const KQFieldValueList *values) {
  return EveryValue(values, IsDataTypeKnownToV7);
}

bool AreFieldValuesKnownToV8(const KQFieldValueList *values) {
  return EveryValue(values, IsDataTypeKnownToV8);
}

}  // namespace kq::compat
