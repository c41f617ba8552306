// Release and copy of the records of a tree without recursion. A caller may
// build a qualifier, an operand, an assignment, a menu or a multi-form query
// a million levels deep in a loop (a chain of ORs); releasing or copying it
// one nested call per level would run out of stack. The generated release
// and copy of a record of such a tree (structure_memory.cpp) therefore do
// not follow a link to another record of the same tree at once: they hand it
// to the walk under way on the thread, which the outermost record of the tree
// started, and that walk takes the records one by one until none is left.
// The depth of the tree costs heap memory in the walk, not stack.
//
// A release never fails: when the walk has no memory for one more record, it
// releases that record's subtree in place, with no memory at all, one record
// at a time from its deepest first link (slower, but bounded by nothing). A
// copy that runs out of memory fails as every copy does (memory/copy_mode.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/allocation.h"
#include "memory/copy_mode.h"

namespace kq::memory {

// A pending record of a walk, and the stack of them. The first few live in
// the walk's own object; more go to the heap as they come.
template <class Entry, std::size_t kInline>
class PendingStack {
 public:
  PendingStack() = default;
  ~PendingStack() {
    if (entries_ != inline_) Free(entries_);
  }
  PendingStack(const PendingStack &) = delete;
  PendingStack &operator=(const PendingStack &) = delete;

  // False when the stack is full and cannot grow.
  bool Push(const Entry &entry) {
    if (size_ == capacity_ && !Grow()) return false;
    entries_[size_++] = entry;
    return true;
  }
  bool Pop(Entry *entry) {
    if (size_ == 0) return false;
    *entry = entries_[--size_];
    return true;
  }
  void Clear() { size_ = 0; }

 private:
  bool Grow() {
    if (capacity_ > SIZE_MAX / 2 / sizeof(Entry)) return false;
    const std::size_t capacity = capacity_ * 2;
    auto *grown = static_cast<Entry *>(Allocate(capacity * sizeof(Entry)));
    if (grown == nullptr) return false;
    std::memcpy(grown, entries_, size_ * sizeof(Entry));
    if (entries_ != inline_) Free(entries_);
    entries_ = grown;
    capacity_ = capacity;
    return true;
  }

  Entry inline_[kInline];
  Entry *entries_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

// A set pointer member of a record to another record of its tree (a link),
// with what a release that has no memory needs to follow it.
struct TreeLinkType;
struct TreeLink {
  void *slot = nullptr;  // the member, a T *
  const TreeLinkType *type = nullptr;
  explicit operator bool() const { return slot != nullptr; }
};
struct TreeLinkType {
  void *(*target)(void *slot);
  void (*clear)(void *slot);
  // The first set link of a record (FirstTreeLink), none when it has none.
  TreeLink (*first)(void *record);
  // Releases the record and frees it.
  void (*release)(void *record);
};

// The release of one tree: the outermost record's release starts it, the
// releases of the records below join it, and when the one that started it
// ends it releases every record deferred to it, each of which may defer
// more. Releases of another tree met on the way (the qualifier of an
// assignment) join it too.
class TreeRelease {
 public:
  TreeRelease();
  ~TreeRelease();
  TreeRelease(const TreeRelease &) = delete;
  TreeRelease &operator=(const TreeRelease &) = delete;

  // Hands `record` (released and freed by `release`) to the release under
  // way on this thread: false when there is none or it has no room.
  static bool Defer(void *record, void (*release)(void *));

 private:
  struct Pending {
    void *record;
    void (*release)(void *);
  };
  PendingStack<Pending, 32> pending_;
  bool starts_;
};

// Releases the record `link` points to, and everything below it, with no
// memory of its own: again and again the deepest record along first links is
// released and its link cleared, until the record itself goes. The link is
// clear afterwards.
void ReleaseWithoutMemory(TreeLink link);

// The copy of one tree, as TreeRelease: the outermost record's copy starts
// it, the records below it are copied by Drain, one at a time.
class TreeCopy {
 public:
  // Copies `*source` into `*destination`, a pointer member of a record of
  // the copy, which it sets to a new record (or leaves null on failure).
  using CopyRecord = int (*)(void *destination, const void *source, const CopyMode &mode,
                             int noMemory);

  TreeCopy();
  ~TreeCopy();  // the one that started the copy drops what is left
  TreeCopy(const TreeCopy &) = delete;
  TreeCopy &operator=(const TreeCopy &) = delete;

  // Hands the copy of one linked record to the copy under way: false when
  // there is none or it has no room.
  static bool Defer(void *destination, const void *source, const CopyMode &mode, int noMemory,
                    CopyRecord copy);
  // For the copy that started: copies every deferred record (and what they
  // defer in turn). 0, or the status of the first that failed, after which
  // the rest is dropped. For the others: 0 at once.
  int Drain();

 private:
  struct Pending {
    void *destination;
    const void *source;
    const CopyMode *mode;
    int noMemory;
    CopyRecord copy;
  };
  PendingStack<Pending, 16> pending_;
  bool starts_;
};

}  // namespace kq::memory
