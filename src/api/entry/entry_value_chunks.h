// The values of several entries arriving in chunks (KQGetMultipleEntries):
// every chunk's lists are gathered into one flat list of values in order;
// at the end the flat list is split into one list per entry.
//
// A server cuts a long text at a chunk's end and sends the rest as the
// first value of the next chunk, under the same field id. Such a boundary
// (the same field id, not 0 and not 15, both values texts or nulls) is a
// candidate for a cut value. For a request of several fields only a cut
// value makes one, but for a request of one field two neighbouring entries
// make one too, so the boundaries are not joined as they arrive: after the
// last chunk, the values gathered beyond entries x values-per-entry tell how
// many values were cut. Every candidate is joined when they are as many,
// none when none was cut; any other count is a reply that does not hold
// what its counts announce (402), and nothing is handed over.
//
// Ownership: the gatherer owns what it took from the replies until Split
// hands it over; whatever is left is released with it. Memory is the C
// heap's, as the replies' and the caller's lists are.
#ifndef KQ_API_ENTRY_ENTRY_VALUE_CHUNKS_H
#define KQ_API_ENTRY_ENTRY_VALUE_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kq/core_types.h"
#include "kq/wire_types.h"

namespace kq::entry {

class GatheredEntryValues {
 public:
  GatheredEntryValues() = default;
  ~GatheredEntryValues();
  GatheredEntryValues(const GatheredEntryValues &) = delete;
  GatheredEntryValues &operator=(const GatheredEntryValues &) = delete;

  // Takes over the values of one chunk (the reply's lists are left empty).
  // Returns 0, or 154 when memory runs out (what was taken is released
  // with the gatherer).
  int TakeChunk(KQFieldValueListList &chunk);

  // Splits the values into `entries` lists of `valuesPerEntry` values each,
  // joining the values cut at chunk ends; a value whose field id is 0 takes
  // the field id at its place in `fieldIds` (when the list is that long).
  // Returns 0; 402 when the values do not make that many entries; 154 when
  // memory runs out. On failure `out` is left empty and the values stay
  // the gatherer's.
  int Split(uint32_t entries, int32_t valuesPerEntry, const KQInternalIdList *fieldIds,
            KQFieldValueListList *out);

  std::size_t size() const { return values_.size(); }

 private:
  int JoinCuts();

  std::vector<KQFieldValueStruct> values_;
  // Places in values_ of the first values of chunks that may continue the
  // value before them.
  std::vector<std::size_t> candidates_;
};

}  // namespace kq::entry

#endif
