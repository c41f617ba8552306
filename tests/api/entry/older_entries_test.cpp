// Every entry call the loopback server serves, end to end at servers of
// every protocol version 7 to 20. The server reads each version's own
// records (server/version_records.h), so the library's conversion of each
// call down to the server's version meets a peer that never used the
// library's steps. Oracle: the same calls against a server of version 20.
// From the version a call is served at, a call gives what it gives there;
// below it, the refusal the README names: 288 before anything is sent where
// the version lacks the procedure or a member the call sets, and the
// server's answer that it lacks the procedure where the loopback server
// does not serve it (entries below version 12).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/entry/entry_fixture.h"
#include "kq/heap.h"
#include "platform/message_numbers.h"

namespace kq::test {
namespace {

// Runs each entry scenario twice for every tested version: once against a loopback server capped
// at version 20, and once at the version under test. It then compares the two records. A Peer
// starts the capped server, defines the form, seeds three entries and opens a session. Each
// scenario function drives the library's entry calls on that session, and Transcribe writes one
// line per call into a Transcript. At or above a scenario's first version the two transcripts must
// match exactly. Below it, only the statuses of the first failing call are checked, against the
// two named refusals. kFirstVersionWithEntries is the first version for eleven of the sixteen
// scenarios.
constexpr uint32_t kFirstVersionWithEntries = 12;

// What the calls of a scenario gave back, one line a call: its name, its
// result, its statuses and the values it handed back.
class Transcript {
 public:
  // A call's line; false when the call failed, so that a scenario stops at
  // a refusal instead of going on with what the call did not give.
  bool Call(const std::string &name, int result, const KQStatusList &status,
            const std::string &values = "") {
    // Each status becomes " type/number" with a leading space, which is the exact shape the
    // refusal constants below are written in.
    std::string statuses;
    for (uint32_t i = 0; i < status.numItems; ++i) {
      statuses += " " + std::to_string(status.items[i].messageType) + "/" +
                  std::to_string(status.items[i].messageNum);
      // An RPC failure says why in its appended text.
      if (status.items[i].messageNum == KQ_ERROR_RPC_CALL_FAILED &&
          status.items[i].appendedText != nullptr)
        statuses += std::string(" (") + status.items[i].appendedText + ")";
    }
    // A call named "get" returning 0 with no statuses and no values gives the line "get 0 [ ]".
    text_ += name + " " + std::to_string(result) + " [" + statuses + " ]";
    if (!values.empty()) text_ += " " + values;
    text_ += "\n";
    // Results at or above KQ_MESSAGE_ERROR count as failures. Lower results, such as warnings, let
    // the scenario go on.
    const bool failed = result >= KQ_MESSAGE_ERROR;
    // Only the first failure is kept, so refusal() holds that call's statuses even if later calls
    // also fail.
    if (failed && !refused_) refusal_ = statuses;
    refused_ = refused_ || failed;
    return !failed;
  }
  const std::string &text() const { return text_; }
  // The statuses of the first call that failed.
  const std::string &refusal() const { return refusal_; }

