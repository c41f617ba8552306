#include "session/core/global_locks.h"

#include "session/core/session_wire_view.h"

#include <atomic>
#include <mutex>

namespace kq {
namespace {

platform::ThreadSlot currentSessionSlot;
std::once_flag globalLocksCreated;
// Set once the set-up is done: the slot is read on every session lookup,
// and a flag costs far less there than the once-only call does.
std::atomic<bool> globalLocksReady{false};

void CreateGlobalLocks() {
  InitProcessLocks();
  platform::CreateThreadSlot(&currentSessionSlot);
  InstallSessionWireLookup();
  globalLocksReady.store(true, std::memory_order_release);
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
  FreeProcessLocks();
}

const platform::ThreadSlot &CurrentSessionSlot() {
  if (!globalLocksReady.load(std::memory_order_acquire)) InitGlobalLocks();
  return currentSessionSlot;
}

}  // namespace kq
