// Status histories: one item per state of an entry's status field, each
// ended by the byte 0x03; the item of a state the entry was in holds the
// time in decimal, the byte 0x04 and the user, the item of a state it never
// was in is empty.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>

#include "codecs/record_text.h"
#include "codecs/server_text.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/rpc_runtime.h"

namespace kq::codecs {
namespace {

// The longest item: a 32-bit time, the separator, a user of 254 bytes and
// the end of the item.
constexpr std::size_t kItemRoom = 271;

// The 0x03 that ends the item at `item`, or null. The text's end is known,
// so no search reads past the item it looks for.
const char *ItemEnd(const char *item, const char *textEnd) {
  return static_cast<const char *>(
      std::memchr(item, kRecordEnd, static_cast<std::size_t>(textEnd - item)));
}

// Checks every item (an empty one, or one with its 0x04 before its 0x03)
// and counts them; false for a text the items do not make up.
bool CountItems(const char *text, const char *textEnd, uint32_t *count) {
  *count = 0;
  for (const char *item = text; item != textEnd; ++*count) {
    const char *end = ItemEnd(item, textEnd);
    if (end == nullptr) return false;
    if (end != item &&
        std::memchr(item, kFieldMark, static_cast<std::size_t>(end - item)) == nullptr)
      return false;
    item = end + 1;
  }
  return true;
}

}  // namespace

char *EncodeStatusHistoryText(const KQStatusHistoryList &list) {
  const std::span<const KQStatusHistoryStruct> items(list.items, list.numItems);
  std::size_t size = 1;
  for (const KQStatusHistoryStruct &item : items) size += item.user[0] != '\0' ? kItemRoom : 1;
  auto *buffer = static_cast<char *>(rpc::AllocateZeroed(size));
  if (buffer == nullptr) return nullptr;
  std::size_t used = 0;
  for (const KQStatusHistoryStruct &item : items) {
    if (item.user[0] != '\0')
      used += static_cast<std::size_t>(
          std::snprintf(buffer + used, size - used, "%" PRIu32 "%c%.*s", item.timeVal, kFieldMark,
                        static_cast<int>(strnlen(item.user, kRecordUserLimit)), item.user));
    buffer[used++] = kRecordEnd;
  }
  buffer[used] = '\0';
  return buffer;
}

int DecodeStatusHistoryText(const char *text, KQStatusHistoryList *list) {
  *list = KQStatusHistoryList{};
  const char *textEnd = text + std::strlen(text);
  uint32_t count = 0;
  if (!CountItems(text, textEnd, &count)) return KQ_ERROR_BAD_STATUS_HISTORY_TEXT;
  if (count == 0) return 0;
  auto *items = static_cast<KQStatusHistoryStruct *>(
      rpc::AllocateZeroed(count * sizeof(KQStatusHistoryStruct)));
  if (items == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  const char *item = text;
  for (KQStatusHistoryStruct &entry : std::span(items, count)) {
    const char *end = ItemEnd(item, textEnd);
    const char *mark = static_cast<const char *>(
        std::memchr(item, kFieldMark, static_cast<std::size_t>(end - item)));
    if (mark != nullptr) {
      entry.timeVal = ConvertUnsigned(item);
      CopyRecordUser(entry.user, mark + 1, end);
    }
    item = end + 1;
  }
  list->numItems = count;
  list->items = items;
  return 0;
}

}  // namespace kq::codecs