 private:
  // Grows by one newline-terminated line per Call; two transcripts are compared as whole strings.
  std::string text_;
  // Becomes true at the first failing call and never resets.
  bool refused_ = false;
  std::string refusal_;
};

// Renders one value for comparison. An unexpected type falls to "type N", so it still shows up in
// the transcript instead of being dropped.
std::string Show(const KQValueStruct &value) {
  switch (value.dataType) {
    case KQ_DATA_TYPE_NULL:
      return "null";
    case KQ_DATA_TYPE_CHAR:
      // A null text pointer is shown as '' and so reads the same as an empty text.
      return "'" + std::string(value.u.charVal != nullptr ? value.u.charVal : "") + "'";
    case KQ_DATA_TYPE_INTEGER:
      return std::to_string(value.u.intVal);
    case KQ_DATA_TYPE_ENUM:
      return "enum " + std::to_string(value.u.enumVal);
    case KQ_DATA_TYPE_REAL:
      // std::to_string prints a double with six decimals, so real values only have to agree to
      // that precision.
      return std::to_string(value.u.realVal);
    case KQ_DATA_TYPE_ATTACH:
      return "attachment " +
             std::string(value.u.attachVal != nullptr && value.u.attachVal->name != nullptr
                             ? value.u.attachVal->name
                             : "");
    default:
      return "type " + std::to_string(value.dataType);
  }
}

// A list holding field 1 with the integer 7 is shown as "{ 1=7 }", and an empty list as "{ }".
std::string Show(const KQFieldValueList &values) {
  std::string text = "{";
  for (uint32_t i = 0; i < values.numItems; ++i)
    text += " " + std::to_string(values.items[i].fieldId) + "=" + Show(values.items[i].value);
  return text + " }";
}

// The parts of an id are joined with "|". A one-part id is shown as it stands.
std::string Show(const KQEntryIdList &id) {
  std::string text;
  for (uint32_t i = 0; i < id.numItems; ++i) text += (i != 0 ? "|" : "") + std::string(id.items[i]);
  return text;
}

// An entry whose value list pointer is null is shown as "none", so it is not skipped.
std::string Show(const KQEntryListFieldValueList &entries) {
  std::string text;
  for (uint32_t i = 0; i < entries.numItems; ++i)
    text +=
        Show(entries.items[i].entryId) + ":" +
        (entries.items[i].entryValues != nullptr ? Show(*entries.items[i].entryValues) : "none") +
        " ";
  return text;
}

// A server of one version with the entry store and the form "Orders", and a
// session on it.
class Peer {
 public:
  // If the loopback server fails to start, the constructor stops here with started_ false. Open
  // then reports loopback_.error() as a fatal failure.
  explicit Peer(uint32_t version) {
    ServerOptions options;
    options.highest_version = version;
    started_ = loopback_.Start(options);
    if (!started_) return;
    // The order matters: the server wraps the running loopback, the store works on that server,
    // and the form must exist before entries are added.
    server_ = std::make_unique<FirstContactServer>(loopback_, ServerPlay{});
    store_ = std::make_unique<EntryStore>(*server_);
    DefineTestForm(*store_);
    // Seeds three entries with counts 0, 1 and 2 and status enums 0, 1 and 0, kept in ids_ in that
    // order. The scenarios below pick entries by these positions and filter on these counts.
    for (int i = 0; i < 3; ++i)
      ids_.push_back(
          store_->AddEntry(kForm, {{kShortDescription, TextValue("entry " + std::to_string(i))},
                                   {kCountField, NumberValue(KQ_DATA_TYPE_INTEGER, i)},
                                   {kStatusField, NumberValue(KQ_DATA_TYPE_ENUM, i % 2)}}));
  }
  // Closes the session before stopping the server it talks to.
  ~Peer() {
    CloseSession(control_);
    loopback_.Stop();
  }
  // Not copyable, because it owns a running server and the session's control struct.
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  // The ASSERTs here only return from Open itself, so callers must check HasFatalFailure
  // afterwards, as Transcribe does.
  void Open() {
    ASSERT_TRUE(started_) << loopback_.error();
    ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, loopback_.port(), "pw", session_));
  }
  KQControlStruct *control() { return &control_; }
  const std::vector<std::string> &ids() const { return ids_; }

 private:
  LoopbackServer loopback_;
  bool started_ = false;
  std::unique_ptr<FirstContactServer> server_;
  std::unique_ptr<EntryStore> store_;
  // The library's handle for the session, passed to every call through control().
  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
  std::vector<std::string> ids_;
};

// ------------------------------------------------------------ scenarios

