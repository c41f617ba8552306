/* The library's heap. Every structure the library hands to a caller lives on
 * this heap, so a caller that allocates with it can hand memory to the
 * library's release functions, and the other way round. */
#ifndef KQ_HEAP_H
#define KQ_HEAP_H

#include <stddef.h>
#include "kq/export.h"

KQ_BEGIN_DECLS

KQ_API void *KQMalloc(size_t size);
KQ_API void *KQRealloc(void *pointer, size_t size);
KQ_API void KQFree(void *pointer);
KQ_API void *KQCalloc(size_t count, size_t size);

KQ_END_DECLS

#endif
