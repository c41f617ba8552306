// The caller's status lists: entries kept most severe first, and helpers
// over them. AddStatus, AddStatusNumber and MergeStatusLists are exported
// (kq/session.h) as KQAddStatus, KQAddStatusNumber and KQMergeStatusLists.
#ifndef KQ_SESSION_STATUS_LIST_H
#define KQ_SESSION_STATUS_LIST_H

#include "kq/core_types.h"
#include "kq/release.h"

namespace kq {

// Adds an entry of the type, number (its catalogue text) and appended text,
// before the first entry of an equal or lower type. Returns the type of the
// list's first entry; KQ_MESSAGE_ERROR without a list, KQ_MESSAGE_FATAL when
// memory runs out.
int AddStatus(KQStatusList *status, unsigned int messageType, int messageNum,
              const char *appendedText);

// AddStatus with the decimal text of value appended.
int AddStatusNumber(KQStatusList *status, unsigned int messageType, int messageNum,
                    unsigned int value);

// Moves the entries of both lists into out, most severe first (second's
// before first's within a type); an entry of an unknown type counts as an
// error. Both lists are left empty (unless one of them is out).
void MergeStatusLists(KQStatusList *first, KQStatusList *second, KQStatusList *out);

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
