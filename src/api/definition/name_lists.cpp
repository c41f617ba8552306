#include "api/definition/name_lists.h"

#include <cstring>

#include "api/definition/tagged_pointer_list.h"
#include "memory/allocation.h"
#include "session/status/message_numbers.h"

namespace kq::api::definition {

int UnpackNameList(KQCountedStringList *in, KQNameList *out) {
  *out = KQNameList{};
  if (in->numItems == 0 || in->items == nullptr) {
    FreeTaggedPointerList(in, false);
    return 0;
  }
  auto *names = static_cast<KQNameType *>(memory::AllocateZeroed(in->numItems, sizeof(KQNameType)));
  int result = names == nullptr ? KQ_ERROR_OUT_OF_MEMORY : 0;
  for (uint32_t i = 0; result == 0 && i < in->numItems; ++i) {
    const KQCountedString &item = in->items[i];
    if (item.length > kLongestName) {
      result = KQ_ERROR_NAME_TOO_LONG;
    } else if (item.length != 0 && item.text != nullptr) {
      std::memcpy(names[i], item.text, strnlen(item.text, item.length));
    }
  }
  const uint32_t count = in->numItems;
  FreeTaggedPointerList(in, false);
  if (result != 0) {
    memory::Free(names);
    return result;
  }
  out->numItems = count;
  out->items = names;
  return 0;
}

int PackNameList(const KQNameList *in, KQCountedStringList *out) {
  *out = KQCountedStringList{};
  if (in == nullptr || in->numItems == 0 || in->items == nullptr) return 0;
  auto *items =
      static_cast<KQCountedString *>(memory::AllocateZeroed(in->numItems, sizeof(KQCountedString)));
  if (items == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  out->items = items;
  out->numItems = in->numItems;
  for (uint32_t i = 0; i < in->numItems; ++i) {
    const std::size_t length = strnlen(in->items[i], sizeof(KQNameType));
    auto *text = static_cast<char *>(memory::Allocate(length + 1));
    if (text == nullptr) {
      ReleasePackedNameList(out);
      return KQ_ERROR_OUT_OF_MEMORY;
    }
    std::memcpy(text, in->items[i], length);
    text[length] = '\0';
    items[i] = KQCountedString{static_cast<uint32_t>(length + 1), text};
  }
  return 0;
}

void ReleasePackedNameList(KQCountedStringList *list) {
  if (list->items != nullptr)
    for (uint32_t i = 0; i < list->numItems; ++i) memory::Free(list->items[i].text);
  memory::Free(list->items);
  *list = KQCountedStringList{};
}

}  // namespace kq::api::definition
