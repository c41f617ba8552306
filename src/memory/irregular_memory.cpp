// The parts of structure memory that follow no member-by-member rule: the
// copies of attachment locators and status entries, and two releases whose
// argument or shell is their own.
#include "memory/irregular_memory.h"

#include <cstring>

#include "memory/structure_memory.h"
#include "memory/structure_memory_support.h"

namespace kq::memory {

// A locator is copied only when it points at something: a buffer with
// bytes, or a file name (always a name of the copy's own). Any other locator
// becomes empty, except that the converters carry a file locator, or a
// buffer locator with a size, as it stands (without the missing pointer).
int Copy(KQLocStruct *d, const KQLocStruct *s, const CopyMode &mode) {
  std::memset(d, 0, sizeof *d);
  int status = 0;
  if (s->locType == KQ_LOC_BUFFER && s->u.buf.buffer != nullptr && s->u.buf.length != 0) {
    d->locType = KQ_LOC_BUFFER;
    status = CopyBytes(d->u.buf.buffer, d->u.buf.length, s->u.buf.buffer, s->u.buf.length,
                       NoMemory(mode));
  } else if (s->locType == KQ_LOC_FILENAME && s->u.filename != nullptr) {
    d->locType = KQ_LOC_FILENAME;
    status = CopyText(d->u.filename, s->u.filename, NoMemory(mode));
  } else if (mode.adapter && s->locType == KQ_LOC_FILENAME) {
    d->locType = KQ_LOC_FILENAME;
  } else if (mode.adapter && s->locType == KQ_LOC_BUFFER && s->u.buf.length != 0) {
    d->locType = KQ_LOC_BUFFER;
    d->u.buf.length = s->u.buf.length;
  }
  return status != 0 ? Undo(d, status) : 0;
}

// A client-log note's text grows as more lines are added to it: its copy
// gets room in whole blocks of 8192 bytes.
int Copy(KQStatusStruct *d, const KQStatusStruct *s, const CopyMode &mode) {
  constexpr std::size_t kNoteBlock = 8192;
  std::memset(d, 0, sizeof *d);
  d->messageType = s->messageType;
  d->messageNum = s->messageNum;
  int status = 0;
  if (s->messageType == KQ_MESSAGE_NOTE && s->messageNum == KQ_NOTE_CLIENT_LOG_TEXT &&
      s->messageText != nullptr) {
    const std::size_t length = std::strlen(s->messageText);
    auto *text = static_cast<char *>(AllocateZeroed(length / kNoteBlock + 1, kNoteBlock));
    if (text == nullptr) return Undo(d, NoMemory(mode));
    std::memcpy(text, s->messageText, length);
    d->messageText = text;
  } else {
    status = CopyText(d->messageText, s->messageText, NoMemory(mode));
  }
  if (status == 0) status = CopyText(d->appendedText, s->appendedText, NoMemory(mode));
  return status != 0 ? Undo(d, status) : 0;
}

// Takes the address of the action's pointer. With the flag false the texts
// go but the block keeps its pointers: the caller clears them before reuse.
void ReleaseNotifyAdvanced(KQFilterActionNotifyAdvanced **advanced, KQBoolean freeStruct) {
  if (advanced == nullptr || *advanced == nullptr) return;
  KQFilterActionNotifyAdvanced *block = *advanced;
  if (freeStruct != 0) {
    kq::memory::Release(block, true);
    *advanced = nullptr;
    return;
  }
  const KQFilterActionNotifyAdvanced kept = *block;
  kq::memory::Release(block, false);
  *block = kept;
}

// Releases the items of a list menu; a menu of another type is released
// whole with the flag true and left as it is with the flag false.
void ReleaseListMenuItems(KQCharMenuStruct *menu, KQBoolean freeStruct) {
  if (menu == nullptr) return;
  if (menu->menuType != 1) {
    if (freeStruct != 0) kq::memory::Release(menu, true);
    return;
  }
  kq::memory::Release(&menu->u.menuList, false);
  if (freeStruct != 0) {
    kq::memory::Free(menu);
    return;
  }
  menu->menuType = 0;
}

}  // namespace kq::memory
