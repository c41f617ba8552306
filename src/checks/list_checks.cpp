/*
 * Validates entry ids and the plain lists that calls take, each check returning a message number
 * and recording faults through Fail. OpenList settles the null, empty and missing-array cases
 * first and hands back a result to return at once; only when it hands back nothing are the items
 * walked.
 */
#include "checks/list_checks.h"

#include "checks/control_checks.h"

namespace kq::checks {

namespace {

// One byte of the fixed part array is kept for its terminating null, so a 16-byte type allows 15
// characters.
constexpr std::size_t kEntryIdPartLimit = sizeof(KQEntryIdType) - 1;

}  // namespace

int CheckEntryIdPart(std::string_view part, bool allowEmpty, const TextMeasure &measure) {
  if (part.empty()) return allowEmpty ? 0 : KQ_ERROR_ENTRY_ID_MISSING;
  return FitsServerText(part, kEntryIdPartLimit, measure) ? 0 : KQ_ERROR_ENTRY_ID_PART_TOO_LONG;
}

int CheckEntryId(const KQEntryIdList *entryId, bool missingIsNoId, const TextMeasure &measure,
                 KQStatusList *status) {
  // The same empty list gives 100 or 106 depending on missingIsNoId.
  if (auto done = OpenList(entryId, false,
                           missingIsNoId ? KQ_ERROR_ENTRY_ID_MISSING : KQ_ERROR_ENTRY_ID_LIST_EMPTY,
                           status))
    return *done;
  bool anyPart = false;
  for (uint32_t i = 0; i < entryId->numItems; ++i) {
    const std::string_view part = Fixed(entryId->items[i]);
    // An empty part is neither a fault nor a part.
    if (part.empty()) continue;
    // A part that reaches here is not empty, so CheckEntryIdPart can fail only on length; that
    // fault is reported as 121, not 101.
    if (CheckEntryIdPart(part, false, measure) != 0)
      return Fail(status, KQ_ERROR_BAD_ENTRY_ID_PART);
    anyPart = true;
  }
  // Parts "" and "" give 100; parts "" and "A1" pass.
  return anyPart ? 0 : Fail(status, KQ_ERROR_ENTRY_ID_MISSING);
}

int CheckEntryIdListList(const KQEntryIdListList *list, bool allowEmpty, const TextMeasure &measure,
                         KQStatusList *status) {
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_ENTRY_ID_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    const int result = CheckEntryId(&list->items[i], false, measure, status);
    if (Stops(result)) return result;
  }
  return 0;
}

int CheckNameListWhenGiven(const KQNameList *list, bool allowEmpty, const TextMeasure &measure,
                           KQStatusList *status) {
  // A null list or a count of 0 returns 0 whatever allowEmpty says, so only a list that has names
  // reaches CheckNameList.
  return list != nullptr && list->numItems > 0 ? CheckNameList(list, allowEmpty, measure, status)
                                               : 0;
}

int CheckNameList(const KQNameList *list, bool allowEmpty, const TextMeasure &measure,
                  KQStatusList *status) {
  if (auto done = OpenList(list, allowEmpty, KQ_ERROR_NAME_LIST_EMPTY, status)) return *done;
  for (uint32_t i = 0; i < list->numItems; ++i)
    if (Stops(CheckName(Fixed(list->items[i]), false, measure, status)))
      return Fail(status, KQ_ERROR_BAD_NAME_IN_LIST);
  return 0;
}

int CheckIdList(const KQInternalIdList *list, KQStatusList *status) {
  return CheckListArray(list, status);
}

int CheckSignalList(const KQSignalList *list, KQStatusList *status) {
  // Only the count and the array are tested; the signals themselves are not.
  if (auto done = OpenList(list, false, KQ_ERROR_REQUEST_LIST_EMPTY, status)) return *done;
  return 0;
}

}  // namespace kq::checks
