// The library's heap is the C run-time heap: decoders, release functions and
// callers all meet on it.
#include "kq/heap.h"

#include <cstdlib>

extern "C" {

KQ_API void *KQMalloc(size_t size) {
  return std::malloc(size);
}
KQ_API void *KQRealloc(void *pointer, size_t size) {
  return std::realloc(pointer, size);
}
KQ_API void KQFree(void *pointer) {
  std::free(pointer);
}
KQ_API void *KQCalloc(size_t count, size_t size) {
  return std::calloc(count, size);
}
}
