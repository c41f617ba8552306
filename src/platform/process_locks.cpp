/*
 * Holds eight process-wide lock records in a static array, one for each ProcessLock value;
 * GetProcessLock runs the once-only creation of all eight before it hands one out.
 */
#include "platform/process_locks.h"

#include <mutex>

namespace kq {
namespace {

constexpr int kProcessLockCount = 8;

// Zero-filled until created: acquiring an absent lock does nothing.
platform::LockRecord processLocks[kProcessLockCount];
std::once_flag processLocksCreated;

platform::LockRecord &Lock(int number) {
  // ProcessLock values run from 1 to 8, so kDateTimeLocale (1) is processLocks[0] and
  // kDebugQueuePrograms (8) is processLocks[7].
  return processLocks[number - 1];
}

void CreateProcessLocks() {
  for (int number = 1; number <= kProcessLockCount; ++number)
    platform::InitializeLock(&Lock(number));
}

}  // namespace

void InitProcessLocks() {
  std::call_once(processLocksCreated, CreateProcessLocks);
}

void FreeProcessLocks() {
  for (int number : {5, 4, 3, 2, 1, 6, 7, 8}) platform::DeleteLock(&Lock(number));
}

platform::LockRecord &GetProcessLock(ProcessLock which) {
  InitProcessLocks();
  return Lock(static_cast<int>(which));
}

}  // namespace kq
