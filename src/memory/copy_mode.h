// How a deep copy runs. Every copy takes the destination first and the
// source second, writes the destination without releasing what it held
// before, and returns 0 or a message number. A copy that fails has released
// everything it allocated: the destination then owns nothing and reads as
// zero, and the source is never changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/message_numbers.h"

namespace kq::memory {

struct CopyMode {
  // The exported copies give name lists room in steps of 10 items, id lists
  // in steps of 100 and structure-item lists in steps of 10, zero-filled
  // beyond the count; otherwise every array has exactly its count.
  bool roundedLists;
  // The version converters' copies: running out of memory in a field
  // assignment list, a macro parameter list or a macro text is 154, and an
  // unknown automation data kind 310.
  bool adapter;
};

inline constexpr CopyMode kExportedCopy{true, false};
inline constexpr CopyMode kExactCopy{false, false};
inline constexpr CopyMode kAdapterCopy{false, true};

// The status of running out of memory: 300, or the converters' own number
// where they have one.
inline int NoMemory(const CopyMode &mode, int adapterStatus = KQ_ERROR_NO_MEMORY) {
  return mode.adapter ? adapterStatus : KQ_ERROR_NO_MEMORY;
}

// Room for count items: (count / step) * step + step when lists are rounded.
inline std::size_t RoundedCapacity(uint32_t count, const CopyMode &mode, uint32_t step) {
  if (!mode.roundedLists) return count;
  return static_cast<std::size_t>(count / step) * step + step;
}

}  // namespace kq::memory
