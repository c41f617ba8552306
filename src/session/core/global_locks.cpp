#include "session/core/global_locks.h"

#include "session/core/session_wire_view.h"

#include <mutex>

namespace kq {
namespace {

platform::ThreadSlot currentSessionSlot;
std::once_flag globalLocksCreated;

void CreateGlobalLocks() {
  InitProcessLocks();
  platform::CreateThreadSlot(&currentSessionSlot);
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
  FreeProcessLocks();
}

const platform::ThreadSlot &CurrentSessionSlot() {
  InitGlobalLocks();
  return currentSessionSlot;
}

}  // namespace kq
