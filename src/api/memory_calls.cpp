// The library's heap (kq/heap.h) is the C run-time heap: decoders, release
// functions and callers all meet on it. Beside it, the two releases of
// kq/release.h that follow no member-by-member rule; the generated releases
// and copies are exported by the code generated from the schema.
#include <cstdlib>

#include "kq/heap.h"
#include "kq/release.h"
#include "memory/irregular_memory.h"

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

KQ_API void FreeKQFilterActionNotifyAdvanced(KQFilterActionNotifyAdvanced **advanced,
                                             KQBoolean freeStruct) {
  kq::memory::ReleaseNotifyAdvanced(advanced, freeStruct);
}

KQ_API void FreeListKQCharMenuStruct(KQCharMenuStruct *menu, KQBoolean freeStruct) {
  kq::memory::ReleaseListMenuItems(menu, freeStruct);
}

}  // extern "C"
