// Several entries by id, entry blocks and statistics against the loopback
// entry store: values cut at chunk ends joined again (and values of
// neighbouring entries never joined), blocks built by the server and by
// Python's xdrlib and zlib unpacked one at a time, hostile blocks refused,
// and statistics grouped by a field.
#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>

#include "api/entry/entry_fixture.h"
#include "api/entry/entry_value_chunks.h"
#include "platform/message_numbers.h"
#include "support/python_runner.h"
#include "wire/wire_session_view.h"

namespace kq::test {
namespace {

constexpr uint32_t kMultipleEntriesProcedure = 67;
constexpr uint32_t kStatisticsProcedure = 6;
constexpr uint32_t kStatusHistory = 15;

using OwnedValueLists = Owned<KQFieldValueListList, xdr_KQFieldValueListList>;
using OwnedFlags = Owned<KQBooleanList, xdr_KQBooleanList>;
using OwnedBlocks = Owned<KQEntryBlockList, xdr_KQEntryBlockList>;
using OwnedStatistics = Owned<KQStatisticsResultList, xdr_KQStatisticsResultList>;

// Entry id lists for a call, each of one part.
struct EntryIds {
  std::vector<std::unique_ptr<EntryId>> ids;
  std::vector<KQEntryIdList> lists;
  KQEntryIdListList list{};
  explicit EntryIds(const std::vector<std::string> &names) {
    for (const std::string &name : names) {
      ids.push_back(std::make_unique<EntryId>(name));
      lists.push_back(ids.back()->list);
    }
    list = KQEntryIdListList{static_cast<uint32_t>(lists.size()), lists.data()};
  }
};

std::string TextOf(const KQValueStruct &value) {
  return value.dataType == KQ_DATA_TYPE_CHAR && value.u.charVal != nullptr ? value.u.charVal : "";
}

class EntryReadTest : public EntryTest {
 protected:
  int GetMultiple(const std::vector<std::string> &ids, std::vector<uint32_t> fields,
                  KQBooleanList *exists, KQFieldValueListList *values, OwnedStatus &status) {
    EntryIds named(ids);
    KQInternalIdList fieldList{static_cast<uint32_t>(fields.size()), fields.data()};
    return KQGetMultipleEntries(&control_, kForm, &named.list, &fieldList, exists, values, &status);
  }
};

TEST_F(EntryReadTest, ValuesCutAtChunkEndsComeBackWhole) {
  const std::vector<std::string> ids = AddEntries(3, 300);
  // Chunks far smaller than a note: every note is cut, most more than once.
  store_->SetOptions(EntryStoreOptions{.chunkSize = 120});
  OwnedFlags exists;
  OwnedValueLists values;
  OwnedStatus status;
  ASSERT_EQ(GetMultiple({ids[0], "000000000000999", ids[2], ids[1]}, {kNoteField, kCountField},
                        &exists, &values, status),
            0)
      << Describe(status);
  EXPECT_GT(store_->ChunksSent(), 8u);
  ASSERT_EQ(exists.numItems, 4u);
  EXPECT_EQ(std::vector<int>(exists.items, exists.items + 4), (std::vector<int>{1, 0, 1, 1}));
  ASSERT_EQ(values.numItems, 4u);
  const int order[] = {0, -1, 2, 1};
  for (uint32_t e = 0; e < 4; ++e) {
    const KQFieldValueList &list = values.items[e];
    ASSERT_EQ(list.numItems, 2u) << e;
    // The missing entry's values come as field 0 and take the ids asked for.
    EXPECT_EQ(list.items[0].fieldId, kNoteField) << e;
    EXPECT_EQ(list.items[1].fieldId, kCountField) << e;
    if (order[e] < 0) {
      EXPECT_EQ(list.items[0].value.dataType, uint32_t{KQ_DATA_TYPE_NULL});
      continue;
    }
    EXPECT_EQ(TextOf(list.items[0].value), NoteText(order[e], 300)) << e;
    EXPECT_EQ(list.items[1].value.u.intVal, order[e]);
  }
}

// With one field asked for, neighbouring entries share the field id: a
// chunk that ends between two of them must not join their values.
TEST_F(EntryReadTest, NeighbouringEntriesOfOneFieldStaySeparate) {
  const std::vector<std::string> ids = AddEntries(4, 10);
  struct Case {
    const char *what;
    uint32_t chunkSize;
  };
  // 26 bytes a value in the store's measure: chunks that end exactly
  // between entries, and chunks that cut a note.
  for (const Case &c : {Case{"chunks between entries", 52}, Case{"chunks cutting notes", 45},
                        Case{"one chunk", 0}}) {
    store_->SetOptions(EntryStoreOptions{.chunkSize = c.chunkSize});
    OwnedFlags exists;
    OwnedValueLists values;
    OwnedStatus status;
    ASSERT_EQ(GetMultiple(ids, {kNoteField}, &exists, &values, status), 0)
        << c.what << Describe(status);
    ASSERT_EQ(values.numItems, 4u) << c.what;
    for (uint32_t e = 0; e < 4; ++e) {
      ASSERT_EQ(values.items[e].numItems, 1u) << c.what;
      EXPECT_EQ(TextOf(values.items[e].items[0].value), NoteText(static_cast<int>(e), 10))
          << c.what << " entry " << e;
    }
  }
}

TEST_F(EntryReadTest, MultipleEntriesWithoutValuesOrIds) {
  const std::vector<std::string> ids = AddEntries(2, 300);
  store_->SetOptions(EntryStoreOptions{.chunkSize = 100});
  // No value output: one request, the flags alone.
  OwnedFlags exists;
  OwnedStatus status;
  ASSERT_EQ(GetMultiple(ids, {kNoteField}, &exists, nullptr, status), 0) << Describe(status);
  EXPECT_EQ(exists.numItems, 2u);
  EXPECT_EQ(CallsOf(kMultipleEntriesProcedure).size(), 1u);

  // No ids: nothing to ask.
  OwnedFlags none;
  OwnedStatus noneStatus;
  EXPECT_EQ(KQGetMultipleEntries(&control_, kForm, nullptr, nullptr, &none, nullptr, &noneStatus),
            0);
  EXPECT_EQ(CallsOf(kMultipleEntriesProcedure).size(), 1u);

  // No flags output: 292.
  EntryIds named(ids);
  OwnedStatus missing;
  EXPECT_EQ(
      KQGetMultipleEntries(&control_, kForm, &named.list, nullptr, nullptr, nullptr, &missing), 2);
  ASSERT_EQ(missing.numItems, 1u);
  EXPECT_EQ(missing.items[0].messageNum, KQ_ERROR_EXISTS_LIST_MISSING);
}

// A server whose values do not make the entries its counts announce.
TEST_F(EntryReadTest, ValuesThatDoNotMakeTheEntriesAreRefused) {
  const std::vector<std::string> ids = AddEntries(2);
  server_->Serve(kMultipleEntriesProcedure, [](const ReceivedCall &call,
                                               std::vector<uint8_t> &results) {
    GetMultipleEntriesArgs args{};
    DecodeRecord(call.arguments, reinterpret_cast<xdrproc_t>(xdr_GetMultipleEntriesArgs), &args);
    GetMultipleEntriesResult result{};
    result.control.sessionId = args.control.sessionId;
    result.control.lastChunk = 1;
    KQBoolean flags[2] = {1, 1};
    KQFieldValueStruct value{kNoteField, {}};
    value.value.dataType = KQ_DATA_TYPE_CHAR;
    value.value.u.charVal = const_cast<char *>("only one");
    KQFieldValueList list{1, &value};
    result.existList = KQBooleanList{2, flags};
    result.values = KQEntryFieldValueListList{1, &list};
    result.chunkValueCount = 1;
    result.valuesPerEntry = 1000000;
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_GetMultipleEntriesArgs), &args);
    return EncodeRecord(reinterpret_cast<xdrproc_t>(xdr_GetMultipleEntriesResult), &result, results)
               ? SUCCESS
               : SYSTEM_ERR;
  });
  OwnedFlags exists;
  OwnedValueLists values;
  OwnedStatus status;
  EXPECT_EQ(GetMultiple(ids, {kNoteField}, &exists, &values, status), 2);
  ASSERT_GE(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_MALFORMED_TEXT);
  EXPECT_EQ(values.numItems, 0u);
}

