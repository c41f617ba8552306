// Joining the structured chunks in which servers of protocols 7 to 9 answer
// a list of entries with field values.
//
// A server may cut an entry between two chunks: the first part, at the end of
// one chunk, has its leading values and field id 0 in the rest; the second
// part, at the start of the next chunk, has the same entry id, field id 0 in
// the leading positions and the rest filled. The value at the cut may come
// in both parts, each with a piece of its text.
#ifndef KQ_API_ENTRY_ENTRY_LIST_CHUNKS_H
#define KQ_API_ENTRY_ENTRY_LIST_CHUNKS_H

#include <cstdint>

#include "kq/wire_types.h"

namespace kq::entry {

// Moves the entries of `chunk` (left empty) to the end of `gathered`, joining
// its first entry to the last gathered one when it carries `keptLastId`, the
// id of the previous chunk's last entry; `valuesPerEntry` is the number of
// values of each entry the server announced. `keptLastId` then holds a copy
// of the id of this chunk's last entry (release it with the entry-id list's
// release when the list is complete). Positions the server names that a
// list does not hold are passed over. Returns 0 or 154; on 154 both lists
// stay consistent for release.
int MergeEntryListChunk(KQEntryListFieldValueList *chunk, int32_t valuesPerEntry,
                        KQEntryIdList *keptLastId, KQEntryListFieldValueList *gathered);

}  // namespace kq::entry

#endif
