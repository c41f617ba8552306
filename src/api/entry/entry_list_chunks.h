// The chunks of a list of entries with field values. Servers of protocols
// 10 on send compressed entry-list text, gathered as bytes; servers of 7 to
// 9 send structured chunks, which the version steps leave in their layout
// and which are joined entry by entry.
//
// A server may cut an entry between two chunks: the first part, at the end of
// one chunk, has its leading values and field id 0 in the rest; the second
// part, at the start of the next chunk, has the same entry id, field id 0 in
// the leading positions and the rest filled. The value at the cut may come
// in both parts, each with a piece of its text.
#ifndef KQ_API_ENTRY_ENTRY_LIST_CHUNKS_H
#define KQ_API_ENTRY_ENTRY_LIST_CHUNKS_H

#include <cstdint>

#include "api/chunked_reply.h"
#include "kq/wire_types.h"
#include "wire/wire_records.h"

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

// What the chunks of one list call brought, in the form each reply came in:
// `structured` when the version steps kept the reply in the layout of
// protocols 7 to 9 (the reply record then holds that layout). Owns what it
// gathered until it is handed over; releases the rest when destroyed.
class EntryListChunks {
 public:
  EntryListChunks() = default;
  ~EntryListChunks();
  EntryListChunks(const EntryListChunks &) = delete;
  EntryListChunks &operator=(const EntryListChunks &) = delete;

  // The chunk members of a reply.
  static api::ChunkMarks MarksOf(BufferResult &reply, bool structured);
  // Takes the content of a reply (cleared there). 154 added to `status`
  // when memory runs out.
  api::ChunkTaken Take(BufferResult &reply, bool structured, KQStatusList *status);

  // Whether the entries came in structured chunks.
  bool structured() const { return structured_; }
  // The number of matches the first structured chunk announced (0 else).
  uint32_t matches() const { return matches_; }
  // The compressed text gathered from the chunks of protocols 10 on.
  const api::GatheredBytes &text() const { return text_; }
  // Hands over the entries joined from structured chunks; the caller
  // releases them.
  KQEntryListFieldValueList TakeEntries();

 private:
  api::GatheredBytes text_;
  KQEntryListFieldValueList joined_{0, nullptr};
  KQEntryIdList lastId_{0, nullptr};
  uint32_t matches_ = 0;
  bool structured_ = false;
};

}  // namespace kq::entry

#endif