// The joining rules over chunks as the gatherer takes them: each row the
// chunks (field id and text; null for a null value), the entries and values
// per entry, and the values that come out.
TEST(GatheredEntryValues, JoinsOnlyWhatTheCountsShowWasCut) {
  struct Piece {
    uint32_t field;
    const char *text;
  };
  struct Case {
    const char *what;
    std::vector<std::vector<Piece>> chunks;
    uint32_t entries, perEntry;
    int result;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"a text cut twice",
       {{{8, "ab"}}, {{8, "cd"}}, {{8, "ef"}, {9, "x"}}},
       1,
       2,
       0,
       {"abcdef", "x"}},
      {"status histories are never joined",
       {{{kStatusHistory, "a"}}, {{kStatusHistory, "b"}}},
       1,
       2,
       0,
       {"a", "b"}},
      {"field 0 is never joined", {{{0, "a"}}, {{0, "b"}}}, 2, 1, 0, {"a", "b"}},
      {"a null rest adds nothing", {{{8, "ab"}}, {{8, nullptr}, {9, "x"}}}, 1, 2, 0, {"ab", "x"}},
      {"counts that fit without joining", {{{8, "a"}}, {{8, "b"}}}, 2, 1, 0, {"a", "b"}},
      {"fewer values than announced", {{{8, "a"}}}, 2, 1, KQ_ERROR_MALFORMED_TEXT, {}},
      {"more values than cuts explain",
       {{{8, "a"}, {9, "b"}, {10, "c"}}},
       1,
       2,
       KQ_ERROR_MALFORMED_TEXT,
       {}},
  };
  for (const Case &c : cases) {
    entry::GatheredEntryValues gathered;
    for (const std::vector<Piece> &pieces : c.chunks) {
      // The chunk as a decoded reply holds it: on the C heap.
      auto *items =
          static_cast<KQFieldValueStruct *>(std::calloc(pieces.size(), sizeof(KQFieldValueStruct)));
      for (size_t i = 0; i < pieces.size(); ++i) {
        items[i].fieldId = pieces[i].field;
        if (pieces[i].text == nullptr) continue;
        items[i].value.dataType = KQ_DATA_TYPE_CHAR;
        items[i].value.u.charVal = strdup(pieces[i].text);
      }
      auto *lists = static_cast<KQFieldValueList *>(std::calloc(1, sizeof(KQFieldValueList)));
      lists[0] = KQFieldValueList{static_cast<uint32_t>(pieces.size()), items};
      KQFieldValueListList chunk{1, lists};
      ASSERT_EQ(gathered.TakeChunk(chunk), 0) << c.what;
    }
    OwnedValueLists out;
    EXPECT_EQ(gathered.Split(c.entries, static_cast<int32_t>(c.perEntry), nullptr, &out), c.result)
        << c.what;
    std::vector<std::string> texts;
    for (uint32_t e = 0; e < out.numItems; ++e)
      for (uint32_t j = 0; j < out.items[e].numItems; ++j)
        texts.push_back(TextOf(out.items[e].items[j].value));
    EXPECT_EQ(texts, c.values) << c.what;
  }
}