void CreateReadChangeDelete(Peer &peer, Transcript &out) {
  // The id buffer below is filled by the create; later steps stop at a failed create, because they
  // need that id.
  KQFieldValueStruct values[] = {Text(kShortDescription, "new order"), Integer(kCountField, 7)};
  KQFieldValueList list{2, values};
  char id[16] = "";
  OwnedStatus created;
  const int create = KQCreateEntry(peer.control(), kForm, &list, id, &created);
  if (!out.Call("create", create, created, id)) return;
  EntryId entry(id);
  OwnedValues read;
  OwnedStatus got;
  const int get = KQGetEntry(peer.control(), kForm, &entry.list, nullptr, &read, &got);
  if (!out.Call("get", get, got, Show(read))) return;
  KQFieldValueStruct change = Text(kNoteField, "changed");
  KQFieldValueList changes{1, &change};
  OwnedStatus set;
  if (!out.Call("set", KQSetEntry(peer.control(), kForm, &entry.list, &changes, 0, 0, &set), set))
    return;
  // The second read asks only for the note and count fields, so its line shows just the change and
  // one untouched value.
  uint32_t fields[] = {kNoteField, kCountField};
  KQInternalIdList wanted{2, fields};
  OwnedValues again;
  OwnedStatus gotAgain;
  const int getAgain = KQGetEntry(peer.control(), kForm, &entry.list, &wanted, &again, &gotAgain);
  // From here the calls are not gated. The delete and the read of the deleted entry are recorded
  // even when they fail, and both versions must agree on those lines too.
  out.Call("get", getAgain, gotAgain, Show(again));
  OwnedStatus deleted;
  out.Call("delete", KQDeleteEntry(peer.control(), kForm, &entry.list, 0, &deleted), deleted);
  OwnedValues gone;
  OwnedStatus missing;
  out.Call("get", KQGetEntry(peer.control(), kForm, &entry.list, nullptr, &gone, &missing),
           missing);
}

// Each merge type, onto an entry that exists and without an id.
void MergeEachType(Peer &peer, Transcript &out) {
  // Four merge types, each onto an existing entry and without an id, make eight recorded calls.
  for (unsigned type : {1u, 2u, 3u, 4u}) {
    for (bool existing : {true, false}) {
      KQFieldValueStruct values[2] = {Text(kNoteField, "merged"), Integer(kCountField, 40)};
      // For the existing case, the count value is replaced by field 1 set to the first seeded id,
      // so that merge aims at that entry.
      if (existing) values[1] = Text(1, peer.ids()[0].c_str());
      KQFieldValueList list{2, values};
      // Prefilled so that a merge which writes no id shows "unchanged" in the transcript.
      char id[16] = "unchanged";
      OwnedStatus merged;
      const int merge = KQMergeEntry(peer.control(), kForm, &list, type, nullptr, 0, id, &merged);
      out.Call("merge " + std::to_string(type) + (existing ? " existing" : " new"), merge, merged,
               id);
    }
  }
  // Reading the first seeded entry shows the combined effect of the merges that targeted it.
  EntryId first(peer.ids()[0]);
  OwnedValues read;
  OwnedStatus got;
  const int get = KQGetEntry(peer.control(), kForm, &first.list, nullptr, &read, &got);
  out.Call("get", get, got, Show(read));
}

// A merge onto the entry a qualifier finds.
void MergeByQualifier(Peer &peer, Transcript &out) {
  // Of the seeded entries, only the third has count 2, so the qualifier finds exactly that one.
  FieldRelation onCount(kCountField, KQ_RELATION_EQUAL, 2);
  KQFieldValueStruct value = Text(kNoteField, "found");
  KQFieldValueList list{1, &value};
  char id[16] = "unchanged";
  OwnedStatus merged;
  const int merge =
      KQMergeEntry(peer.control(), kForm, &list, 4, &onCount.qualifier, 1, id, &merged);
  out.Call("merge", merge, merged, id);
}

// Services the second seeded entry with a note value; the values the call hands back are recorded.
void Service(Peer &peer, Transcript &out) {
  EntryId entry(peer.ids()[1]);
  KQFieldValueStruct value = Text(kNoteField, "serviced");
  KQFieldValueList list{1, &value};
  OwnedValues serviced;
  OwnedStatus status;
  const int result =
      KQServiceEntry(peer.control(), kForm, &entry.list, &list, nullptr, &serviced, &status);
  out.Call("service", result, status, Show(serviced));
}

