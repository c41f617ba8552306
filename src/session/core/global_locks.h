// The process-wide locks and the thread-local slot of the current session.
// They exist from the moment the library is loaded until it is unloaded.
#ifndef KQ_SESSION_GLOBAL_LOCKS_H
#define KQ_SESSION_GLOBAL_LOCKS_H

#include "platform/locks.h"
#include "platform/thread_slot.h"

namespace kq {

// Each lock guards one once-only set-up or one counter.
enum class ProcessLock {
  kDateTimeLocale = 1,
  kKeywordTables = 2,
  kRecordingFileCounter = 3,
  kXmlCompanion = 4,
  kEncryptionProvider = 5,
  kSourceIdSetup = 6,
  kSourceIdGeneration = 7,
  kDebugQueuePrograms = 8,
};

// The lock record of a process-wide lock (a recursive lock).
platform::LockRecord &GetProcessLock(ProcessLock which);

// The slot that holds each thread's current session.
const platform::ThreadSlot &CurrentSessionSlot();

// Creates the locks (1 to 7, the slot, then 8) and deletes them (the slot,
// then 5, 4, 3, 2, 1, 6, 7, then 8). Load and unload run them; creation runs
// at most once per process, so an accessor called before the load-time
// constructor still finds the locks.
void InitGlobalLocks();
void FreeGlobalLocks();

}  // namespace kq

#endif