TEST_F(EntryReadTest, BlocksOfTheServerUnpackOneAtATime) {
  const std::vector<std::string> ids = AddEntries(5);
  KQEntryListFieldStruct fields[] = {{kShortDescription, 10, " "}, {kCountField, 5, " "}};
  KQEntryListFieldList fieldList{2, fields};
  OwnedBlocks blocks;
  unsigned entryCount = 0;
  OwnedStatus status;
  ASSERT_EQ(KQGetListEntryBlocks(&control_, kForm, nullptr, &fieldList, nullptr, 0, 0, 2, 0,
                                 &blocks, &entryCount, nullptr, &status),
            0)
      << Describe(status);
  EXPECT_EQ(entryCount, 5u);
  EXPECT_EQ(session_->lastCount, 5) << "without matches asked for, the entry count";
  ASSERT_EQ(blocks.numItems, 3u);
  std::vector<std::string> seen;
  for (unsigned b = 0; b < blocks.numItems; ++b) {
    OwnedFieldEntries entries;
    OwnedStatus blockStatus;
    ASSERT_EQ(KQGetEntryBlock(&blocks, b, &entries, &blockStatus), 0) << Describe(blockStatus);
    for (uint32_t i = 0; i < entries.numItems; ++i) {
      seen.push_back(entries.items[i].entryId.items[0]);
      const KQFieldValueList &values = *entries.items[i].entryValues;
      ASSERT_EQ(values.numItems, 2u);
      EXPECT_EQ(values.items[1].value.u.intVal, static_cast<int>(seen.size() - 1));
    }
  }
  EXPECT_EQ(seen, ids);
}