void SetGet(Peer &peer, Transcript &out) {
  EntryId entry(peer.ids()[1]);
  KQFieldValueStruct value = Text(kNoteField, "set and got");
  KQFieldValueList list{1, &value};
  OwnedValues read;
  OwnedStatus setStatus, getStatus;
  const int result = KQSetGetEntry(peer.control(), kForm, &entry.list, &list, 0, 0, nullptr, &read,
                                   &setStatus, &getStatus);
  // One call yields one result but two status lists. Both are recorded with the same result, so a
  // failing call fails both lines.
  out.Call("setget", result, setStatus, Show(read));
  out.Call("setget's read", result, getStatus);
}

// The plain lists: by a qualifier, sorted, with and without field values.
void Lists(Peer &peer, Transcript &out) {
  // Count greater than 0 matches the second and third seeded entries, and the descending sort on
  // count puts the third (count 2) first.
  FieldRelation above(kCountField, KQ_RELATION_GREATER, 0);
  KQPermissionStruct descending{kCountField, KQ_SORT_DESCENDING};
  KQSortList sort{1, &descending};
  KQEntryListFieldStruct columns[] = {{kCountField, 5, " "}, {kShortDescription, 20, ""}};
  KQEntryListFieldList fields{2, columns};
  OwnedEntryList entries;
  unsigned matches = 0;
  OwnedStatus listed;
  const int listResult = KQGetListEntry(peer.control(), kForm, &above.qualifier, &fields, &sort, 0,
                                        0, 0, &entries, &matches, &listed);
  std::string shown = std::to_string(matches) + " matches:";
  for (uint32_t i = 0; i < entries.numItems; ++i)
    shown += " " + Show(entries.items[i].entryId) + "=" + entries.items[i].shortDesc;
  out.Call("list", listResult, listed, shown);

  OwnedFieldEntries withFields;
  OwnedStatus listedWithFields;
  // Reset so that the second call's count cannot be left over from the first list.
  matches = 0;
  const int result =
      KQGetListEntryWithFields(peer.control(), kForm, &above.qualifier, &fields, &sort, 0, 0, 0,
                               &withFields, &matches, &listedWithFields);
  out.Call("list with fields", result, listedWithFields,
           std::to_string(matches) + " matches: " + Show(withFields));
}

// Same qualifier as the lists, so two seeded entries match, while the call hands back entries with
// only the count column.
void OneEntry(Peer &peer, Transcript &out) {
  FieldRelation above(kCountField, KQ_RELATION_GREATER, 0);
  KQEntryListFieldStruct column{kCountField, 5, ""};
  KQEntryListFieldList fields{1, &column};
  OwnedFieldEntries entries;
  unsigned matches = 0;
  OwnedStatus status;
  const int result = KQGetOneEntryWithFields(peer.control(), kForm, &above.qualifier, &fields,
                                             nullptr, 0, &entries, &matches, &status);
  out.Call("one entry", result, status, std::to_string(matches) + " matches: " + Show(entries));
}

void MultiForm(Peer &peer, Transcript &out) {
  // One form as the only source, under the alias "O". Each column names that alias, and the
  // transcript shows it before each field id.
  KQMultiSchemaFuncQueryFromStruct source{};
  source.queryFrom.type = KQ_QUERY_FROM_FORM;
  std::strcpy(source.queryFrom.u.formName, kForm);
  std::strcpy(source.queryFromAlias, "O");
  KQMultiSchemaFuncQueryFromList sources{1, &source};
  KQMultiSchemaFieldFuncStruct columns[] = {{"O", kCountField, 0}, {"O", kShortDescription, 0}};
  KQMultiSchemaFieldFuncList fields{2, columns};
  Owned<KQMultiSchemaFieldFuncValueListList, xdr_KQMultiSchemaFieldFuncValueListList> rows;
  unsigned matches = 0;
  OwnedStatus status;
  const int result =
      KQGetListEntryWithMultiSchemaFields(peer.control(), &sources, &fields, nullptr, nullptr, 0, 0,
                                          0, nullptr, nullptr, &rows, &matches, &status);
  std::string shown = std::to_string(matches) + " matches:";
  for (uint32_t i = 0; i < rows.numItems; ++i) {
    shown += " (";
    for (uint32_t j = 0; j < rows.items[i].numItems; ++j)
      shown += " " + std::string(rows.items[i].items[j].fieldFunc.queryFromAlias) + "." +
               std::to_string(rows.items[i].items[j].fieldFunc.fieldId) + "=" +
               Show(rows.items[i].items[j].value);
    shown += " )";
  }
  out.Call("multi-form list", result, status, shown);
}

