#include "session/core/global_locks.h"

#include "session/core/session_wire_view.h"

#include <mutex>

namespace kq {
namespace {

constexpr int kProcessLockCount = 8;

// Zero-filled until created: acquiring an absent lock does nothing.
platform::LockRecord processLocks[kProcessLockCount];
platform::ThreadSlot currentSessionSlot;
std::once_flag globalLocksCreated;

platform::LockRecord &Lock(int number) {
  return processLocks[number - 1];
}

void CreateGlobalLocks() {
  for (int number = 1; number <= 7; ++number) platform::InitializeLock(&Lock(number));
  platform::CreateThreadSlot(&currentSessionSlot);
  platform::InitializeLock(&Lock(8));
  InstallSessionWireLookup();
}

// Stand-ins for the process attach and detach notifications.
__attribute__((constructor)) void AttachProcess() {
  InitGlobalLocks();
}
__attribute__((destructor)) void DetachProcess() {
  FreeGlobalLocks();
}

}  // namespace

void InitGlobalLocks() {
  std::call_once(globalLocksCreated, CreateGlobalLocks);
}

void FreeGlobalLocks() {
  platform::DeleteThreadSlot(&currentSessionSlot);
  for (int number : {5, 4, 3, 2, 1, 6, 7, 8}) platform::DeleteLock(&Lock(number));
}

platform::LockRecord &GetProcessLock(ProcessLock which) {
  InitGlobalLocks();
  return Lock(static_cast<int>(which));
}

const platform::ThreadSlot &CurrentSessionSlot() {
  InitGlobalLocks();
  return currentSessionSlot;
}

}  // namespace kq