// Unpacking touches only the blocks: a worker thread with no session, and
// this thread once the session has ended, read what the session fetched.
TEST_F(EntryReadTest, BlocksUnpackOnAnyThread) {
  const std::vector<std::string> ids = AddEntries(3);
  KQEntryListFieldStruct fields[] = {{kShortDescription, 10, " "}};
  KQEntryListFieldList fieldList{1, fields};
  OwnedBlocks blocks;
  OwnedStatus status;
  ASSERT_EQ(KQGetListEntryBlocks(&control_, kForm, nullptr, &fieldList, nullptr, 0, 0, 2, 0,
                                 &blocks, nullptr, nullptr, &status),
            0)
      << Describe(status);
  auto unpack = [&] {
    std::vector<std::string> seen;
    for (unsigned b = 0; b < blocks.numItems; ++b) {
      OwnedFieldEntries entries;
      OwnedStatus blockStatus;
      EXPECT_EQ(KQGetEntryBlock(&blocks, b, &entries, &blockStatus), 0) << Describe(blockStatus);
      for (uint32_t i = 0; i < entries.numItems; ++i)
        seen.push_back(entries.items[i].entryId.items[0]);
    }
    return seen;
  };
  std::vector<std::string> onWorker;
  std::thread([&] { onWorker = unpack(); }).join();
  EXPECT_EQ(onWorker, ids);
  // The session ends, and with the played server goes the view of their own
  // it gives threads without a session.
  CloseSession(control_);
  ASSERT_EQ(control_.session, nullptr);
  store_.reset();
  server_.reset();
  ASSERT_EQ(wire::CurrentWireSession(), nullptr);
  EXPECT_EQ(unpack(), ids);
  std::thread([&] { onWorker = unpack(); }).join();
  EXPECT_EQ(onWorker, ids);
}

// A block a server could send, coded by Python's xdrlib and zlib, and the
// same block cut, grown and made hostile.
TEST_F(EntryReadTest, PythonBlocksAndHostileBlocks) {
  std::string hex;
  ASSERT_EQ(RunPython(KQ_PYTHON,
                      "import warnings, zlib\n"
                      "warnings.simplefilter('ignore')\n"
                      "import xdrlib\n"
                      "p = xdrlib.Packer()\n"
                      "p.pack_uint(2)\n"
                      "for n, (eid, text) in enumerate([(b'000000000000001', b'caf\\xc3\\xa9'),\n"
                      "                                (b'000000000000002', b'tea')]):\n"
                      "    p.pack_uint(1); p.pack_fopaque(16, eid.ljust(16, b'\\0'))\n"
                      "    p.pack_uint(1)\n"  // the values are given
                      "    p.pack_uint(2)\n"
                      "    p.pack_uint(8); p.pack_uint(4); p.pack_string(text)\n"
                      "    p.pack_uint(536870913); p.pack_uint(2); p.pack_int(40 + n)\n"
                      "print(zlib.compress(p.get_buffer()).hex())\n",
                      hex),
            0)
      << hex;
  while (!hex.empty() && hex.back() == '\n') hex.pop_back();
  std::string block;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    block.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));

  auto decode = [](std::string bytes, OwnedFieldEntries &entries, OwnedStatus &status) {
    KQEntryBlockStruct one{static_cast<uint32_t>(bytes.size()), bytes.data()};
    KQEntryBlockList list{1, &one};
    return KQGetEntryBlock(&list, 0, &entries, &status);
  };
  {
    OwnedFieldEntries entries;
    OwnedStatus status;
    ASSERT_EQ(decode(block, entries, status), 0) << Describe(status);
    ASSERT_EQ(entries.numItems, 2u);
    EXPECT_STREQ(entries.items[0].entryId.items[0], "000000000000001");
    EXPECT_STREQ(entries.items[0].entryValues->items[0].value.u.charVal, "caf\xc3\xa9");
    EXPECT_EQ(entries.items[1].entryValues->items[1].value.u.intVal, 41);
  }

  // The inflated bytes of the block, changed and compressed again.
  std::string plain(4096, '\0');
  uLongf plainLength = plain.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(plain.data()), &plainLength,
                       reinterpret_cast<const Bytef *>(block.data()), block.size()),
            Z_OK);
  plain.resize(plainLength);
  auto packed = [](const std::string &bytes) {
    std::string out(compressBound(bytes.size()), '\0');
    uLongf length = out.size();
    compress(reinterpret_cast<Bytef *>(out.data()), &length,
             reinterpret_cast<const Bytef *>(bytes.data()), bytes.size());
    out.resize(length);
    return out;
  };
  std::string manyEntries = plain;
  manyEntries[0] = '\x7f';  // 2 billion entries announced in a few bytes
  struct Case {
    const char *what;
    std::string bytes;
    int32_t error;
  };
  const Case cases[] = {
      {"compressed bytes cut", block.substr(0, block.size() / 2), KQ_ERROR_INFLATION_FAILED},
      {"not compressed", plain, KQ_ERROR_INFLATION_FAILED},
      {"an entry list cut", packed(plain.substr(0, plain.size() - 6)), KQ_ERROR_MALFORMED_TEXT},
      {"bytes after the list", packed(plain + std::string(8, '\0')), KQ_ERROR_MALFORMED_TEXT},
      {"more entries than bytes", packed(manyEntries), KQ_ERROR_MALFORMED_TEXT},
      {"empty", std::string(), KQ_ERROR_INFLATION_FAILED},
  };
  for (const Case &c : cases) {
    OwnedFieldEntries entries;
    OwnedStatus status;
    EXPECT_EQ(decode(c.bytes, entries, status), 2) << c.what;
    ASSERT_EQ(status.numItems, 1u) << c.what;
    EXPECT_EQ(status.items[0].messageNum, c.error) << c.what;
    EXPECT_EQ(entries.numItems, 0u) << c.what;
  }
}

