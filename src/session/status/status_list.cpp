// Status lists: entries kept most severe first, and the merge of a server's
// statuses into the caller's list.
#include "session/status/status_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kq/session.h"
#include "memory/grow_array.h"
#include "platform/message_numbers.h"
#include "session/status/message_catalog.h"
#include "wire/status_text.h"

namespace {

// A heap copy of text cut as a status text of the client's character set,
// or NULL without memory.
char *CopyStatusText(const char *text) {
  const std::size_t length = kq::wire::ClientStatusTextLength(text);
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void TakeOver(KQStatusList *to, KQStatusList *from) {
  to->numItems = from->numItems;
  to->items = from->items;
  from->numItems = 0;
  from->items = nullptr;
}

// An entry of a type the interface does not define (a server may send
// any number) counts as an error: a call never returns more than 3.
void ReadUnknownTypesAsErrors(KQStatusList *list) {
  for (unsigned i = 0; i < list->numItems && list->items != nullptr; ++i)
    if (list->items[i].messageType > KQ_MESSAGE_FATAL)
      list->items[i].messageType = KQ_MESSAGE_ERROR;
}

}  // namespace

namespace kq {

int AddStatus(KQStatusList *status, unsigned int messageType, int messageNum,
              const char *appendedText) {
  if (status == nullptr) return KQ_MESSAGE_ERROR;
  if (status->numItems == 0) status->items = nullptr;

  void *items = status->items;
  if (!kq::GrowArray(&items, sizeof(KQStatusStruct), status->numItems + 1)) return KQ_MESSAGE_FATAL;
  status->items = static_cast<KQStatusStruct *>(items);

  // Before the first entry of equal or lower type: the newest of a type leads.
  unsigned place = 0;
  while (place < status->numItems && status->items[place].messageType > messageType) ++place;
  std::memmove(&status->items[place + 1], &status->items[place],
               (status->numItems - place) * sizeof(KQStatusStruct));
  ++status->numItems;

  KQStatusStruct &entry = status->items[place];
  entry.messageType = messageType;
  entry.messageNum = messageNum;
  entry.messageText = nullptr;
  entry.appendedText = nullptr;

  int result = static_cast<int>(status->items[0].messageType);
  char text[kq::kMessageTextSize];
  kq::GetStatusText(messageNum, text);
  entry.messageText = CopyStatusText(text);
  if (entry.messageText == nullptr) result = KQ_MESSAGE_FATAL;
  if (appendedText != nullptr && appendedText[0] != '\0') {
    entry.appendedText = CopyStatusText(appendedText);
    if (entry.appendedText == nullptr) result = KQ_MESSAGE_FATAL;
  }
  return result;
}

int AddStatusNumber(KQStatusList *status, unsigned int messageType, int messageNum,
                    unsigned int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return AddStatus(status, messageType, messageNum, text);
}

void MergeStatusLists(KQStatusList *first, KQStatusList *second, KQStatusList *out) {
  if (first == nullptr || second == nullptr || out == nullptr) return;
  ReadUnknownTypesAsErrors(first);
  ReadUnknownTypesAsErrors(second);
  // A list merged with itself would own every entry twice; it stays as it is.
  if (first == second) {
    if (first != out) TakeOver(out, first);
    return;
  }
  if (first->numItems == 0 && second->numItems == 0) {
    if (out != second) {
      out->numItems = 0;
      out->items = nullptr;
    }
    return;
  }
  if (first->numItems == 0 || second->numItems == 0) {
    KQStatusList *filled = first->numItems != 0 ? first : second;
    if (filled != out) TakeOver(out, filled);
    return;
  }

  const unsigned total = first->numItems + second->numItems;
  auto *merged = total < kq::kGrowArrayCountLimit
                     ? static_cast<KQStatusStruct *>(std::malloc(total * sizeof(KQStatusStruct)))
                     : nullptr;
  if (merged == nullptr) {
    // Keep the more severe list (second on a tie) and say what was lost.
    bool keepSecond = second->items[0].messageType >= first->items[0].messageType;
    KQStatusList *kept = keepSecond ? second : first;
    KQStatusList *dropped = keepSecond ? first : second;
    FreeKQStatusList(dropped, 0);
    if (kept != out) TakeOver(out, kept);
    AddStatus(out, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
    return;
  }

  // Six runs over the two lists; the entries (and their texts) are moved.
  unsigned filled = 0, fromFirst = 0, fromSecond = 0;
  auto run = [&](KQStatusList *list, unsigned &cursor, unsigned minimumType) {
    while (cursor < list->numItems && list->items[cursor].messageType >= minimumType)
      merged[filled++] = list->items[cursor++];
  };
  run(second, fromSecond, KQ_MESSAGE_ERROR);
  run(first, fromFirst, KQ_MESSAGE_ERROR);
  run(second, fromSecond, KQ_MESSAGE_WARNING);
  run(first, fromFirst, KQ_MESSAGE_WARNING);
  run(second, fromSecond, 0);
  run(first, fromFirst, 0);

  std::free(first->items);
  std::free(second->items);
  first->numItems = second->numItems = 0;
  first->items = second->items = nullptr;
  out->numItems = total;
  out->items = merged;
}

}  // namespace kq
