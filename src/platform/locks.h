// Recursive locks for the process-wide locks and the two locks of every
// session. They must be recursive: termination and the oldest-protocol path
// take a session lock again on the thread that already holds it.
#ifndef KQ_PLATFORM_LOCKS_H
#define KQ_PLATFORM_LOCKS_H

#include <pthread.h>

namespace kq::platform {

// A lock record owned by the caller (a member of a session or a static).
// A zero-filled record is "not initialised"; acquiring or releasing such a
// record does nothing, so tear-down paths never touch an absent lock.
struct LockRecord {
  pthread_mutex_t mutex;
  bool initialised;
};

// Makes the record a usable recursive lock. Returns true on success; on
// failure the record stays not initialised.
bool InitializeLock(LockRecord *lock);
// Blocks until the calling thread holds the lock (again, when it already
// holds it: each acquire needs one release).
void AcquireLock(LockRecord *lock);
void ReleaseLock(LockRecord *lock);
// Destroys the lock; the record becomes not initialised. The lock must not be
// held. Deleting a record that is not initialised does nothing.
void DeleteLock(LockRecord *lock);

// Holds a lock for the lifetime of the guard.
class LockGuard {
 public:
  explicit LockGuard(LockRecord &lock) : lock_(&lock) { AcquireLock(lock_); }
  ~LockGuard() { ReleaseLock(lock_); }
  LockGuard(const LockGuard &) = delete;
  LockGuard &operator=(const LockGuard &) = delete;

 private:
  LockRecord *lock_;
};

}  // namespace kq::platform

#endif
