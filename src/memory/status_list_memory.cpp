// Release of status lists: every entry owns its two texts.
#include <cstdlib>

#include "kq/core_types.h"

extern "C" KQ_API void FreeKQStatusList(KQStatusList *list, KQBoolean releaseList) {
  if (list == nullptr) return;
  // A list of count 0 owns no array: its pointer may be stale (a list the
  // caller never filled), so it is left alone.
  if (list->numItems != 0 && list->items != nullptr) {
    for (unsigned i = 0; i < list->numItems; ++i) {
      std::free(list->items[i].messageText);
      std::free(list->items[i].appendedText);
    }
    std::free(list->items);
  }
  if (releaseList) {
    std::free(list);
    return;
  }
  list->numItems = 0;
  list->items = nullptr;
}
