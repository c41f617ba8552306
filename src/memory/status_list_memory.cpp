// Release of status lists: every entry owns its two texts.
#include <cstdlib>

#include "kq/core_types.h"

extern "C" KQ_API void FreeKQStatusList(KQStatusList *list, KQBoolean releaseList) {
  if (list == nullptr) return;
  for (unsigned i = 0; i < list->numItems && list->items != nullptr; ++i) {
    std::free(list->items[i].messageText);
    std::free(list->items[i].appendedText);
  }
  std::free(list->items);
  if (releaseList) {
    std::free(list);
    return;
  }
  list->numItems = 0;
  list->items = nullptr;
}
