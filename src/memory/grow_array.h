// Resizing of the arrays of public lists, on the library's heap.
#ifndef KQ_MEMORY_GROW_ARRAY_H
#define KQ_MEMORY_GROW_ARRAY_H

#include <cstddef>

namespace kq {

// Counts at or above this are refused, so count * size cannot overflow for the
// element sizes of public structures.
inline constexpr unsigned kGrowArrayCountLimit = 0x10000000u;

// Resizes *array to count elements of elementSize bytes (the new tail is not
// cleared). A size of 0 (count or element size 0) releases the array and
// leaves NULL. Returns false, with *array unchanged, when the count is refused
// or memory runs out.
bool GrowArray(void **array, std::size_t elementSize, unsigned count);

}  // namespace kq

#endif
