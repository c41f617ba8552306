// Internal helpers over the caller's status lists (the exported calls are
// declared in kq/session.h).
#ifndef KQ_SESSION_STATUS_LIST_H
#define KQ_SESSION_STATUS_LIST_H

#include "kq/core_types.h"

namespace kq {

// Empties a caller's list at the start of a call: count 0, no array. What the
// list held is not released (the caller may pass a list it never filled);
// releasing an earlier result is the caller's task (FreeKQStatusList).
inline void EmptyStatusList(KQStatusList *status) {
  status->numItems = 0;
  status->items = nullptr;
}

// The type of the first entry, or 0 for an empty list: what calls return.
inline int FirstStatusType(const KQStatusList *status) {
  return status->numItems != 0 && status->items != nullptr
             ? static_cast<int>(status->items[0].messageType)
             : 0;
}

// A status list of the library's own (for a call whose statuses are merged
// into the caller's list or dropped), released at the end of its scope.
struct OwnedStatusList {
  KQStatusList list{0, nullptr};
  ~OwnedStatusList() { FreeKQStatusList(&list, 0); }
};

}  // namespace kq

#endif
