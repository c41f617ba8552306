// The thread-local slot: one pointer per thread under one process-wide key.
// The session core keeps each thread's current session in it.
#ifndef KQ_PLATFORM_THREAD_SLOT_H
#define KQ_PLATFORM_THREAD_SLOT_H

#include <pthread.h>

namespace kq::platform {

// A zero-filled record is "not created".
struct ThreadSlot {
  pthread_key_t key;
  bool created;
};

// Creates the slot; every thread starts with null. Returns true on success.
bool CreateThreadSlot(ThreadSlot *slot);
// The calling thread's value, or null (also when the slot is not created).
void *GetThreadSlot(const ThreadSlot *slot);
// Sets the calling thread's value. Returns false when the slot is not
// created or the system refuses.
bool SetThreadSlot(const ThreadSlot *slot, void *value);
// Deletes the slot. Nothing is released: the values are not owned by it.
void DeleteThreadSlot(ThreadSlot *slot);

}  // namespace kq::platform

#endif
