// Entry lists against the loopback entry store over an encrypted connection:
// lists rejoined from one, two and many chunks, with and without field
// values, the first matching entry, multi-form rows, and a list stopped by
// KQCloseNetworkConnections from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/entry/entry_fixture.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "server/older_layouts.h"

namespace kq::test {
namespace {

// Set as the session's response chunk size in the closing test, so that 200 entries with notes of
// 1000 characters need many chunks and the delay scripted per chunk leaves time for the close to
// land mid-list.
constexpr uint32_t kSmallestChunk = 4096;
// The procedure of the list with field values. The closing test matches its fault on this number
// with kEncryptedCall added, because the session sends its calls encrypted. The version-9 test
// serves this same procedure in the older layout.
constexpr uint32_t kListWithFieldsProcedure = 73;

// Helpers that give no sort list and zero for the three numeric words, so every match is returned.
// The option-word test below passes those words itself.
class EntryListTest : public EntryTest {
 protected:
  // The list of ids and descriptions through KQGetListEntry.
  int List(KQQualifierStruct *qualifier, OwnedEntryList &entries, unsigned *matches,
           OwnedStatus &status) {
    // `matches` may be null; the call then leaves the last count at the number of entries
    // returned.
    return KQGetListEntry(&control_, kForm, qualifier, nullptr, nullptr, 0, 0, 0, &entries, matches,
                          &status);
  }
  // Each requested field becomes {id, 10, ""}, and the values of an entry come back in the order
  // of `fieldIds`. `list` points into `fields`, so both must live until the call returns.
  int ListWithFields(std::vector<uint32_t> fieldIds, KQQualifierStruct *qualifier,
                     OwnedFieldEntries &entries, unsigned *matches, OwnedStatus &status) {
    std::vector<KQEntryListFieldStruct> fields;
    for (uint32_t id : fieldIds) fields.push_back({id, 10, ""});
    KQEntryListFieldList list{static_cast<uint32_t>(fields.size()), fields.data()};
    return KQGetListEntryWithFields(&control_, kForm, qualifier, &list, nullptr, 0, 0, 0, &entries,
                                    matches, &status);
  }
};

TEST_F(EntryListTest, ListsAreRejoinedFromOneTwoAndManyChunks) {
  struct Case {
    int entries;
    size_t noteBytes;
    uint32_t chunkSize;
    size_t listChunks;  // at least, for the list of ids
    size_t textChunks;  // at least, for the list with values
  };
  // Each case gives entries, note length, chunk size, and the fewest chunks expected for each
  // list. In the last case, 300 notes of 3000 characters are about 900000 bytes of text; at 4096
  // bytes a chunk that needs well over the 100 chunks asked for.
  const Case cases[] = {{3, 10, 500000, 1, 1}, {60, 10, 4096, 2, 1}, {300, 3000, 4096, 2, 100}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entries);
    // A fresh store for each case, so a case lists only its own entries and its ids start over.
    store_ = std::make_unique<EntryStore>(*server_);
    store_->DefineForm(kForm, {{kShortDescription, KQ_DATA_TYPE_CHAR}});
    const std::vector<std::string> ids = AddEntries(c.entries, c.noteBytes);
    // Both lists of the case run under this chunk size.
    session_->responseChunkSize = static_cast<int32_t>(c.chunkSize);

    // ChunksSent only grows, so the difference from `before` counts the chunks of this one list.
    size_t before = store_->ChunksSent();
    OwnedEntryList entries;
    unsigned matches = 0;
    OwnedStatus status;
    // No qualifier, so every entry matches. The loop below also relies on entries coming back in
    // the order they were added.
    ASSERT_EQ(List(nullptr, entries, &matches, status), 0) << Describe(status);
    ASSERT_EQ(entries.numItems, ids.size());
    EXPECT_EQ(matches, ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_STREQ(entries.items[i].entryId.items[0], ids[i].c_str());
      EXPECT_EQ(std::string(entries.items[i].shortDesc), "entry " + std::to_string(i));
    }
    // Only a lower bound, since the exact count depends on how the entries encode.
    EXPECT_GE(store_->ChunksSent() - before, c.listChunks);
    before = store_->ChunksSent();

    OwnedFieldEntries withFields;
    OwnedStatus fieldStatus;
    unsigned fieldMatches = 0;
    // Field 1's value is the entry id, as the check of items[0] against ids[i] shows.
    ASSERT_EQ(ListWithFields({1, kCountField, kNoteField}, nullptr, withFields, &fieldMatches,
                             fieldStatus),
              0)
        << Describe(fieldStatus);
    ASSERT_EQ(withFields.numItems, ids.size());
    EXPECT_EQ(fieldMatches, ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      const KQFieldValueList &values = *withFields.items[i].entryValues;
      ASSERT_EQ(values.numItems, 3u);
      EXPECT_STREQ(values.items[0].value.u.charVal, ids[i].c_str());
      EXPECT_EQ(values.items[1].value.u.intVal, static_cast<int32_t>(i));
      EXPECT_EQ(std::string(values.items[2].value.u.charVal),
                NoteText(static_cast<int>(i), c.noteBytes));
    }
    EXPECT_GE(store_->ChunksSent() - before, c.textChunks);
    // With chunks of 500000 bytes the values fit in exactly one chunk.
    if (c.chunkSize == 500000) {
      EXPECT_EQ(store_->ChunksSent() - before, 1u);
    }
    // Every chunked transfer the lists began has been finished, so none stays open in the store.
    EXPECT_EQ(store_->OpenTransfers(), 0u);
    // The matches output was asked for, so the last count is the number of matches.
    EXPECT_EQ(session_->lastCount, static_cast<int32_t>(ids.size()));
  }
}

TEST_F(EntryListTest, QualifiersSelectAndMatchesAreCounted) {
  // The counts run from 0 to 19, so "count >= 5" matches the 15 entries from 5 to 19.
  AddEntries(20);
  FieldRelation atLeastFive(kCountField, 3, 5);  // count >= 5
  OwnedEntryList entries;
  OwnedStatus status;
  ASSERT_EQ(List(&atLeastFive.qualifier, entries, nullptr, status), 0) << Describe(status);
  EXPECT_EQ(entries.numItems, 15u);
  // Without a number-of-matches output the last count is what came back.
  EXPECT_EQ(session_->lastCount, 15);

  OwnedFieldEntries one;
  unsigned matches = 0;
  OwnedStatus oneStatus;
  std::vector<KQEntryListFieldStruct> fields = {{kCountField, 10, ""}};
  KQEntryListFieldList list{1, fields.data()};
  // Only the first match is returned: the entry of count 5, the first added that qualifies.
  // `matches` still counts all 15.
  ASSERT_EQ(KQGetOneEntryWithFields(&control_, kForm, &atLeastFive.qualifier, &list, nullptr, 0,
                                    &one, &matches, &oneStatus),
            0)
      << Describe(oneStatus);
  ASSERT_EQ(one.numItems, 1u);
  EXPECT_EQ(one.items[0].entryValues->items[0].value.u.intVal, 5);
  EXPECT_EQ(matches, 15u);
}

// The two option words reach the server in their places: the loopback
// server reads them as the position of the first match returned and the most
// returned (0: every one), and counts every match whatever they say.
TEST_F(EntryListTest, TheOptionWordsAreTheFirstMatchAndTheMostReturned) {
  const std::vector<std::string> ids = AddEntries(5);
  struct Case {
    unsigned first, most;
    std::vector<size_t> returned;
  };
  // With five entries, {1, 2} returns positions 1 and 2, and {3, 0} returns positions 3 and 4 (0
  // meaning no most). {7, 0} starts past the end and returns none.
  const Case cases[] = {
      {0, 0, {0, 1, 2, 3, 4}}, {1, 2, {1, 2}}, {3, 0, {3, 4}}, {0, 1, {0}}, {7, 0, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.most));
    OwnedEntryList entries;
    unsigned matches = 0;
    OwnedStatus status;
    ASSERT_EQ(KQGetListEntry(&control_, kForm, nullptr, nullptr, nullptr, c.first, c.most, 0,
                             &entries, &matches, &status),
              0)
        << Describe(status);
    // Every case counts all five matches, however few are returned.
    EXPECT_EQ(matches, ids.size());
    ASSERT_EQ(entries.numItems, c.returned.size());
    for (size_t i = 0; i < c.returned.size(); ++i)
      EXPECT_STREQ(entries.items[i].entryId.items[0], ids[c.returned[i]].c_str());

    OwnedFieldEntries withFields;
    OwnedStatus fieldStatus;
    KQEntryListFieldStruct count{kCountField, 10, ""};
    KQEntryListFieldList fields{1, &count};
    // The same two words, here with no matches output, must select the same entries from the list
    // with values.
    ASSERT_EQ(KQGetListEntryWithFields(&control_, kForm, nullptr, &fields, nullptr, c.first, c.most,
                                       0, &withFields, nullptr, &fieldStatus),
              0)
        << Describe(fieldStatus);
    ASSERT_EQ(withFields.numItems, c.returned.size());
    for (size_t i = 0; i < c.returned.size(); ++i)
      EXPECT_EQ(withFields.items[i].entryValues->items[0].value.u.intVal,
                static_cast<int>(c.returned[i]));
  }
}