// An attachment created from memory, then downloaded into memory.
void Attachment(Peer &peer, Transcript &out) {
  // A 5000-byte text is sent from a memory buffer. Only its length and an equal/different verdict
  // are recorded, not the bytes.
  const std::string content(5000, 'k');
  KQAttachStruct attachment{};
  attachment.name = const_cast<char *>("notes.txt");
  attachment.loc.locType = KQ_LOC_BUFFER;
  attachment.loc.u.buf.length = static_cast<uint32_t>(content.size());
  attachment.loc.u.buf.buffer = const_cast<char *>(content.data());
  KQFieldValueStruct value{};
  value.fieldId = kFileField;
  value.value.dataType = KQ_DATA_TYPE_ATTACH;
  value.value.u.attachVal = &attachment;
  KQFieldValueList list{1, &value};
  char id[16] = "";
  OwnedStatus created;
  const int create = KQCreateEntry(peer.control(), kForm, &list, id, &created);
  if (!out.Call("create", create, created, id)) return;
  EntryId entry(id);
  KQLocStruct memory{};
  memory.locType = KQ_LOC_BUFFER;
  OwnedStatus downloaded;
  const int result =
      KQGetEntryBLOB(peer.control(), kForm, &entry.list, kFileField, &memory, &downloaded);
  // The comparison string is bounded by the returned length, so the check covers exactly the bytes
  // handed back.
  out.Call("download", result, downloaded,
           std::to_string(memory.u.buf.length) + " bytes, " +
               (std::string(memory.u.buf.buffer != nullptr ? memory.u.buf.buffer : "",
                            memory.u.buf.length) == content
                    ? "equal"
                    : "different"));
  // The downloaded buffer is allocated by the library and released here with KQFree.
  KQFree(memory.u.buf.buffer);
}

void Multiple(Peer &peer, Transcript &out) {
  // Three one-part ids: the third seeded entry, an id that was never seeded, and the first seeded
  // entry. The exists flags are printed as one digit per id in that order.
  KQEntryIdType parts[3] = {};
  KQEntryIdList lists[3];
  const std::string names[3] = {peer.ids()[2], "000000000009999", peer.ids()[0]};
  for (int i = 0; i < 3; ++i) {
    // Copies at most one byte less than the part; parts was zero-initialised, so each id stays
    // terminated.
    names[i].copy(parts[i], sizeof parts[i] - 1);
    lists[i] = KQEntryIdList{1, &parts[i]};
  }
  KQEntryIdListList named{3, lists};
  uint32_t fields[] = {kCountField, kShortDescription};
  KQInternalIdList wanted{2, fields};
  KQBooleanList exists{};
  KQFieldValueListList values{};
  OwnedStatus status;
  const int result =
      KQGetMultipleEntries(peer.control(), kForm, &named, &wanted, &exists, &values, &status);
  std::string shown;
  for (uint32_t i = 0; i < exists.numItems; ++i) shown += exists.items[i] ? "1" : "0";
  for (uint32_t i = 0; i < values.numItems; ++i) shown += " " + Show(values.items[i]);
  out.Call("multiple", result, status, shown);
  // Both outputs are freed after their contents have been copied into the transcript text.
  FreeKQBooleanList(&exists, 0);
  FreeKQFieldValueListList(&values, 0);
}

