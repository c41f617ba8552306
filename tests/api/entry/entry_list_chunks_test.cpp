// Joining the structured chunks of protocols 7 to 9: entries cut between two
// chunks come back as one, a value cut with them as one text.
#include "api/entry/entry_list_chunks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"

namespace kq::entry {
namespace {

// A value for a test entry: field id 0 marks a position the part lacks.
struct Cell {
  // 0 marks a position the part lacks, which the merge fills from the other part.
  uint32_t fieldId;
  // Null leaves the value zeroed, with no data type and no text.
  const char *text;
};

// Builds one entry with a single-part id and one value per cell, all on the heap, since the joined
// list is released with xdr::FreeDecoded.
KQEntryListFieldValueStruct MakeEntry(const char *id, const std::vector<Cell> &cells) {
  KQEntryListFieldValueStruct entry{};
  entry.entryId.numItems = 1;
  entry.entryId.items = static_cast<KQEntryIdType *>(std::calloc(1, sizeof(KQEntryIdType)));
  std::strcpy(entry.entryId.items[0], id);
  entry.entryValues = static_cast<KQFieldValueList *>(std::calloc(1, sizeof(KQFieldValueList)));
  entry.entryValues->numItems = static_cast<uint32_t>(cells.size());
  entry.entryValues->items =
      static_cast<KQFieldValueStruct *>(std::calloc(cells.size(), sizeof(KQFieldValueStruct)));
  for (size_t i = 0; i < cells.size(); ++i) {
    entry.entryValues->items[i].fieldId = cells[i].fieldId;
    if (cells[i].text != nullptr) {
      entry.entryValues->items[i].value.dataType = KQ_DATA_TYPE_CHAR;
      entry.entryValues->items[i].value.u.charVal = strdup(cells[i].text);
    }
  }
  return entry;
}

// The entries are copied shallowly into the chunk, so their heap parts now belong to the chunk. An
// empty vector gives a chunk of no items, and the memcpy is skipped.
KQEntryListFieldValueList MakeChunk(std::vector<KQEntryListFieldValueStruct> entries) {
  KQEntryListFieldValueList chunk{static_cast<uint32_t>(entries.size()), nullptr};
  chunk.items = static_cast<KQEntryListFieldValueStruct *>(
      std::calloc(entries.size(), sizeof(KQEntryListFieldValueStruct)));
  if (!entries.empty())
    std::memcpy(chunk.items, entries.data(), entries.size() * sizeof entries[0]);
  return chunk;
}

// `gathered` is the joined list so far. `kept` holds the id of the last entry gathered; in the
// first test it is "3" after the second chunk.
struct Joined {
  KQEntryListFieldValueList gathered{0, nullptr};
  KQEntryIdList kept{0, nullptr};
  ~Joined() {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &gathered);
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdList), &kept);
  }
  void Add(KQEntryListFieldValueList chunk, int32_t perEntry) {
    // The merge takes over the chunk's contents and leaves the chunk empty, so the test frees
    // nothing of it.
    ASSERT_EQ(MergeEntryListChunk(&chunk, perEntry, &kept, &gathered), 0);
    EXPECT_EQ(chunk.numItems, 0u);
    EXPECT_EQ(chunk.items, nullptr);
  }
  std::string Text(uint32_t entry, uint32_t value) const {
    const KQValueStruct &v = gathered.items[entry].entryValues->items[value].value;
    // "(none)" marks a position that holds no text.
    return v.u.charVal != nullptr ? v.u.charVal : "(none)";
  }
};

TEST(EntryListChunks, EntryCutWithItsValueIsJoinedIntoOne) {
  Joined joined;
  joined.Add(MakeChunk({MakeEntry("1", {{8, "a"}, {9, "b"}, {10, "c"}}),
                        MakeEntry("2", {{8, "d"}, {9, "hel"}, {0, nullptr}})}),
             3);
  // Entry 2 goes on: its position 1 "lo" joins "hel" to make "hello", and its position 2 fills the
  // first part's gap, with field id 10.
  joined.Add(MakeChunk({MakeEntry("2", {{0, nullptr}, {9, "lo"}, {10, "f"}}),
                        MakeEntry("3", {{8, "g"}, {9, "h"}, {10, "i"}})}),
             3);
  ASSERT_EQ(joined.gathered.numItems, 3u);
  EXPECT_EQ(joined.Text(1, 0), "d");
  EXPECT_EQ(joined.Text(1, 1), "hello");
  EXPECT_EQ(joined.Text(1, 2), "f");
  EXPECT_EQ(joined.gathered.items[1].entryValues->items[2].fieldId, 10u);
  EXPECT_EQ(joined.Text(2, 2), "i");
  EXPECT_STREQ(joined.kept.items[0], "3");
}

TEST(EntryListChunks, EntryCutBetweenValuesKeepsBothParts) {
  Joined joined;
  // The cut falls after position 0, so the second part supplies positions 1 and 2.
  joined.Add(MakeChunk({MakeEntry("7", {{8, "x"}, {0, nullptr}, {0, nullptr}})}), 3);
  joined.Add(MakeChunk({MakeEntry("7", {{0, nullptr}, {9, "y"}, {10, "z"}})}), 3);
  ASSERT_EQ(joined.gathered.numItems, 1u);
  EXPECT_EQ(joined.Text(0, 0), "x");
  EXPECT_EQ(joined.Text(0, 1), "y");
  EXPECT_EQ(joined.Text(0, 2), "z");
}

TEST(EntryListChunks, ChunksOfOtherEntriesAreAppended) {
  Joined joined;
  joined.Add(MakeChunk({MakeEntry("1", {{8, "a"}})}), 1);
  // An empty chunk between two others changes nothing: 1 + 0 + 2 entries gathered.
  joined.Add(MakeChunk({}), 1);
  joined.Add(MakeChunk({MakeEntry("2", {{8, "b"}}), MakeEntry("3", {{8, "c"}})}), 1);
  ASSERT_EQ(joined.gathered.numItems, 3u);
  EXPECT_EQ(joined.Text(2, 0), "c");
}

// A server that names more values per entry than an entry holds, or a
// second part with other values than text, changes nothing it does not hold.
TEST(EntryListChunks, PositionsBeyondTheEntriesArePassedOver) {
  Joined joined;
  // 1000 positions are named for an entry of one value.
  joined.Add(MakeChunk({MakeEntry("5", {{8, "ab"}})}), 1000);
  KQEntryListFieldValueStruct second = MakeEntry("5", {{0, nullptr}, {9, "c"}});
  // The second part's position 1 has no counterpart in the gathered entry of one value.
  joined.Add(MakeChunk({second}), 1000);
  // A negative count and a null text still leave "ab" unchanged.
  joined.Add(MakeChunk({MakeEntry("5", {{8, nullptr}})}), -4);
  ASSERT_EQ(joined.gathered.numItems, 1u);
  EXPECT_EQ(joined.Text(0, 0), "ab");
}

}  // namespace
}  // namespace kq::entry
