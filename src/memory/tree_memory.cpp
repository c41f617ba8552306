#include "memory/tree_memory.h"

namespace kq::memory {
namespace {

// The walks under way on this thread, started by the outermost record.
thread_local TreeRelease *current_release = nullptr;
thread_local TreeCopy *current_copy = nullptr;

}  // namespace

TreeRelease::TreeRelease() : starts_(current_release == nullptr) {
  if (starts_) current_release = this;
}

TreeRelease::~TreeRelease() {
  if (!starts_) return;
  // Each release may defer more records to this stack; it ends empty.
  Pending next;
  while (pending_.Pop(&next)) next.release(next.record);
  current_release = nullptr;
}

bool TreeRelease::Defer(void *record, void (*release)(void *)) {
  return current_release != nullptr && current_release->pending_.Push({record, release});
}

void ReleaseWithoutMemory(TreeLink link) {
  while (link.type->target(link.slot) != nullptr) {
    TreeLink deepest = link;
    for (TreeLink next = deepest.type->first(deepest.type->target(deepest.slot)); next;
         next = deepest.type->first(deepest.type->target(deepest.slot)))
      deepest = next;
    void *record = deepest.type->target(deepest.slot);
    deepest.type->clear(deepest.slot);
    // It links to nothing now, so its release defers nothing of this tree.
    deepest.type->release(record);
  }
}

TreeCopy::TreeCopy() : starts_(current_copy == nullptr) {
  if (starts_) current_copy = this;
}

TreeCopy::~TreeCopy() {
  if (starts_) current_copy = nullptr;
}

bool TreeCopy::Defer(void *destination, const void *source, const CopyMode &mode, int noMemory,
                     CopyRecord copy) {
  return current_copy != nullptr &&
         current_copy->pending_.Push({destination, source, &mode, noMemory, copy});
}

int TreeCopy::Drain() {
  if (!starts_) return 0;
  Pending next;
  while (pending_.Pop(&next)) {
    if (const int status = next.copy(next.destination, next.source, *next.mode, next.noMemory);
        status != 0) {
      // The destinations still pending lie in records the failed copy's
      // undoing releases: they are never touched again.
      pending_.Clear();
      return status;
    }
  }
  return 0;
}

}  // namespace kq::memory