void Blocks(Peer &peer, Transcript &out) {
  KQEntryListFieldStruct columns[] = {{kCountField, 5, ""}, {kShortDescription, 20, ""}};
  KQEntryListFieldList fields{2, columns};
  KQEntryBlockList blocks{};
  unsigned entries = 0, matches = 0;
  OwnedStatus status;
  const int result = KQGetListEntryBlocks(peer.control(), kForm, nullptr, &fields, nullptr, 0, 0, 2,
                                          0, &blocks, &entries, &matches, &status);
  if (out.Call("blocks", result, status,
               std::to_string(blocks.numItems) + " blocks, " + std::to_string(entries) +
                   " entries, " + std::to_string(matches) + " matches")) {
    // Each block is read back by index only when the blocks call succeeded. The block list is
    // still freed below in either case.
    for (uint32_t b = 0; b < blocks.numItems; ++b) {
      OwnedFieldEntries block;
      OwnedStatus blockStatus;
      const int read = KQGetEntryBlock(&blocks, b, &block, &blockStatus);
      out.Call("block " + std::to_string(b), read, blockStatus, Show(block));
    }
  }
  FreeKQEntryBlockList(&blocks, 0);
}

void Statistics(Peer &peer, Transcript &out) {
  KQFieldValueOrArithStruct target{};
  // Tag 1 selects the fieldId member of the union, so the sum is taken over the count field.
  target.tag = 1;
  target.u.fieldId = kCountField;
  // Grouping by status splits the seeds into status 0 (counts 0 and 2, sum 2) and status 1 (count
  // 1, sum 1).
  uint32_t group[] = {kStatusField};
  KQInternalIdList groupBy{1, group};
  KQStatisticsResultList results{};
  OwnedStatus status;
  const int result = KQGetEntryStatistics(peer.control(), kForm, nullptr, &target, 2 /* sum */,
                                          &groupBy, &results, &status);
  std::string shown;
  for (uint32_t i = 0; i < results.numItems; ++i) {
    shown += " (";
    for (uint32_t j = 0; j < results.items[i].groupByValues.numItems; ++j)
      shown += Show(results.items[i].groupByValues.items[j]) + " ";
    shown += Show(results.items[i].result) + ")";
  }
  out.Call("statistics", result, status, shown);
  FreeKQStatisticsResultList(&results, 0);
}

// A create, a change, a merge of each type and a delete queued in one
// bulk transaction.
void Bulk(Peer &peer, Transcript &out) {
  OwnedStatus begun;
  // Nothing is queued if the bulk transaction cannot begin.
  if (!out.Call("begin bulk", KQBeginBulkEntryTransaction(peer.control(), &begun), begun)) return;
  KQFieldValueStruct created = Text(kShortDescription, "in bulk");
  KQFieldValueList createList{1, &created};
  OwnedStatus createStatus;
  // No id buffer is passed, so the create's line carries no id.
  out.Call("queue create",
           KQCreateEntry(peer.control(), kForm, &createList, nullptr, &createStatus), createStatus);
  EntryId changed(peer.ids()[1]);
  KQFieldValueStruct note = Text(kNoteField, "changed in bulk");
  KQFieldValueList noteList{1, &note};
  OwnedStatus setStatus;
  out.Call("queue set",
           KQSetEntry(peer.control(), kForm, &changed.list, &noteList, 0, 0, &setStatus),
           setStatus);
  // All four merges carry the first seeded id and the same note, so they all aim at one entry.
  for (unsigned type : {1u, 2u, 3u, 4u}) {
    KQFieldValueStruct values[] = {Text(1, peer.ids()[0].c_str()), Text(kNoteField, "bulk merge")};
    KQFieldValueList mergeList{2, values};
    OwnedStatus mergeStatus;
    out.Call(
        "queue merge " + std::to_string(type),
        KQMergeEntry(peer.control(), kForm, &mergeList, type, nullptr, 0, nullptr, &mergeStatus),
        mergeStatus);
  }
  EntryId deleted(peer.ids()[2]);
  OwnedStatus deleteStatus;
  out.Call("queue delete", KQDeleteEntry(peer.control(), kForm, &deleted.list, 0, &deleteStatus),
           deleteStatus);
  KQBulkEntryReturnList results{};
  OwnedStatus ended;
  // Each queued call comes back as one item with its call type, its entry id and its own statuses,
  // which are rendered in the same type/number form as Call uses.
  const int result = KQEndBulkEntryTransaction(peer.control(), KQ_BULK_END_SEND, &results, &ended);
  std::string shown;
  for (uint32_t i = 0; i < results.numItems; ++i) {
    const KQBulkEntryReturn &item = results.items[i];
    shown += " (" + std::to_string(item.entryCallType) + " " + item.entryId;
    for (uint32_t s = 0; s < item.status.numItems; ++s)
      shown += " " + std::to_string(item.status.items[s].messageType) + "/" +
               std::to_string(item.status.items[s].messageNum);
    shown += ")";
  }
  out.Call("end bulk", result, ended, shown);
  FreeKQBulkEntryReturnList(&results, 0);
  uint32_t fields[] = {kNoteField};
  KQInternalIdList wanted{1, fields};
  // Reading the first entry's note afterwards shows whether the queued merges reached it.
  EntryId first(peer.ids()[0]);
  OwnedValues read;
  OwnedStatus got;
  const int get = KQGetEntry(peer.control(), kForm, &first.list, &wanted, &read, &got);
  out.Call("get", get, got, Show(read));
}

