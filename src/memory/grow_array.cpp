#include "memory/grow_array.h"

#include <cstdlib>

namespace kq {

bool GrowArray(void **array, std::size_t elementSize, unsigned count) {
  if (array == nullptr) return false;
  // A size of 0 bytes releases the array, whatever the count.
  if (count == 0 || elementSize == 0) {
    std::free(*array);
    *array = nullptr;
    return true;
  }
  if (count >= kGrowArrayCountLimit) return false;
  void *resized = std::realloc(*array, elementSize * count);
  if (resized == nullptr) return false;
  *array = resized;
  return true;
}

}  // namespace kq
