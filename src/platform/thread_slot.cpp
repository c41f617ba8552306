/*
 * Wraps a pthread key whose created flag guards each call, so an uncreated or null slot reads null
 * and refuses writes. No destructor is registered, so values left by exiting threads are not
 * released.
 */
#include "platform/thread_slot.h"

namespace kq::platform {

bool CreateThreadSlot(ThreadSlot *slot) {
  if (slot == nullptr) return false;
  slot->created = pthread_key_create(&slot->key, nullptr) == 0;
  return slot->created;
}

void *GetThreadSlot(const ThreadSlot *slot) {
  if (slot == nullptr || !slot->created) return nullptr;
  return pthread_getspecific(slot->key);
}

bool SetThreadSlot(const ThreadSlot *slot, void *value) {
  if (slot == nullptr || !slot->created) return false;
  return pthread_setspecific(slot->key, value) == 0;
}

void DeleteThreadSlot(ThreadSlot *slot) {
  if (slot == nullptr || !slot->created) return;
  pthread_key_delete(slot->key);
  slot->created = false;
}

}  // namespace kq::platform
