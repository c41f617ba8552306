// Building blocks of the generated releases and copies (structure_memory.cpp
// in the build tree). Included after memory/structure_memory.h, whose
// Release and Copy overloads these templates call.
#pragma once

#include <cstring>
#include <type_traits>

#include "memory/allocation.h"
#include "memory/copy_mode.h"
#include "memory/tree_memory.h"

namespace kq::memory {

// ---------------------------------------------------------------- release

// Frees a text, byte block or record that owns nothing, and forgets it.
template <class T>
void FreeAndClear(T *&pointer) {
  Free(pointer);
  pointer = nullptr;
}

template <class Count>
void FreeBytes(char *&bytes, Count &length) {
  FreeAndClear(bytes);
  length = 0;
}

// A pointed-to record with everything it owns.
template <class T>
void ReleaseOwned(T *&pointer) {
  Release(pointer, true);
  pointer = nullptr;
}

// ---------------------------------------------------------------- trees

// A link of a record of a tree to another of its records (tree_memory.h):
// FirstTreeLink and Release of the linked record's type.
template <class T>
inline constexpr TreeLinkType kTreeLinkType{
    [](void *slot) -> void * { return *static_cast<T **>(slot); },
    [](void *slot) { *static_cast<T **>(slot) = nullptr; },
    [](void *record) { return FirstTreeLink(static_cast<T *>(record)); },
    [](void *record) { Release(static_cast<T *>(record), true); }};

template <class T>
TreeLink LinkTo(T *&pointer) {
  return pointer != nullptr ? TreeLink{&pointer, &kTreeLinkType<T>} : TreeLink{};
}

// A linked record of the tree being released goes to the release under way
// (the one this record's release joined), and is forgotten here.
template <class T>
void ReleaseLater(T *&pointer) {
  if (pointer == nullptr) return;
  if (!TreeRelease::Defer(pointer, kTreeLinkType<T>.release)) ReleaseWithoutMemory(LinkTo(pointer));
  pointer = nullptr;
}

// A list's array: a list of count 0, or without an array, owns none (its
// pointer may be stale). The list reads empty afterwards.
template <class T, class Count>
void ReleaseArray(T *&items, Count &count) {
  if (count != 0 && items != nullptr) {
    for (Count i = 0; i < count; ++i) Release(&items[i], false);
    Free(items);
  }
  items = nullptr;
  count = 0;
}

// The same for a list whose array is released whenever it is there.
template <class T, class Count>
void ReleaseArrayWithoutCount(T *&items, Count &count) {
  if (items != nullptr) {
    for (Count i = 0; i < count; ++i) Release(&items[i], false);
    Free(items);
  }
  items = nullptr;
  count = 0;
}

template <class T, class Count>
void FreeArray(T *&items, Count &count) {
  if (count != 0 && items != nullptr) Free(items);
  items = nullptr;
  count = 0;
}

// Pointer lists: null items are parts not given and skipped.
template <class T, class Count>
void FreePointedItems(T **&items, Count &count) {
  if (count != 0 && items != nullptr) {
    for (Count i = 0; i < count; ++i) Free(items[i]);
    Free(items);
  }
  items = nullptr;
  count = 0;
}

// Items that own memory: what they own goes, the item records stay the
// caller's (a caller builds these lists from records of its own).
template <class T, class Count>
void ReleasePointedItems(T **&items, Count &count) {
  if (count != 0 && items != nullptr) {
    for (Count i = 0; i < count; ++i) Release(items[i], false);
    Free(items);
  }
  items = nullptr;
  count = 0;
}

// ---------------------------------------------------------------- copy

// A failed copy releases what it built and leaves the destination empty.
template <class T>
int Undo(T *destination, int status) {
  Release(destination, false);
  std::memset(destination, 0, sizeof *destination);
  return status;
}

inline int CopyText(char *&destination, const char *source, int noMemory) {
  destination = nullptr;
  if (source == nullptr) return 0;
  const std::size_t size = std::strlen(source) + 1;
  auto *text = static_cast<char *>(Allocate(size));
  if (text == nullptr) return noMemory;
  std::memcpy(text, source, size);
  destination = text;
  return 0;
}

// Counted bytes get one byte more, a NUL, as decoded ones do: a counted text
// is also a C string. No bytes: no block, length 0.
template <class Count>
int CopyBytes(char *&destination, Count &destinationLength, const char *source, Count sourceLength,
              int noMemory) {
  destination = nullptr;
  destinationLength = 0;
  if (source == nullptr || sourceLength == 0) return 0;
  auto *bytes = static_cast<char *>(Allocate(static_cast<std::size_t>(sourceLength) + 1));
  if (bytes == nullptr) return noMemory;
  std::memcpy(bytes, source, sourceLength);
  bytes[sourceLength] = '\0';
  destination = bytes;
  destinationLength = sourceLength;
  return 0;
}

template <class T>
int CopyOwned(T *&destination, const T *source, const CopyMode &mode, int noMemory) {
  destination = nullptr;
  if (source == nullptr) return 0;
  auto *record = static_cast<T *>(AllocateZeroed(1, sizeof(T)));
  if (record == nullptr) return noMemory;
  if (const int status = Copy(record, source, mode); status != 0) {
    Free(record);
    return status;
  }
  destination = record;
  return 0;
}

template <class T>
int CopyPlain(T *&destination, const T *source, int noMemory) {
  destination = nullptr;
  if (source == nullptr) return 0;
  auto *record = static_cast<T *>(Allocate(sizeof(T)));
  if (record == nullptr) return noMemory;
  std::memcpy(record, source, sizeof(T));
  destination = record;
  return 0;
}

// An item of an array being built is dropped with what it owns: a record
// is released, a pointed-to item freed.
template <class T>
void DropItem(T &item) {
  Release(&item, false);
}
template <class T>
void DropItem(T *&item) {
  FreeAndClear(item);
}

// Copies the items of a source array into a new zero-filled array of room
// for capacity items (at least sourceCount), in order, with copyItem
// (destination item, source item) -> status; a failed item drops those
// before it. A source without items gives no array.
template <class D, class S, class Count, class CopyItem>
int CopyEach(D *&destination, Count &destinationCount, const S *source, Count sourceCount,
             std::size_t capacity, int noMemory, CopyItem copyItem) {
  destination = nullptr;
  destinationCount = 0;
  if (sourceCount == 0 || source == nullptr) return 0;
  auto *items = static_cast<D *>(AllocateZeroed(capacity, sizeof(D)));
  if (items == nullptr) return noMemory;
  for (Count i = 0; i < sourceCount; ++i) {
    if (const int status = copyItem(items[i], source[i]); status != 0) {
      for (Count j = 0; j < i; ++j) DropItem(items[j]);
      Free(items);
      return status;
    }
  }
  destination = items;
  destinationCount = sourceCount;
  return 0;
}

// A linked record of the tree being copied: copied by the copy under way
// after this record, into the member `destination` (null until then).
template <class T>
int CopyLater(T *&destination, const T *source, const CopyMode &mode, int noMemory) {
  destination = nullptr;
  if (source == nullptr) return 0;
  constexpr TreeCopy::CopyRecord kCopy = [](void *to, const void *from, const CopyMode &how,
                                            int failed) {
    return CopyOwned(*static_cast<T **>(to), static_cast<const T *>(from), how, failed);
  };
  return TreeCopy::Defer(&destination, source, mode, noMemory, kCopy) ? 0 : noMemory;
}

// The end of the copy of a record of a tree: the copy that started with it
// copies every record deferred, and undoes the whole copy when one fails.
template <class T>
int FinishTree(TreeCopy &tree, T *destination) {
  const int status = tree.Drain();
  return status == 0 ? 0 : Undo(destination, status);
}

// A list's array of items that own memory.
template <class T, class Count>
int CopyArray(T *&destination, Count &destinationCount, const T *source, Count sourceCount,
              std::size_t capacity, const CopyMode &mode, int noMemory) {
  return CopyEach(destination, destinationCount, source, sourceCount, capacity, noMemory,
                  [&mode](T &to, const T &from) { return Copy(&to, &from, mode); });
}

// A list's array of items that own nothing: one block.
template <class T, class Count>
int CopyPlainArray(T *&destination, Count &destinationCount, const T *source, Count sourceCount,
                   std::size_t capacity, const CopyMode &, int noMemory) {
  destination = nullptr;
  destinationCount = 0;
  if (sourceCount == 0 || source == nullptr) return 0;
  auto *items = static_cast<T *>(AllocateZeroed(capacity, sizeof(T)));
  if (items == nullptr) return noMemory;
  std::memcpy(items, source, sizeof(T) * sourceCount);
  destination = items;
  destinationCount = sourceCount;
  return 0;
}

// Pointer lists of texts and of items that own nothing: null items stay null.
template <class Count>
int CopyPointedTexts(char **&destination, Count &destinationCount, char *const *source,
                     Count sourceCount, int noMemory) {
  return CopyEach(
      destination, destinationCount, source, sourceCount, sourceCount, noMemory,
      [noMemory](char *&to, char *const &from) { return CopyText(to, from, noMemory); });
}

template <class T, class Count>
int CopyPointedItems(T **&destination, Count &destinationCount,
                     std::type_identity_t<T> *const *source, Count sourceCount, int noMemory) {
  return CopyEach(destination, destinationCount, source, sourceCount, sourceCount, noMemory,
                  [noMemory](T *&to, T *const &from) { return CopyPlain(to, from, noMemory); });
}

// A list converted item by item into another layout.
template <class D, class S, class Count>
int ConvertArray(D *&destination, Count &destinationCount, const S *source, Count sourceCount,
                 int (*convert)(D *, const S *)) {
  return CopyEach(destination, destinationCount, source, sourceCount, sourceCount,
                  KQ_ERROR_NO_MEMORY,
                  [convert](D &to, const S &from) { return convert(&to, &from); });
}

}  // namespace kq::memory
