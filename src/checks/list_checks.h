// Checks of entry ids and of the plain lists calls take: name lists, id
// lists and signal lists.
#ifndef KQ_CHECKS_LIST_CHECKS_H
#define KQ_CHECKS_LIST_CHECKS_H

#include <string_view>

#include "checks/check_support.h"
#include "kq/wire_types.h"

namespace kq::checks {

// One part of an entry id, as a message number with no status: 0, 100 when
// the part is empty and that is not allowed, 101 when it is longer than 15.
int CheckEntryIdPart(std::string_view part, bool allowEmpty, const TextMeasure &measure);
// An entry id (a list of parts): not empty (100 with `missingIsNoId`, else
// 106), with its array (165), every non-empty part valid (121) and at least
// one part not empty (100).
int CheckEntryId(const KQEntryIdList *entryId, bool missingIsNoId, const TextMeasure &measure,
                 KQStatusList *status);
// A list of entry ids (106 when empty and not allowed); the first faulty id
// ends the check with its own result.
int CheckEntryIdListList(const KQEntryIdListList *list, bool allowEmpty, const TextMeasure &measure,
                         KQStatusList *status);
// A list of names (113 when empty and not allowed); a faulty name adds its
// own status, then 114.
int CheckNameList(const KQNameList *list, bool allowEmpty, const TextMeasure &measure,
                  KQStatusList *status);
// A name list the caller may leave out: checked only when it has names.
int CheckNameListWhenGiven(const KQNameList *list, bool allowEmpty, const TextMeasure &measure,
                           KQStatusList *status);
// An id list: a count comes with its array (165). The ids are not tested.
int CheckIdList(const KQInternalIdList *list, KQStatusList *status);
// The form's sub-administrator groups: an id list, checked as one.
inline int CheckCountedArray(const KQInternalIdList *list, KQStatusList *status) {
  return CheckIdList(list, status);
}
// A signal list: not empty (122), with its array (165).
int CheckSignalList(const KQSignalList *list, KQStatusList *status);

}  // namespace kq::checks

#endif