void ClientManaged(Peer &peer, Transcript &out) {
  char *handle = nullptr;
  OwnedStatus begun;
  // The handle is recorded and freed at once. A failed begin stops the scenario before anything is
  // created inside the transaction.
  const int result = KQBeginClientManagedTransaction(peer.control(), &handle, &begun);
  out.Call("begin transaction", result, begun, handle != nullptr ? handle : "");
  KQFree(handle);
  if (result >= KQ_MESSAGE_ERROR) return;
  KQFieldValueStruct value = Text(kShortDescription, "in a transaction");
  KQFieldValueList list{1, &value};
  char id[16] = "";
  OwnedStatus created;
  const int create = KQCreateEntry(peer.control(), kForm, &list, id, &created);
  out.Call("create", create, created, id);
  OwnedStatus ended;
  // Ends the transaction with 1 after the create inside it.
  out.Call("end transaction", KQEndClientManagedTransaction(peer.control(), 1, &ended), ended);
}

// Holds text allocated by the library and frees it with KQFree when it goes out of scope.
struct OwnedText {
  char *text = nullptr;
  ~OwnedText() { KQFree(text); }
};

void Xml(Peer &peer, Transcript &out) {
  char document[] = "<Order><Note>first</Note></Order>";
  // A null text is shown as an empty string, so a call that hands back nothing still gives a
  // comparable line.
  auto text = [](const OwnedText &owned) {
    return std::string(owned.text != nullptr ? owned.text : "");
  };
  OwnedText created;
  OwnedStatus createStatus;
  const int create =
      KQXMLCreateEntry(peer.control(), "1", document, "3", "4", &created.text, &createStatus);
  out.Call("xml create", create, createStatus, text(created));
  OwnedText changed;
  OwnedStatus setStatus;
  const int set =
      KQXMLSetEntry(peer.control(), "1", "2", "3", document, "5", "6", &changed.text, &setStatus);
  out.Call("xml set", set, setStatus, text(changed));
  OwnedText read;
  OwnedStatus getStatus;
  const int get = KQXMLGetEntry(peer.control(), "1", "<query/>", "3", "4", &read.text, &getStatus);
  out.Call("xml get", get, getStatus, text(read));
  OwnedStatus deleteStatus;
  const int remove = KQXMLDeleteEntry(peer.control(), "1", "2", "3", "4", "5", &deleteStatus);
  out.Call("xml delete", remove, deleteStatus);
}

void XmlService(Peer &peer, Transcript &out) {
  char document[] = "<Order><Note>serviced</Note></Order>";
  OwnedText serviced;
  OwnedStatus status;
  const int result =
      KQXMLServiceEntry(peer.control(), "1", "2", "3", document, "5", "6", &serviced.text, &status);
  out.Call("xml service", result, status, serviced.text != nullptr ? serviced.text : "");
}