TEST_F(EntryListTest, MissingOutputsAndBadArgumentsAreRefusedBeforeAnythingIsSent) {
  // A sort item whose order is 7; the case expects both the sort-list and the sort-order messages
  // for it.
  KQPermissionStruct badOrder{kCountField, 7};
  KQSortList sort{1, &badOrder};
  const struct {
    const char *what;
    const char *form;
    KQSortList *sort;
    bool output;
    std::vector<int> numbers;
  } cases[] = {
      {"no output", kForm, nullptr, false, {KQ_ERROR_OUTPUT_MISSING}},
      {"a sort order of 7", kForm, &sort, true, {KQ_ERROR_BAD_SORT_LIST, KQ_ERROR_BAD_SORT_ORDER}},
      {"no form", "", nullptr, true, {KQ_ERROR_NAME_MISSING}},
  };
  // Clears the calls recorded during setup, so the check at the end sees only what these cases
  // sent.
  loopback_.ClearCalls();
  for (const auto &c : cases) {
    OwnedEntryList entries;
    OwnedStatus status;
    // Each case must end with 2 (error) and send nothing to the server.
    EXPECT_EQ(KQGetListEntry(&control_, c.form, nullptr, nullptr, c.sort, 0, 0, 0,
                             c.output ? &entries : nullptr, nullptr, &status),
              2)
        << c.what;
    std::vector<int> numbers;
    // The message numbers are gathered in the order of the status list, so the expected vector
    // also checks their order.
    for (unsigned i = 0; i < status.numItems; ++i) numbers.push_back(status.items[i].messageNum);
    EXPECT_EQ(numbers, c.numbers) << c.what;
  }
  EXPECT_TRUE(loopback_.Calls().empty());
}

