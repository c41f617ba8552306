/*
 * Checks the parts of container and overlay requests before they reach the server; each function
 * returns 0 or the status it has added to the status list. Names are measured with the caller's
 * TextMeasure through CheckName. References branch on their data kind to a plain name or an
 * external reference. Lists are opened with OpenList before their items are walked: owner lists go
 * on past faults so every faulty owner is reported, while reference lists stop at the first item
 * whose result Stops.
 */
#include "checks/container_checks.h"

#include <cstring>

#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"

namespace kq::checks {

namespace {

// Overlay types whose object is named by a second name; their own name may
// be empty.
bool HasSecondName(uint32_t type) {
  return type == 14 || type == 15;
}

// Types 1, 5, 6, 8, 9, 12 and 17 can be overlaid, as can types 14 and 15; every other type, 0
// included, is refused by CheckOverlayObject.
bool CanBeOverlaid(uint32_t type) {
  switch (type) {
    case 1:
    case 5:
    case 6:
    case 8:
    case 9:
    case 12:
    case 17:
      return true;
    default:
      return HasSecondName(type);
  }
}

}  // namespace

int CheckContainerOwner(const KQContainerOwnerObj *owner, const TextMeasure &measure,
                        KQStatusList *status) {
  // Owner types 0 and 1 return before the name is read, so their name may be empty. A faulty name
  // adds its own status first, then the owner status.
  if (owner == nullptr || owner->type == 0 || owner->type == 1) return 0;
  if (Stops(CheckName(Fixed(owner->ownerName), false, measure, status)))
    return Fail(status, KQ_ERROR_BAD_CONTAINER_OWNER);
  return 0;
}

int CheckContainerOwnerList(const KQContainerOwnerObjList *list, const TextMeasure &measure,
                            KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  int result = 0;
  // A passing owner returns 0, which the if skips, so it never clears a fault found earlier in the
  // list.
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (const int fault = CheckContainerOwner(&list->items[i], measure, status)) result = fault;
  return result;
}

int CheckReference(KQReferenceStruct *reference, const TextMeasure &measure, KQStatusList *status) {
  if (reference == nullptr) return Fail(status, KQ_ERROR_REFERENCE_MISSING);
  if (reference->label == nullptr) return Fail(status, KQ_ERROR_REFERENCE_LABEL_MISSING);
  if (reference->description == nullptr)
    return Fail(status, KQ_ERROR_REFERENCE_DESCRIPTION_MISSING);
  KQReferenceDataStruct &data = reference->reference;
  switch (data.dataType) {
    case KQ_REFERENCE_DATA_NAME:
      return CheckName(Fixed(data.u.name), false, measure, status);
    case KQ_REFERENCE_DATA_EXTERNAL:
      return CheckExternalReference(&data.u.external, measure, status);
    // Data kinds other than a name or an external reference pass without further tests.
    default:
      return 0;
  }
}

int CheckExternalReference(KQExtReferenceStruct *reference, const TextMeasure &measure,
                           KQStatusList *status) {
  if (reference == nullptr) return Fail(status, KQ_ERROR_REFERENCE_MISSING);
  // The groups are tested first; the value is checked only when the group result does not stop the
  // check.
  const int result = CheckIdList(&reference->groups, status);
  if (Stops(result)) return result;
  return CheckValue(&reference->value, measure, status);
}

int CheckReferenceList(KQReferenceList *list, const TextMeasure &measure, KQStatusList *status) {
  if (auto done = OpenList(list, true, 0, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const int result = CheckReference(&list->items[i], measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckOverlayObject(const KQOverlayObjectStruct *object, const TextMeasure &measure,
                       KQStatusList *status) {
  if (object == nullptr || !CanBeOverlaid(object->objectType))
    return Fail(status, KQ_ERROR_BAD_OVERLAY_TYPE);
  const bool second = HasSecondName(object->objectType);
  int result = CheckName(object->name, second, measure, status);
  if (Stops(result)) return result;
  // For types 14 and 15 the first name may be empty and the reserved-mark test is skipped. For
  // every other type the name is required and may not hold "__o" anywhere, so "a__ob" is refused.
  if (!second)
    return Text(object->name).find("__o") == std::string_view::npos
               ? 0
               : Fail(status, KQ_ERROR_OVERLAY_NAME_RESERVED);
  // Only types 14 and 15 reach here, and their second name is required.
  return CheckName(object->secondName, false, measure, status);
}

}  // namespace kq::checks