// A scenario and the first version that serves it.
struct Scenario {
  // Shown in SCOPED_TRACE, so a failure names the scenario.
  const char *name;
  void (*run)(Peer &, Transcript &);
  // The lowest version at which this scenario's transcript must equal the one at version 20.
  uint32_t firstVersion;
};

// At version 13, for example, twelve scenarios must match version 20. The two at 14 and the two at
// 18 need only a named refusal.
const Scenario kScenarios[] = {
    {"create, read, change, delete", CreateReadChangeDelete, kFirstVersionWithEntries},
    {"merge of each type", MergeEachType, kFirstVersionWithEntries},
    {"merge by a qualifier", MergeByQualifier, 18},
    {"service", Service, kFirstVersionWithEntries},
    {"change and read in one call", SetGet, kFirstVersionWithEntries},
    {"lists", Lists, kFirstVersionWithEntries},
    {"one entry with fields", OneEntry, 14},
    {"multi-form list", MultiForm, 14},
    {"attachment", Attachment, kFirstVersionWithEntries},
    {"several entries by id", Multiple, kFirstVersionWithEntries},
    {"entry blocks", Blocks, kFirstVersionWithEntries},
    {"statistics", Statistics, kFirstVersionWithEntries},
    {"bulk transaction", Bulk, kFirstVersionWithEntries},
    {"client-managed transaction", ClientManaged, 18},
    {"XML entry calls", Xml, kFirstVersionWithEntries},
    {"XML service", XmlService, 13},
};

// The scenario's calls, then the session's end, which must succeed at every
// version.
Transcript Transcribe(const Scenario &scenario, uint32_t version) {
  // Each call builds a fresh Peer, so every scenario and every version starts from the same three
  // seeded entries.
  Peer peer(version);
  peer.Open();
  Transcript out;
  // Open's fatal failure only left Open, so this returns an empty transcript rather than calling
  // into a session that never opened.
  if (::testing::Test::HasFatalFailure()) return out;
  scenario.run(peer, out);
  OwnedStatus ended;
  // The session's end is checked even at versions where the scenario was refused.
  EXPECT_EQ(KQTermination(peer.control(), &ended), 0) << "at version " << version;
  EXPECT_EQ(ended.numItems, 0u) << "at version " << version;
  return out;
}

// The refusals the README names: the library's before anything is sent, and
// the answer of a server that lacks the procedure.
const std::string kRefusedBeforeSending = " 2/288";
// The parenthesised text is the appended text that Call adds for RPC call failures.
const std::string kProcedureLacking = " 2/91 (RPC: Procedure unavailable)";

class OlderEntriesTest : public PrivateEnvironment,
                         public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OlderEntriesTest, EachCallGivesWhatItGivesAtTheNewestVersionOrANamedRefusal) {
  const uint32_t version = GetParam();
  for (const Scenario &scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    // The version-20 transcript is rebuilt for every parameter and scenario, from its own fresh
    // Peer.
    const Transcript newest = Transcribe(scenario, 20);
    ASSERT_FALSE(HasFatalFailure());
    const Transcript here = Transcribe(scenario, version);
    ASSERT_FALSE(HasFatalFailure());
    // Every scenario must be served at version 20, so its transcript may contain no
    // procedure-lacking answer anywhere.
    EXPECT_EQ(newest.text().find("/91"), std::string::npos) << newest.text();
    if (version >= scenario.firstVersion) {
      EXPECT_EQ(here.text(), newest.text());
    } else {
      // Only the first failure is checked, so a refused scenario may go on to record later failing
      // calls without breaking the test.
      EXPECT_TRUE(here.refusal() == kRefusedBeforeSending || here.refusal() == kProcedureLacking)
          << here.text();
    }
  }
}

// The range excludes its upper end, so this runs versions 7 to 20: fourteen instances, with
// version 20 compared against itself.
INSTANTIATE_TEST_SUITE_P(Versions, OlderEntriesTest, ::testing::Range(7u, 21u),
                         [](const auto &info) { return "Version" + std::to_string(info.param); });

}  // namespace
}  // namespace kq::test