TEST_F(EntryListTest, ServerErrorsEndTheList) {
  OwnedFieldEntries entries;
  OwnedStatus status;
  // The server refuses the form; the call returns 2 with the server's single message and hands
  // back an empty list.
  EXPECT_EQ(KQGetListEntryWithFields(&control_, "NoSuchForm", nullptr, nullptr, nullptr, 0, 0, 0,
                                     &entries, nullptr, &status),
            2);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, kNoSuchForm);
  EXPECT_EQ(entries.numItems, 0u);
}

// One source, the form under the alias "O"; each requested field names that alias. Every value
// returned carries its field description, the alias and the field id.
TEST_F(EntryListTest, MultiFormRowsCarryTheirFieldDescriptions) {
  AddEntries(5);
  KQMultiSchemaFuncQueryFromStruct source{};
  source.queryFrom.type = 0;  // a form
  std::strcpy(source.queryFrom.u.formName, kForm);
  std::strcpy(source.queryFromAlias, "O");
  KQMultiSchemaFuncQueryFromList sources{1, &source};
  KQMultiSchemaFieldFuncStruct fieldItems[] = {{"O", kCountField, 0}, {"O", kShortDescription, 0}};
  KQMultiSchemaFieldFuncList fields{2, fieldItems};
  OwnedRows rows;
  unsigned matches = 0;
  OwnedStatus status;
  ASSERT_EQ(KQGetListEntryWithMultiSchemaFields(&control_, &sources, &fields, nullptr, nullptr, 0,
                                                0, 0, nullptr, nullptr, &rows, &matches, &status),
            0)
      << Describe(status);
  ASSERT_EQ(rows.numItems, 5u);
  EXPECT_EQ(matches, 5u);
  // Rows come in the order the entries were added, so the fifth row is the entry of count 4.
  const KQMultiSchemaFieldFuncValueList &last = rows.items[4];
  ASSERT_EQ(last.numItems, 2u);
  EXPECT_STREQ(last.items[0].fieldFunc.queryFromAlias, "O");
  EXPECT_EQ(last.items[0].fieldFunc.fieldId, kCountField);
  EXPECT_EQ(last.items[0].value.u.intVal, 4);
  EXPECT_STREQ(last.items[1].value.u.charVal, "entry 4");
}

