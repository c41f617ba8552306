/*
 * Wraps pthread recursive mutexes in a record with an `initialised` flag. Every call checks that
 * flag, so acquiring, releasing or deleting a record that was never set up, or whose setup failed,
 * does nothing.
 */
#include "platform/locks.h"

namespace kq::platform {

bool InitializeLock(LockRecord *lock) {
  if (lock == nullptr) return false;
  // Cleared first, so a failure at any step leaves the record not initialised.
  lock->initialised = false;
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  bool made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(&lock->mutex, &attributes) == 0;
  // The attributes are needed only while the mutex is created, and are destroyed whether or not
  // that worked.
  pthread_mutexattr_destroy(&attributes);
  lock->initialised = made;
  return made;
}

void AcquireLock(LockRecord *lock) {
  if (lock != nullptr && lock->initialised) pthread_mutex_lock(&lock->mutex);
}

void ReleaseLock(LockRecord *lock) {
  if (lock != nullptr && lock->initialised) pthread_mutex_unlock(&lock->mutex);
}

void DeleteLock(LockRecord *lock) {
  if (lock == nullptr || !lock->initialised) return;
  pthread_mutex_destroy(&lock->mutex);
  // Cleared so a second delete does nothing.
  lock->initialised = false;
}

}  // namespace kq::platform
