// The process-wide locks: each guards one once-only set-up or one counter.
// They exist from the moment the library is loaded until it is unloaded.
#ifndef KQ_PLATFORM_PROCESS_LOCKS_H
#define KQ_PLATFORM_PROCESS_LOCKS_H

#include "platform/locks.h"

namespace kq {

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

// The lock record of a process-wide lock (a recursive lock), created on
// first use when the load-time set-up has not run yet.
platform::LockRecord &GetProcessLock(ProcessLock which);

// Creates the locks (1 to 8; at most once per process) and deletes them
// (5, 4, 3, 2, 1, 6, 7, then 8).
void InitProcessLocks();
void FreeProcessLocks();

}  // namespace kq

#endif