// A multi-form list sets the last count as every list does: the number of
// matches when asked for, else the rows returned. A list of no fields gives
// a row, empty, for each entry.
TEST_F(EntryListTest, MultiFormListsSetTheLastCount) {
  AddEntries(5);
  KQMultiSchemaFuncQueryFromStruct source{};
  source.queryFrom.type = 0;
  std::strcpy(source.queryFrom.u.formName, kForm);
  std::strcpy(source.queryFromAlias, "O");
  KQMultiSchemaFuncQueryFromList sources{1, &source};
  KQMultiSchemaFieldFuncStruct fieldItems[] = {{"O", kCountField, 0}};
  KQMultiSchemaFieldFuncList oneField{1, fieldItems};
  KQMultiSchemaFieldFuncList noFields{0, nullptr};
  // Reads the session's last count by expanding the keyword $LASTCOUNT$ into text such as "n=5",
  // and releases the expansion's allocation.
  auto lastCount = [&] {
    char work[256] = "";
    unsigned int dataType = 0;
    char *allocated = nullptr;
    int cell = 0;
    std::string text = KQExpandKeywords(&control_, work, "n=$LASTCOUNT$", &dataType, nullptr,
                                        nullptr, KQ_EXPAND_KEYWORD_VALUES, &allocated, &cell);
    KQFree(allocated);
    return text;
  };
  const struct {
    const char *what;
    KQMultiSchemaFieldFuncList *fields;
    bool askMatches;
    uint32_t rowLimit;  // the server's most rows (0: all)
    const char *expected;
  } cases[] = {
      {"matches asked for", &oneField, true, 3, "n=5"},
      {"rows returned", &oneField, false, 3, "n=3"},
      {"no fields", &noFields, true, 0, "n=5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to 99, so a call that left the last count alone would show as "n=99".
    session_->lastCount = 99;
    EntryStoreOptions options;
    // A row limit of 3 makes the server return 3 of the 5 rows. The count is then 5 when matches
    // are asked for and 3 when not.
    options.multiFormRowLimit = c.rowLimit;
    store_->SetOptions(options);
    OwnedRows rows;
    unsigned matches = 0;
    OwnedStatus status;
    ASSERT_EQ(KQGetListEntryWithMultiSchemaFields(&control_, &sources, c.fields, nullptr, nullptr,
                                                  0, 0, 0, nullptr, nullptr, &rows,
                                                  c.askMatches ? &matches : nullptr, &status),
              0)
        << Describe(status);
    EXPECT_EQ(lastCount(), c.expected);
    // With no fields, each of the five entries still gives a row, and every row holds no values.
    if (c.fields == &noFields) {
      ASSERT_EQ(rows.numItems, 5u);
      for (uint32_t i = 0; i < rows.numItems; ++i) EXPECT_EQ(rows.items[i].numItems, 0u);
    }
  }
}

// KQCloseNetworkConnections from another thread, while the server answers
// each chunk slowly: the list ends with 2 and hands back nothing, and the
// next list works.
TEST_F(EntryListTest, ClosingTheConnectionsStopsAChunkedList) {
  AddEntries(200, 1000);
  session_->responseChunkSize = kSmallestChunk;
  // A plain list succeeds first on the same session, so the failure later comes from the close and
  // not from the setup.
  OwnedStatus warmUp;
  OwnedEntryList first;
  ASSERT_EQ(List(nullptr, first, nullptr, warmUp), 0) << Describe(warmUp);
  // The fault slows only the encrypted list with values. The plain lists before and after run at
  // normal speed.
  loopback_.ScriptFault(
      {FaultKind::Delay, kListWithFieldsProcedure | kEncryptedCall, 1000, AUTH_BADCRED, 20});
  std::atomic<bool> started{false};
  int result = -1;
  OwnedFieldEntries entries;
  OwnedStatus status;
  std::thread lister([&] {
    // The thread works on its own copy of the control, and the closer below does the same, so the
    // two threads share no control struct.
    KQControlStruct control = control_;
    started = true;
    result = KQGetListEntryWithFields(&control, kForm, nullptr, nullptr, nullptr, 0, 0, 0, &entries,
                                      nullptr, &status);
  });
  while (!started) std::this_thread::yield();
  // Waiting after the thread starts makes it likely that the list is inside its slowed chunks when
  // the close comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  KQControlStruct closer = control_;
  OwnedStatus closeStatus;
  // Accepts success or a warning from the close.
  EXPECT_LE(KQCloseNetworkConnections(&closer, &closeStatus), 1);
  lister.join();
  // The faults are cleared only after the thread ends, so the list being closed stays slow to the
  // last.
  loopback_.ClearFaults();
  EXPECT_EQ(result, 2) << Describe(status);
  EXPECT_EQ(entries.numItems, 0u);
  // Nothing partial is handed back: neither a count nor an item array.
  EXPECT_EQ(entries.items, nullptr);

  OwnedEntryList again;
  OwnedStatus againStatus;
  // The session can list again after the close and returns all 200 entries.
  EXPECT_EQ(List(nullptr, again, nullptr, againStatus), 0) << Describe(againStatus);
  EXPECT_EQ(again.numItems, 200u);
}

// A server of version 9 answers a list with field values in structured
// chunks, which reach the call in their own layout: the entry cut between
// two chunks is joined, its text from both pieces, and the matches are the
// first chunk's number.
class VersionNineEntryListTest : public EntryListTest {
 protected:
  // SetUp passes highestVersion_ to Start, so the version must be set here, before SetUp runs.
  VersionNineEntryListTest() { highestVersion_ = 9; }
};

// An entry of the chunks below: its id and its values (field 0 leaves a
// position empty, as in the parts of a cut entry).
void PutEntry(KQEntryListFieldValueStruct &entry, const char *id,
              std::initializer_list<std::pair<uint32_t, const char *>> values) {
  entry.entryId.numItems = 1;
  // The parts are allocated zeroed with the rpc runtime, as the rest of the reply record is.
  entry.entryId.items = static_cast<KQEntryIdType *>(rpc::AllocateZeroed(sizeof(KQEntryIdType)));
  std::strcpy(entry.entryId.items[0], id);
  entry.entryValues =
      static_cast<KQEntryFieldValueList *>(rpc::AllocateZeroed(sizeof(KQEntryFieldValueList)));
  entry.entryValues->items = static_cast<KQFieldValueStruct *>(
      rpc::AllocateZeroed(values.size() * sizeof(KQFieldValueStruct)));
  for (const auto &[field, text] : values) {
    // The slot is counted before the skip. A field of 0 therefore keeps its place, left zeroed,
    // and the cut entry keeps its full number of values.
    KQFieldValueStruct &item = entry.entryValues->items[entry.entryValues->numItems++];
    if (field == 0) continue;
    item.fieldId = field;
    item.value.dataType = KQ_DATA_TYPE_CHAR;
    item.value.u.charVal = static_cast<char *>(rpc::AllocateZeroed(std::strlen(text) + 1));
    std::strcpy(item.value.u.charVal, text);
  }
}

TEST_F(VersionNineEntryListTest, StructuredChunksAreJoinedAcrossTheCut) {
  constexpr int32_t kTransfer = 7;
  int chunksSent = 0;
  ServeInOlderLayouts(
      loopback_, kListWithFieldsProcedure,
      [&](uint32_t version, const void *arguments, void *record) {
        ASSERT_EQ(version, 9u);
        const auto &request = *static_cast<const GetListEntryArgsV8 *>(arguments);
        auto &reply = *static_cast<GetListEntryWithFieldsResultV7 *>(record);
        // The first request carries no transfer, and its reply opens transfer 7; the second
        // request must carry 7 back.
        const bool first = request.control.transferId == 0;
        reply.valuesPerEntry = 2;
        // The second chunk's 99 must be ignored, since the call takes the matches from the first
        // chunk.
        reply.matches = first ? 3 : 99;
        reply.control.transferId = first ? kTransfer : 0;
        reply.control.lastChunk = first ? 0 : 1;
        reply.entries.numItems = 2;
        reply.entries.items = static_cast<KQEntryListFieldValueStruct *>(
            rpc::AllocateZeroed(2 * sizeof(KQEntryListFieldValueStruct)));
        if (first) {
          PutEntry(reply.entries.items[0], "A1", {{1, "one"}, {kNoteField, "n1"}});
          // A2 is cut: "fir" and its first position here, "st" and the note in the next chunk. The
          // call must join them into "first" and "n2".
          PutEntry(reply.entries.items[1], "A2", {{1, "fir"}, {0, nullptr}});
        } else {
          EXPECT_EQ(request.control.transferId, kTransfer);
          PutEntry(reply.entries.items[0], "A2", {{1, "st"}, {kNoteField, "n2"}});
          PutEntry(reply.entries.items[1], "A3", {{1, "three"}, {kNoteField, "n3"}});
        }
        ++chunksSent;
      });
  OwnedFieldEntries entries;
  unsigned matches = 0;
  OwnedStatus status;
  ASSERT_EQ(ListWithFields({1, kNoteField}, nullptr, entries, &matches, status), 0)
      << Describe(status);
  EXPECT_EQ(chunksSent, 2);
  EXPECT_EQ(matches, 3u);
  ASSERT_EQ(entries.numItems, 3u);
  const char *expected[][3] = {{"A1", "one", "n1"}, {"A2", "first", "n2"}, {"A3", "three", "n3"}};
  for (unsigned i = 0; i < 3; ++i) {
    const KQEntryListFieldValueStruct &entry = entries.items[i];
    ASSERT_EQ(entry.entryId.numItems, 1u);
    EXPECT_STREQ(entry.entryId.items[0], expected[i][0]);
    ASSERT_NE(entry.entryValues, nullptr);
    ASSERT_EQ(entry.entryValues->numItems, 2u);
    EXPECT_STREQ(entry.entryValues->items[0].value.u.charVal, expected[i][1]);
    EXPECT_EQ(entry.entryValues->items[1].fieldId, kNoteField);
    EXPECT_STREQ(entry.entryValues->items[1].value.u.charVal, expected[i][2]);
  }
}

}  // namespace
}  // namespace kq::test
