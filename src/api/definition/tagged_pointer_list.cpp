/*
 * Converts a decoded counted text list into a caller's text list by moving each text pointer
 * across, so each text changes owner without a copy and `in` ends empty.
 */
#include "api/definition/tagged_pointer_list.h"

#include "memory/allocation.h"
#include "platform/rpc_runtime.h"
#include "session/status/message_numbers.h"

namespace kq::api::definition {

int UnwrapPointerList(KQTextStringList *out, KQCountedStringList *in) {
  *out = KQTextStringList{};
  if (in->numItems == 0 || in->items == nullptr) {
    // Any array that came with a zero count is released here, and `in` is left empty, so the
    // result is an empty `out`.
    FreeTaggedPointerList(in, false);
    return 0;
  }
  // Zero-filled, one slot per item, so a slot left unset reads as null for an object without text.
  auto **texts = static_cast<char **>(memory::AllocateZeroed(in->numItems, sizeof(char *)));
  if (texts == nullptr) {
    FreeTaggedPointerList(in, false);
    return KQ_ERROR_OUT_OF_MEMORY;
  }
  for (uint32_t i = 0; i < in->numItems; ++i) {
    KQCountedString &item = in->items[i];
    // A decoded empty item still holds a buffer of its own: it is released
    // here, and the object has no text.
    if (item.length != 0) {
      texts[i] = item.text;
    } else {
      rpc::Release(item.text);
    }
    // Clearing the item hands its text to `texts` (or marks it released), so the release of
    // `in->items` below frees only the array.
    item = KQCountedString{};
  }
  out->numItems = in->numItems;
  out->items = texts;
  rpc::Release(in->items);
  *in = KQCountedStringList{};
  return 0;
}

void FreeTaggedPointerList(KQCountedStringList *list, bool freeList) {
  if (list == nullptr) return;
  if (list->items != nullptr) {
    for (uint32_t i = 0; i < list->numItems; ++i) rpc::Release(list->items[i].text);
    rpc::Release(list->items);
  }
  if (freeList) {
    rpc::Release(list);
    return;
  }
  *list = KQCountedStringList{};
}

}  // namespace kq::api::definition
