// Diaries: entry after entry, each the time in decimal, the byte 0x04, the
// user, the byte 0x04, the text and the byte 0x03.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>

#include "codecs/record_text.h"
#include "codecs/server_text.h"
#include "codecs/value_text.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/rpc_runtime.h"

namespace kq::codecs {
namespace {

// The room of an entry besides its text: a 32-bit time, two separators, a
// user of 254 bytes, the end of the entry and slack.
constexpr std::size_t kEntryRoom = 272;

struct EntryBounds {
  const char *userMark;  // the first 0x04
  const char *textMark;  // the second
  const char *end;       // the 0x03
};

// The first `mark` in [from, textEnd), or null. The text's end is known, so
// no search reads past the entry it looks in.
const char *Find(const char *from, const char *textEnd, char mark) {
  return static_cast<const char *>(
      std::memchr(from, mark, static_cast<std::size_t>(textEnd - from)));
}

// The marks of the entry at `entry`; false when one is missing.
bool FindEntry(const char *entry, const char *textEnd, EntryBounds *bounds) {
  bounds->userMark = Find(entry, textEnd, kFieldMark);
  if (bounds->userMark == nullptr) return false;
  bounds->textMark = Find(bounds->userMark + 1, textEnd, kFieldMark);
  if (bounds->textMark == nullptr) return false;
  bounds->end = Find(bounds->textMark + 1, textEnd, kRecordEnd);
  return bounds->end != nullptr;
}

bool CountEntries(const char *text, const char *textEnd, uint32_t *count) {
  *count = 0;
  EntryBounds bounds{};
  for (const char *entry = text; entry != textEnd; entry = bounds.end + 1, ++*count)
    if (!FindEntry(entry, textEnd, &bounds)) return false;
  return true;
}

}  // namespace

char *EncodeDiaryText(const KQDiaryList &list) {
  const std::span<const KQDiaryStruct> entries(list.items, list.numItems);
  std::size_t size = 1;
  for (const KQDiaryStruct &entry : entries)
    size += kEntryRoom + (entry.value != nullptr ? std::strlen(entry.value) : 0);
  auto *buffer = static_cast<char *>(rpc::AllocateZeroed(size));
  if (buffer == nullptr) return nullptr;
  std::size_t used = 0;
  for (const KQDiaryStruct &entry : entries)
    used += static_cast<std::size_t>(std::snprintf(
        buffer + used, size - used, "%" PRIu32 "%c%.*s%c%s%c", entry.timeVal, kFieldMark,
        static_cast<int>(strnlen(entry.user, kRecordUserLimit)), entry.user, kFieldMark,
        entry.value != nullptr ? entry.value : "", kRecordEnd));
  return buffer;
}

int DecodeDiaryText(const char *text, KQDiaryList *list) {
  *list = KQDiaryList{};
  const char *textEnd = text + std::strlen(text);
  uint32_t count = 0;
  if (!CountEntries(text, textEnd, &count)) return KQ_ERROR_BAD_DIARY_TEXT;
  if (count == 0) return 0;
  list->items = static_cast<KQDiaryStruct *>(rpc::AllocateZeroed(count * sizeof(KQDiaryStruct)));
  if (list->items == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  list->numItems = count;
  const char *entry = text;
  for (KQDiaryStruct &item : std::span(list->items, count)) {
    EntryBounds bounds{};
    FindEntry(entry, textEnd, &bounds);
    item.timeVal = ConvertUnsigned(entry);
    // The whole user name is kept, as far as the name holds it.
    CopyRecordUser(item.user, bounds.userMark + 1, bounds.textMark);
    item.value = CopyCountedText(bounds.textMark + 1,
                                 static_cast<std::size_t>(bounds.end - bounds.textMark - 1));
    if (item.value == nullptr) {
      FreeKQDiaryList(list, 0);
      return KQ_ERROR_OUT_OF_MEMORY;
    }
    entry = bounds.end + 1;
  }
  return 0;
}

}  // namespace kq::codecs
