// Checks of values and of the lists that carry them: value lists, field and
// value lists, property lists and the display instances of a field.
#ifndef KQ_CHECKS_VALUE_CHECKS_H
#define KQ_CHECKS_VALUE_CHECKS_H

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// An attachment's name, as a message number with no status: 0, 102 when it
// is missing or empty, 109 when it is longer than 255.
int CheckAttachmentName(const KQAttachStruct *attachment, const TextMeasure &measure);

// A byte list, coordinate list or currency value whose list counts items
// but has no array: a fault of the caller's, never sent or written as an
// empty list.
bool MissesItsArray(const KQValueStruct &value);

// A value: a known data type (110), a known keyword (197), a byte,
// coordinate or functional currency list with its array (165), an
// attachment whose content in memory has its bytes when it has a size (165)
// and with a valid name. Whether it passes or not, a value whose data type
// carries a pointer that is null (and a currency value without its value
// text) becomes a null value: only its data type is changed, so what it
// pointed to stays the caller's.
int CheckValue(KQValueStruct *value, const TextMeasure &measure, KQStatusList *status);
// A value list: not empty (203), with its array (165), every value valid.
int CheckValueList(KQValueList *list, const TextMeasure &measure, KQStatusList *status);
// A field and value list (104 when empty and not allowed): a faulty value
// adds its own status, then 124. Field ids are not tested.
int CheckFieldValueList(KQFieldValueList *list, bool allowEmpty, const TextMeasure &measure,
                        KQStatusList *status);
// A property list (212 when empty and not allowed); property tags are not
// tested.
int CheckPropList(KQPropList *list, bool allowEmpty, const TextMeasure &measure,
                  KQStatusList *status);
// A property list that is checked only when it has items, as CheckPropList
// with no empty list allowed; an absent or empty list passes (0) and
// travels empty.
int CheckPropListWhenGiven(KQPropList *list, const TextMeasure &measure, KQStatusList *status);
// A field's display instances: the common properties and each view's
// properties valid, each view at most once (257).
int CheckDisplayInstanceList(KQDisplayInstanceList *list, bool allowEmpty,
                             const TextMeasure &measure, KQStatusList *status);

// Lists of optional display-instance lists, one per field (a null element:
// none given for that field).
int CheckDisplayInstanceLists(std::uint32_t count, KQDisplayInstanceList *const *lists,
                              const TextMeasure &measure, KQStatusList *status);
template <class PointerList>
int CheckDisplayInstanceLists(const PointerList *lists, const TextMeasure &measure,
                              KQStatusList *status) {
  return lists == nullptr
             ? 0
             : CheckDisplayInstanceLists(lists->numItems, lists->items, measure, status);
}

}  // namespace kq::checks

#endif
