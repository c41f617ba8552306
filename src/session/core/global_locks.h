// What the library sets up when it is loaded into a process and takes down
// when it is unloaded: the process-wide locks (platform/process_locks.h) and
// the thread-local slot of the current session.
#ifndef KQ_SESSION_GLOBAL_LOCKS_H
#define KQ_SESSION_GLOBAL_LOCKS_H

#include "platform/process_locks.h"
#include "platform/thread_slot.h"

namespace kq {

// The slot that holds each thread's current session.
const platform::ThreadSlot &CurrentSessionSlot();

// Creates the locks and the slot (at most once per process, so an accessor
// called before the load-time constructor still finds them) and deletes
// them (the slot first).
void InitGlobalLocks();
void FreeGlobalLocks();

}  // namespace kq

#endif
