/*
 * Gathers the chunks of one entry-list reply into a single result. Structured chunks are merged
 * entry by entry into a growing list. Other chunks are appended as raw text bytes.
 * MergeEntryListChunk keeps a copy of the id of each chunk's last entry, so the next chunk's first
 * entry is joined into the last gathered entry when the ids match, and appended otherwise. Entries
 * move by bitwise copy and their source slots are zeroed, so releasing the emptied chunk frees
 * only what stayed behind. EntryListChunks holds the joined list and last id until TakeEntries or
 * its destructor.
 */
#include "api/entry/entry_list_chunks.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "api/entry/entry_list_text.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"

namespace kq::entry {

namespace {

constexpr int kNoMemory = KQ_ERROR_OUT_OF_MEMORY;

// The entries a gathered array of `count` has room for.
std::size_t Room(std::size_t count) {
  // A power-of-two capacity, for example 5 gives 8 and 9 gives 16, while 0 gives 0 for an empty
  // array; growth happens only when a new count exceeds Room of the old one.
  return count == 0 ? 0 : std::bit_ceil(count);
}

bool IsText(const KQValueStruct &value) {
  switch (value.dataType) {
    case KQ_DATA_TYPE_CHAR:
    case KQ_DATA_TYPE_DIARY:
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_VIEW:
    case KQ_DATA_TYPE_DISPLAY:
      // A null text counts as not text, so JoinTexts is never handed a null pointer to measure.
      return value.u.charVal != nullptr;
    default:
      return false;
  }
}

void ReleaseEntryIds(KQEntryIdList *ids) {
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdList), ids);
}

void ReleaseValue(KQFieldValueStruct *item) {
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryFieldValueStruct), item);
  // Zeroed so the item holds no freed pointers before a moved value overwrites it.
  std::memset(item, 0, sizeof *item);
}

bool CopyEntryIds(const KQEntryIdList &source, KQEntryIdList *copy) {
  copy->numItems = 0;
  copy->items = nullptr;
  // An empty or null source yields an empty copy and still succeeds.
  if (source.numItems == 0 || source.items == nullptr) return true;
  auto *items =
      static_cast<KQEntryIdType *>(rpc::Allocate(source.numItems * sizeof(KQEntryIdType)));
  if (items == nullptr) return false;
  std::memcpy(items, source.items, source.numItems * sizeof(KQEntryIdType));
  copy->numItems = source.numItems;
  copy->items = items;
  return true;
}

uint32_t ValueCount(const KQEntryListFieldValueStruct &entry) {
  return entry.entryValues != nullptr && entry.entryValues->items != nullptr
             ? entry.entryValues->numItems
             : 0;
}

// The position of the first value with a field id in the chunk's first
// entry, or `limit` when there is none.
uint32_t FirstFilled(const KQEntryListFieldValueStruct &entry, uint32_t limit) {
  const uint32_t count = std::min(limit, ValueCount(entry));
  for (uint32_t i = 0; i < count; ++i) {
    // Field id 0 marks a position this part does not fill; for ids {0,0,7,9} and limit 4 the
    // result is 2.
    if (entry.entryValues->items[i].fieldId != 0) return i;
  }
  return limit;
}

// The position of the last value of the leading run of values with a field
// id in the last gathered entry (0 when the first value has none).
uint32_t LastOfLeadingRun(const KQEntryListFieldValueStruct &entry) {
  const uint32_t count = ValueCount(entry);
  uint32_t last = 0;
  // For ids {3,5,0,0} the run ends at 1; for {0,...} it stays 0.
  for (uint32_t i = 0; i < count && entry.entryValues->items[i].fieldId != 0; ++i) last = i;
  return last;
}

// Appends the text of `piece` to that of `value`; both texts are given.
bool JoinTexts(KQValueStruct &value, KQValueStruct &piece) {
  const std::size_t first = std::strlen(value.u.charVal);
  const std::size_t second = std::strlen(piece.u.charVal);
  char *joined = static_cast<char *>(rpc::Allocate(first + second + 1));
  if (joined == nullptr) return false;
  std::memcpy(joined, value.u.charVal, first);
  // Copies the terminator of the second text as well.
  std::memcpy(joined + first, piece.u.charVal, second + 1);
  rpc::Release(value.u.charVal);
  value.u.charVal = joined;
  return true;
}

// Fills the rest of the last gathered entry from the second part of a cut
// entry.
bool JoinCutEntry(KQEntryListFieldValueStruct &gatheredLast, KQEntryListFieldValueStruct &part,
                  uint32_t valuesPerEntry) {
  uint32_t start = FirstFilled(part, valuesPerEntry);
  const uint32_t cut = LastOfLeadingRun(gatheredLast);
  const uint32_t limit = std::min({valuesPerEntry, ValueCount(gatheredLast), ValueCount(part)});
  // The part may restart at the position where the gathered entry stopped, with that value split
  // across both parts. For example, gathered {3,5,0,0} and part {0,5,7,9} give start 1 and cut 1:
  // the two texts at position 1 are joined, then positions 2 and 3 are moved. If either value
  // there is not text, the loop replaces it instead.
  if (start == cut && start < limit) {
    KQValueStruct &value = gatheredLast.entryValues->items[cut].value;
    KQFieldValueStruct &piece = part.entryValues->items[start];
    if (IsText(value) && IsText(piece.value)) {
      if (!JoinTexts(value, piece.value)) return false;
      ++start;
    }
  }
  for (uint32_t j = start; j < limit; ++j) {
    KQFieldValueStruct &target = gatheredLast.entryValues->items[j];
    // Frees the gathered value before taking ownership of the part's value.
    ReleaseValue(&target);
    target = part.entryValues->items[j];
    // Zeroed so releasing the chunk later does not free the moved value.
    std::memset(&part.entryValues->items[j], 0, sizeof target);
  }
  return true;
}

}  // namespace