TEST(EntryBlock, ArgumentFaults) {
  char byte = 0;
  KQEntryBlockStruct one{1, &byte};
  KQEntryBlockList list{1, &one};
  struct Case {
    const char *what;
    const KQEntryBlockList *blocks;
    unsigned number;
    bool output;
    int32_t error;
    const char *text;
  };
  const Case cases[] = {
      {"no block list", nullptr, 0, true, KQ_ERROR_ENTRY_BLOCK_LIST_MISSING, "entryBlockList"},
      {"block number at the count", &list, 1, true, KQ_ERROR_BAD_ENTRY_BLOCK_NUMBER,
       "entryBlockList"},
      {"no output", &list, 0, false, KQ_ERROR_OUTPUT_MISSING, nullptr},
  };
  for (const Case &c : cases) {
    OwnedFieldEntries entries;
    OwnedStatus status;
    EXPECT_EQ(KQGetEntryBlock(c.blocks, c.number, c.output ? &entries : nullptr, &status), 2)
        << c.what;
    ASSERT_EQ(status.numItems, 1u) << c.what;
    EXPECT_EQ(status.items[0].messageNum, c.error) << c.what;
    if (c.text != nullptr) {
      EXPECT_STREQ(status.items[0].appendedText, c.text) << c.what;
    }
  }
  OwnedFieldEntries entries;
  EXPECT_EQ(KQGetEntryBlock(&list, 0, &entries, nullptr), 4);
  // No session current on this thread: the block is read all the same, and
  // a byte is no compressed block.
  OwnedStatus status;
  EXPECT_EQ(KQGetEntryBlock(&list, 0, &entries, &status), 2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_INFLATION_FAILED);
}

TEST_F(EntryReadTest, StatisticsGroupedByAField) {
  AddEntries(6);  // counts 0 to 5, status i % 3
  KQFieldValueOrArithStruct target{};
  target.tag = 1;
  target.u.fieldId = kCountField;
  uint32_t status7 = kStatusField;
  KQInternalIdList groupBy{1, &status7};
  OwnedStatistics results;
  OwnedStatus status;
  ASSERT_EQ(
      KQGetEntryStatistics(&control_, kForm, nullptr, &target, 2, &groupBy, &results, &status), 0)
      << Describe(status);
  ASSERT_EQ(results.numItems, 3u);
  // Sums of the counts of status 0 (0, 3), 1 (1, 4) and 2 (2, 5).
  for (uint32_t g = 0; g < 3; ++g) {
    ASSERT_EQ(results.items[g].groupByValues.numItems, 1u);
    EXPECT_EQ(results.items[g].groupByValues.items[0].u.enumVal, g);
    EXPECT_EQ(results.items[g].result.u.intVal, static_cast<int>(2 * g + 3));
  }

  // Statistics outside 1 to 5 are refused before anything is sent.
  for (unsigned statistic : {0u, 6u}) {
    OwnedStatistics none;
    OwnedStatus refused;
    EXPECT_EQ(KQGetEntryStatistics(&control_, kForm, nullptr, nullptr, statistic, nullptr, &none,
                                   &refused),
              2);
    ASSERT_EQ(refused.numItems, 1u);
    EXPECT_EQ(refused.items[0].messageNum, KQ_ERROR_BAD_STATISTIC);
  }
  EXPECT_EQ(CallsOf(kStatisticsProcedure).size(), 1u);
}

}  // namespace
}  // namespace kq::test