int MergeEntryListChunk(KQEntryListFieldValueList *chunk, int32_t valuesPerEntry,
                        KQEntryIdList *keptLastId, KQEntryListFieldValueList *gathered) {
  const auto releaseChunk = [chunk] {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), chunk);
  };
  if (chunk->numItems == 0 || chunk->items == nullptr) {
    releaseChunk();
    return 0;
  }
  // A zero or negative announced count gives 0, so no values are joined or moved.
  const uint32_t perEntry = valuesPerEntry > 0 ? static_cast<uint32_t>(valuesPerEntry) : 0;
  KQEntryIdList lastId;
  // Copied before the entries move, because the chunk and its ids are released at the end.
  if (!CopyEntryIds(chunk->items[chunk->numItems - 1].entryId, &lastId)) return kNoMemory;

  // A first chunk never continues, whatever keptLastId holds.
  const bool continues =
      gathered->numItems != 0 && EqualEntryIdLists(&chunk->items[0].entryId, keptLastId);
  // The continuing first entry is folded into an existing entry and takes no new slot.
  const uint32_t added = chunk->numItems - (continues ? 1 : 0);
  if (added != 0) {
    // Room for a power of two of entries, which the count alone tells, so
    // that gathering many chunks copies each entry a few times only; grown
    // through the decoders' allocator, which made the entries too.
    const std::size_t count = std::size_t{gathered->numItems} + added;
    if (count > Room(gathered->numItems)) {
      auto *grown = static_cast<KQEntryListFieldValueStruct *>(
          rpc::Allocate(Room(count) * sizeof(KQEntryListFieldValueStruct)));
      if (grown == nullptr) {
        ReleaseEntryIds(&lastId);
        return kNoMemory;
      }
      // Entries move bitwise; the old array is then released without touching what its entries
      // own.
      if (gathered->numItems != 0)
        std::memcpy(grown, gathered->items,
                    gathered->numItems * sizeof(KQEntryListFieldValueStruct));
      rpc::Release(gathered->items);
      gathered->items = grown;
    }
  }
  uint32_t first = 0;
  if (continues) {
    if (!JoinCutEntry(gathered->items[gathered->numItems - 1], chunk->items[0], perEntry)) {
      ReleaseEntryIds(&lastId);
      return kNoMemory;
    }
    first = 1;
  }
  for (uint32_t k = first; k < chunk->numItems; ++k) {
    gathered->items[gathered->numItems++] = chunk->items[k];
    // Zeroed so releaseChunk frees none of the entries now owned by gathered.
    std::memset(&chunk->items[k], 0, sizeof chunk->items[k]);
  }
  releaseChunk();
  // The previous id copy is released only once the merge has succeeded, then replaced.
  ReleaseEntryIds(keptLastId);
  *keptLastId = lastId;
  return 0;
}

EntryListChunks::~EntryListChunks() {
  ReleaseEntryIds(&lastId_);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &joined_);
}

api::ChunkMarks EntryListChunks::MarksOf(BufferResult &reply, bool structured) {
  if (!structured) return api::MarksOf(reply);
  // Structured replies occupy the reply record in the protocol-7 layout and are read through that
  // type.
  return api::MarksOf(*reinterpret_cast<GetListEntryWithFieldsResultV7 *>(&reply));
}

api::ChunkTaken EntryListChunks::Take(BufferResult &reply, bool structured, KQStatusList *status) {
  if (structured) {
    auto &chunk = *reinterpret_cast<GetListEntryWithFieldsResultV7 *>(&reply);
    // The first chunk's number is the one.
    if (!structured_) matches_ = chunk.matches;
    structured_ = true;
    // Taken before the merge, which leaves the chunk empty.
    const bool progress = chunk.entries.numItems != 0;
    if (MergeEntryListChunk(&chunk.entries, chunk.valuesPerEntry, &lastId_, &joined_) != 0)
      return {KQAddStatus(status, KQ_MESSAGE_ERROR, kNoMemory, nullptr)};
    return {0, progress, false};
  }
  const bool progress = reply.dataLength != 0;
  if (!text_.Take(reply.data, reply.dataLength))
    return {KQAddStatus(status, KQ_MESSAGE_ERROR, kNoMemory, nullptr)};
  return {0, progress, false};
}

KQEntryListFieldValueList EntryListChunks::TakeEntries() {
  const KQEntryListFieldValueList entries = joined_;
  // Cleared so the destructor does not release entries the caller now owns.
  joined_ = KQEntryListFieldValueList{0, nullptr};
  return entries;
}

}  // namespace kq::entry
