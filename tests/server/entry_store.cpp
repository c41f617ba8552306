/*
 * Serves the entry procedures of the loopback server from an in-memory store: forms keyed by name,
 * each holding its field list and its entries keyed by a joined id. EntryStore's constructor
 * registers one handler per procedure in kServed with the server. Each call is checked against its
 * version and its raw arguments are recorded. The handler then decodes the record, takes the State
 * mutex, reads or changes the forms, and encodes a reply with its statuses. Chunked replies
 * (lists, list texts, attachments, reads of several entries) keep their rest in State under a
 * transfer id that later calls name. Every change bumps the form's generation, which is part of
 * the keys of a small cache of compressed texts.
 */
#include "server/entry_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "crypto/crypto_settings.h"
#include "crypto/text_encryption.h"
#include "platform/xdr_runtime.h"
#include "server/server_messages.h"
#include "server/version_records.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {

namespace {

// Field 1 carries the entry id. Apply never stores it; Pick, ShortDescription and the list texts
// answer it from the entry's key instead.
constexpr uint32_t kEntryIdField = 1;
// The field whose display text a plain list sends as the description when the request names no
// list fields.
constexpr uint32_t kShortDescriptionField = 8;
// Serves refuses every version below this one. Above it, InRecordsOf still answers PROC_UNAVAIL
// for a version whose argument record has a control of another type.
constexpr uint32_t kFirstCurrentLayoutVersion = 12;
// Transfer ids come from one counter shared by both kinds of transfer and only grow from here. A
// request carrying transfer id 0 starts a new list or read instead of continuing one.
constexpr int32_t kFirstTransferId = 1000;
// New ids have exactly this many decimal digits, zero-padded (NewId). The buffer there has one
// more byte for the terminator.
constexpr size_t kEntryIdLength = 15;
// Two big-endian words written by PutWord: the compression flag, then the announced content
// length.
constexpr uint32_t kBlobHeaderBytes = 8;
// Merge types (the low bits of the merge option).
constexpr uint32_t kMergeRefuseDuplicate = 1;
// A new-id merge creates a fresh entry even when the target exists; the id the values name is
// dropped.
constexpr uint32_t kMergeNewId = 2;
// An overwrite empties the target before the new values are laid over it. Any type other than 1, 2
// and 3 lays the values over the target and keeps its other fields.
constexpr uint32_t kMergeOverwrite = 3;
// A compressed text is cached for repeated identical lists (benchmarks).
constexpr size_t kTextCacheEntries = 4;

// Casts a typed XDR filter to the generic xdrproc_t that the record coders take. The filter must
// match the record it is used with, since the cast removes the check.
template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

// The decoded arguments of a call, released when the handler ends. They
// must decode to their last byte, as a server of the call's version reads
// them.
template <class Args>
struct Request {
  // Value-initialized, so its pointers start null before decoding fills them.
  Args args{};
  xdrproc_t filter;
  // When false, the handler answers GARBAGE_ARGS. The destructor frees the arguments in either
  // case.
  bool ok;
  Request(const ReceivedCall &call, xdrproc_t f)
      : filter(f), ok(DecodeWholeRecord(call.arguments, f, &args)) {}
  ~Request() { xdr::FreeDecoded(filter, &args); }
};

// The statuses of a reply: the server's text of each number, with the
// appended text naming what failed.
class Statuses {
 public:
  // The appended text is kept in appended_ and is only pointed at in list(), so later Adds cannot
  // leave stale pointers.
  void Add(uint32_t type, int32_t number, const std::string &appended) {
    appended_.push_back(appended);
    items_.push_back(
        KQStatusStruct{type, number, const_cast<char *>(ServerMessageText(number)), nullptr});
  }
  void Error(int32_t number, const std::string &appended) {
    Add(KQ_MESSAGE_ERROR, number, appended);
  }
  // Handlers use this to skip work after an earlier step has already reported an error.
  bool failed() const { return !items_.empty(); }
  // Sets each status's appended pointer at the time of the call, null for an empty text. So list()
  // must come after the last Add, and the Statuses must outlive the encoding of the reply that
  // carries the list.
  KQStatusList list() {
    for (size_t i = 0; i < items_.size(); ++i)
      items_[i].appendedText =
          appended_[i].empty() ? nullptr : const_cast<char *>(appended_[i].c_str());
    return KQStatusList{static_cast<uint32_t>(items_.size()), items_.data()};
  }

 private:
  std::deque<std::string> appended_;
  std::vector<KQStatusStruct> items_;
};

// Entries are stored under this text, so every lookup must build the key the same way. Parts are
// joined by '|', each read up to its first null or the full size of KQEntryIdType. For example,
// parts "A" and "B" give "A|B"; a one-part id is just that part.
std::string JoinedId(const KQEntryIdList &id) {
  std::string text;
  for (uint32_t i = 0; i < id.numItems; ++i) {
    if (i != 0) text += '|';
    text += std::string(id.items[i], strnlen(id.items[i], sizeof(KQEntryIdType)));
  }
  return text;
}

// Compresses at zlib's fastest level into a buffer of compressBound's size, then shrinks it to the
// bytes written. Any zlib error gives an empty string, which is then sent as an empty text.
std::string CompressText(const std::string &text) {
  uLongf length = compressBound(static_cast<uLong>(text.size()));
  std::string compressed(length, '\0');
  if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &length,
                reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()),
                Z_BEST_SPEED) != Z_OK)
    return {};
  compressed.resize(length);
  return compressed;
}

// Inflates into a buffer of exactly `size` bytes (a negative size counts as 0), then trims to the
// length zlib reports. A size too small for the content, or corrupt input, gives an empty string.
std::string Inflate(const std::string &compressed, int32_t size) {
  std::string content(static_cast<size_t>(std::max(size, 0)), '\0');
  uLongf length = static_cast<uLongf>(content.size());
  if (uncompress(reinterpret_cast<Bytef *>(content.data()), &length,
                 reinterpret_cast<const Bytef *>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK)
    return {};
  content.resize(length);
  return content;
}

// Most significant byte first. For example, 0x00000102 appends the bytes 00 00 01 02.
void PutWord(std::string &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(word >> shift));
}

// The entry map orders ids as text, ascending, which is the order of unsorted lists, multi-form
// rows, statistics scans and qualifier merges.
struct Form {
  std::vector<FormField> fields;
  std::map<std::string, StoredEntry> entries;
  // Only grows; NewId skips any value an entry already uses, such as one created under an explicit
  // field-1 id.
  uint64_t nextId = 1;
  // Bumped by every change to the form's entries. It is part of each cache key, so a change makes
  // older cached texts unreachable.
  uint64_t generation = 0;
};

// The rest of a chunked reply: bytes, or the entries of a plain list.
struct Transfer {
  // A byte transfer uses bytes and offset; a plain-list transfer uses entries, next and matches.
  // The shared pointer keeps the bytes alive while the cache may drop them.
  std::shared_ptr<const std::string> bytes;
  size_t offset = 0;
  // The descriptions are computed once, at the first request, so later chunks send them as they
  // were then.
  std::vector<std::pair<std::string, std::string>> entries;  // id, short description
  size_t next = 0;
  // The count of all matches before first/most cut the list. Every chunk repeats it.
  uint32_t matches = 0;
};

// The rest of a read of several entries: its chunks of values.
struct MultipleTransfer {
  // One flag per requested id (1 when found). Every chunk of the read repeats the whole list.
  std::vector<KQBoolean> exists;
  // Tells the client how to split the flat value list back into entries.
  int32_t valuesPerEntry = 0;
  // Popped one per request. The first request already takes the front chunk.
  std::deque<std::vector<std::pair<uint32_t, StoredValue>>> chunks;
};

}  // namespace

// Each handler holds the mutex from its first lookup through the encoding of its reply. This keeps
// the reply's pointers into forms, transfers and cached texts valid while they are coded.
struct EntryStore::State {
  // Mutable so that the const accessors of EntryStore can lock it.
  mutable std::mutex mutex;
  EntryStoreOptions options;
  std::map<std::string, Form> forms;
  // List and byte transfers still open. OpenTransfers counts only these, not multipleTransfers.
  std::map<int32_t, Transfer> transfers;
  int32_t nextTransfer = kFirstTransferId;
  // One per reply of a chunked procedure: each byte chunk, each plain-list reply, each chunk of a
  // read of several entries, and each one-entry read.
  size_t chunksSent = 0;
  // Compressed list texts by request: the form's generation and the request
  // bytes after the control record.
  std::deque<std::pair<std::string, std::shared_ptr<const std::string>>> textCache;
  // The arguments of the last call of each procedure, as decoded bytes.
  std::map<uint32_t, std::vector<uint8_t>> lastArguments;
  std::map<int32_t, MultipleTransfer> multipleTransfers;
  // The documents of the XML create, change and service calls, as ReadDocument turned them to
  // text, in the order received.
  std::vector<std::string> xmlDocuments;
  int transactionsBegun = 0;

  // The reply names no transfer and is not marked last until a handler sets transferId and
  // lastChunk. Those start at zero because they are not copied from the request.
  RPCControlStruct ReplyControl(const RPCControlStruct &request) const {
    RPCControlStruct control{};
    control.sessionId = request.sessionId;
    control.operationTime = request.operationTime;
    control.chunkSize = request.chunkSize;
    return control;
  }

  // The option overrides the request's size. When both are 0 there is no limit, which is taken as
  // the largest uint32 so a single chunk holds everything.
  uint32_t ChunkSize(const RPCControlStruct &request) const {
    const uint32_t size = options.chunkSize != 0 ? options.chunkSize : request.chunkSize;
    return size != 0 ? size : 0xFFFFFFFFu;
  }

  // A null form name is looked up, and reported, as the empty name.
  Form *FindForm(const char *name, Statuses &statuses) {
    auto found = forms.find(name != nullptr ? name : "");
    if (found != forms.end()) return &found->second;
    statuses.Error(kNoSuchForm, name != nullptr ? name : "");
    return nullptr;
  }

  // A missing entry reports kNoSuchEntry with the joined id as its appended text.
  StoredEntry *FindEntry(Form &form, const KQEntryIdList &id, Statuses &statuses) {
    auto found = form.entries.find(JoinedId(id));
    if (found != form.entries.end()) return &found->second;
    statuses.Error(kNoSuchEntry, JoinedId(id));
    return nullptr;
  }

  // For example, nextId 7 gives "000000000000007" and leaves nextId at 8. If that id is already
  // taken, the loop goes on to 8, and so on.
  std::string NewId(Form &form) {
    char id[kEntryIdLength + 1];
    do {
      std::snprintf(id, sizeof id, "%015llu", static_cast<unsigned long long>(form.nextId++));
    } while (form.entries.count(id) != 0);
    return id;
  }

  // Each value replaces the field's stored one; a later item for the same field wins. Field 1 is
  // skipped because the id lives in the map key.
  static void Apply(StoredEntry &entry, const KQFieldValueList &values) {
    for (uint32_t i = 0; i < values.numItems; ++i) {
      if (values.items[i].fieldId == kEntryIdField) continue;
      entry[values.items[i].fieldId] = Keep(values.items[i].value);
    }
  }

  // Creates an entry; the id comes from field 1 when the values give one.
  std::string Create(Form &form, const KQFieldValueList &values, bool newIdOnDuplicate,
                     Statuses &statuses) {
    // The last non-empty character value of field 1 names the id. A value of any other type, or an
    // empty one, leaves the id to NewId.
    std::string id;
    for (uint32_t i = 0; i < values.numItems; ++i) {
      const KQFieldValueStruct &item = values.items[i];
      if (item.fieldId == kEntryIdField && item.value.dataType == KQ_DATA_TYPE_CHAR &&
          item.value.u.charVal != nullptr && item.value.u.charVal[0] != '\0')
        id = item.value.u.charVal;
    }
    // A taken id is refused with kDuplicateEntry (empty return) or, for a new-id merge, replaced
    // by a fresh one.
    if (!id.empty() && form.entries.count(id) != 0) {
      if (!newIdOnDuplicate) {
        statuses.Error(kDuplicateEntry, id);
        return {};
      }
      id.clear();
    }
    if (id.empty()) id = NewId(form);
    // The map's operator[] creates the entry, so an entry exists even when no value is applied.
    Apply(form.entries[id], values);
    ++form.generation;
    return id;
  }

  // The values of the fields asked for (all the entry has, field 1 first,
  // when none are named).
  static std::vector<std::pair<uint32_t, StoredValue>> Pick(const std::string &id,
                                                            const StoredEntry &entry,
                                                            const KQInternalIdList &fields) {
    // With fields named, the result has one pair per named field in the request's order. A field
    // the entry lacks gets a default StoredValue, and field 1 always gets the id as a character
    // value.
    std::vector<std::pair<uint32_t, StoredValue>> picked;
    StoredValue idValue;
    idValue.dataType = KQ_DATA_TYPE_CHAR;
    idValue.text = id;
    if (fields.numItems == 0) {
      picked.emplace_back(kEntryIdField, idValue);
      for (const auto &[field, value] : entry) picked.emplace_back(field, value);
      return picked;
    }
    for (uint32_t i = 0; i < fields.numItems; ++i) {
      const uint32_t field = fields.items[i];
      auto found = entry.find(field);
      picked.emplace_back(field, field == kEntryIdField ? idValue
                                 : found != entry.end() ? found->second
                                                        : StoredValue{});
    }
    return picked;
  }

  // A list for a reply, its values pointing into `picked` and the arena.
  static std::vector<KQFieldValueStruct> Items(
      const std::vector<std::pair<uint32_t, StoredValue>> &picked, ReplyArena &arena,
      bool withContent) {
    // The arena holds the storage the reply values point into, and `picked` is only referred to.
    // Both must outlive the encoding. withContent is passed through to the arena for each value.
    std::vector<KQFieldValueStruct> items;
    for (const auto &[field, value] : picked)
      items.push_back(KQFieldValueStruct{field, arena.Give(value, withContent)});
    return items;
  }

  // The ids of the entries a list request selects, in order.
  std::vector<std::string> Select(Form &form, const KQQualifierStruct &qualifier,
                                  const KQSortList &sort, uint32_t first, uint32_t most,
                                  uint32_t *matches) {
    // Collects matches in ascending id order. A stable sort keeps that order among entries the
    // sort keys call equal.
    std::vector<std::string> ids;
    for (const auto &[id, entry] : form.entries)
      if (Matches(&qualifier, id, entry)) ids.push_back(id);
    if (sort.numItems != 0) {
      std::stable_sort(ids.begin(), ids.end(), [&](const std::string &a, const std::string &b) {
        return SortsBefore(sort, form.entries[a], form.entries[b]);
      });
    }
    *matches = static_cast<uint32_t>(ids.size());
    ids.erase(ids.begin(), ids.begin() + std::min<size_t>(first, ids.size()));
    if (most != 0 && ids.size() > most) ids.resize(most);
    return ids;
  }

  // Without list fields, the short description is field 8's display text. With them, it is each
  // field's text cut to its column width (0 means no cut), joined by the separators. The separator
  // array is read up to its first null or its full size, and a field the entry lacks adds an empty
  // part.
  std::string ShortDescription(const StoredEntry &entry, const KQEntryListFieldList &fields,
                               const std::string &id) {
    if (fields.numItems == 0) {
      auto found = entry.find(kShortDescriptionField);
      return found != entry.end() ? DisplayText(found->second) : std::string();
    }
    std::string text;
    for (uint32_t i = 0; i < fields.numItems; ++i) {
      const KQEntryListFieldStruct &field = fields.items[i];
      auto found = entry.find(field.fieldId);
      std::string part = field.fieldId == kEntryIdField ? id
                         : found != entry.end()         ? DisplayText(found->second)
                                                        : std::string();
      if (field.columnWidth != 0 && part.size() > field.columnWidth) part.resize(field.columnWidth);
      if (i != 0)
        text += std::string(field.separator, strnlen(field.separator, sizeof field.separator));
      text += part;
    }
    return text;
  }

  // The entry-list text of a list with field values.
  std::string ListText(Form &form, const std::vector<std::string> &ids, uint32_t matches,
                       const KQEntryListFieldList &fields) {
    // No named fields means every field of the form in its list order.
    std::vector<uint32_t> fieldIds;
    for (uint32_t i = 0; i < fields.numItems; ++i) fieldIds.push_back(fields.items[i].fieldId);
    if (fieldIds.empty())
      for (const FormField &field : form.fields) fieldIds.push_back(field.id);
    // The header is the number of ids sent, the full match count, the field count and one line per
    // field id. Then each entry gives its id line and one appended value per other field. For
    // example, 2 of 7 matches over fields 1 and 536870913 start "2\n7\n2\n1\n536870913\n".
    std::string text = std::to_string(ids.size()) + "\n" + std::to_string(matches) + "\n" +
                       std::to_string(fieldIds.size()) + "\n";
    for (uint32_t id : fieldIds) text += std::to_string(id) + "\n";
    for (const std::string &id : ids) {
      const StoredEntry &entry = form.entries[id];
      text += id;
      text += '\n';
      for (uint32_t field : fieldIds) {
        // The id line already carries field 1, so no value is appended for it even though it is
        // counted in the header.
        if (field == kEntryIdField) continue;
        auto found = entry.find(field);
        AppendListValue(found != entry.end() ? found->second : StoredValue{}, text);
      }
    }
    return text;
  }

  // A linear search over at most kTextCacheEntries keys. Keys of list texts begin with the
  // generation number and keys of blobs with "blob/", so the two never collide.
  std::shared_ptr<const std::string> CachedText(const std::string &key) {
    for (const auto &[cachedKey, text] : textCache)
      if (cachedKey == key) return text;
    return nullptr;
  }
  // Drops the oldest text first. A transfer still holding a dropped text keeps it alive through
  // its shared pointer.
  void CacheText(const std::string &key, std::shared_ptr<const std::string> text) {
    textCache.emplace_back(key, std::move(text));
    if (textCache.size() > kTextCacheEntries) textCache.pop_front();
  }

  // Starts a chunked transfer of bytes; the first chunk goes out now.
  void StartBytes(std::shared_ptr<const std::string> bytes, RPCControlStruct &control,
                  BufferResult &result) {
    // The id is taken from the counter even when the bytes fit in one chunk. The transfer is kept
    // under it only when more chunks remain, and only then does the reply name it.
    Transfer transfer;
    transfer.bytes = std::move(bytes);
    const int32_t id = nextTransfer++;
    NextBytes(transfer, control, result);
    if (control.lastChunk == 0) {
      control.transferId = id;
      transfers[id] = std::move(transfer);
    }
  }

  void NextBytes(Transfer &transfer, RPCControlStruct &control, BufferResult &result) {
    const std::string &bytes = *transfer.bytes;
    // For example, 10 bytes with chunk size 4 go as 4, 4 and 2, the last marked lastChunk 1. Empty
    // bytes go as one empty chunk marked last.
    const size_t piece = std::min<size_t>(ChunkSize(control), bytes.size() - transfer.offset);
    // The reply points into the shared bytes. Callers erase a finished transfer only after
    // encoding (EndIfLast), and ByteReplyTo holds the first chunk's bytes itself.
    result.data = const_cast<char *>(bytes.data() + transfer.offset);
    result.dataLength = static_cast<uint32_t>(piece);
    transfer.offset += piece;
    control.lastChunk = transfer.offset == bytes.size() ? 1 : 0;
    ++chunksSent;
  }

  // Continues a transfer the request names; false (with a status) when there
  // is none.
  Transfer *Continued(const RPCControlStruct &request, RPCControlStruct &control,
                      Statuses &statuses) {
    // An unknown or already finished transfer id reports kNoSuchTransfer and marks the reply last,
    // so the client stops asking.
    auto found = transfers.find(request.transferId);
    if (found == transfers.end()) {
      statuses.Error(kNoSuchTransfer, std::to_string(request.transferId));
      control.lastChunk = 1;
      return nullptr;
    }
    control.transferId = request.transferId;
    return &found->second;
  }

  // Called after encoding, because the reply still points into the transfer's bytes or
  // descriptions until then.
  void EndIfLast(const RPCControlStruct &control, int32_t id) {
    if (control.lastChunk != 0) transfers.erase(id);
  }
};

namespace {

using State = EntryStore::State;
using Handler = accept_stat (*)(State &, const ReceivedCall &, std::vector<uint8_t> &);

// A record that fails to encode answers SYSTEM_ERR, with no reply body.
template <class Result>
accept_stat Encode(xdrproc_t filter, Result &result, std::vector<uint8_t> &results) {
  return EncodeRecord(filter, &result, results) ? SUCCESS : SYSTEM_ERR;
}

// For the procedures whose records change between versions 12 and 20:
// decodes a call in the argument record of its version and runs
// answer(args, result, stub) with the result record of that version (its
// control record answering the request's) and that version's stub; the
// answer encodes the result. Versions below 12, whose control record is
// older, are not served.
template <class Records, class Answer>
accept_stat InRecordsOf(Records records, State &state, const ReceivedCall &call, Answer &&answer) {
  // WithRecordsOf picks the argument and result types of the call's version. The stub of that
  // version supplies the argument filter and, to the answer, the result filter.
  return WithRecordsOf(records, call.version, [&]<class Args, class Result>() -> accept_stat {
    if constexpr (std::is_same_v<decltype(Args::control), RPCControlStruct>) {
      const StubInfo *stub =
          FindStubByProcedure(Records::procedure, static_cast<int32_t>(call.version));
      // No stub for this procedure in this version means a server of that version would lack it.
      if (stub == nullptr) return PROC_UNAVAIL;
      Request<Args> request(call, stub->argumentFilter);
      if (!request.ok) return GARBAGE_ARGS;
      Result result{};
      result.control = state.ReplyControl(request.args.control);
      return answer(request.args, result, *stub);
    } else {
      return PROC_UNAVAIL;
    }
  });
}

// Reports kNoSuchForm or kNoSuchEntry in the statuses and answers an empty value list. The call
// itself still succeeds.
accept_stat GetEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<GetEntryArgs> request(call, Filter(xdr_GetEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  EntryValuesResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  ReplyArena arena;
  std::vector<std::pair<uint32_t, StoredValue>> picked;
  std::vector<KQFieldValueStruct> items;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(request.args.form, statuses)) {
    if (StoredEntry *entry = state.FindEntry(*form, request.args.entryId, statuses)) {
      // wantValues 0 makes the call an existence check: the entry is looked up and only the
      // statuses are sent.
      if (request.args.wantValues != 0) {
        picked = State::Pick(JoinedId(request.args.entryId), *entry, request.args.fieldIds);
        items = State::Items(picked, arena, state.options.attachmentContentInReads);
      }
    }
  }
  result.values = KQFieldValueList{static_cast<uint32_t>(items.size()), items.data()};
  result.status = statuses.list();
  return Encode(Filter(xdr_EntryValuesResult), result, results);
}

// Changes the entry's values; shared by the change and change-and-read calls.
void SetValues(State &state, const char *formName, const KQEntryIdList &id,
               const KQFieldValueList &values, Statuses &statuses) {
  // A change to a missing form or entry reports its error and changes nothing. A successful change
  // always bumps the generation, even when every value was field 1.
  if (Form *form = state.FindForm(formName, statuses)) {
    if (StoredEntry *entry = state.FindEntry(*form, id, statuses)) {
      State::Apply(*entry, values);
      ++form->generation;
    }
  }
}

accept_stat SetEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<SetEntryArgs> request(call, Filter(xdr_SetEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  StatusResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  std::lock_guard<std::mutex> hold(state.mutex);
  SetValues(state, request.args.form, request.args.entryId, request.args.values, statuses);
  result.status = statuses.list();
  return Encode(Filter(xdr_StatusResult), result, results);
}

// Ids are made by Create, refusing a taken field-1 id with kDuplicateEntry and an empty entry id.
accept_stat CreateEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<CreateEntryArgs> request(call, Filter(xdr_CreateEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  EntryIdResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(request.args.form, statuses)) {
    const std::string id = state.Create(*form, request.args.values, false, statuses);
    // At most size-1 characters are copied into the zero-initialized result, so the id stays
    // terminated. An empty id from a refused create sends an empty id.
    std::strncpy(result.entryId, id.c_str(), sizeof result.entryId - 1);
  }
  result.status = statuses.list();
  return Encode(Filter(xdr_EntryIdResult), result, results);
}

// FindEntry reports a missing entry. Erasing by the same joined key removes exactly the entry it
// found.
accept_stat DeleteEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<DeleteEntryArgs> request(call, Filter(xdr_DeleteEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  StatusResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(request.args.form, statuses)) {
    if (state.FindEntry(*form, request.args.entryId, statuses) != nullptr) {
      form->entries.erase(JoinedId(request.args.entryId));
      ++form->generation;
    }
  }
  result.status = statuses.list();
  return Encode(Filter(xdr_StatusResult), result, results);
}

// The entry a merge lands on: the one the qualifier finds, else the one
// field 1 names (versions 12 to 17 know no qualifier); empty for none.
template <class Args>
std::string MergeTarget(const Form &form, const Args &args) {
  // Only records with a qualifier member compile this branch. A qualifier with operation 0 counts
  // as none.
  if constexpr (requires { args.qualifier; }) {
    if (args.qualifier.operation != 0) {
      for (const auto &[id, entry] : form.entries)
        if (Matches(&args.qualifier, id, entry)) return id;
      return {};
    }
  }
  std::string target;
  for (uint32_t i = 0; i < args.values.numItems; ++i) {
    const KQFieldValueStruct &item = args.values.items[i];
    if (item.fieldId == kEntryIdField && item.value.dataType == KQ_DATA_TYPE_CHAR &&
        item.value.u.charVal != nullptr && form.entries.count(item.value.u.charVal) != 0)
      target = item.value.u.charVal;
  }
  return target;
}

// Merges the values as the merge type says: the id of the entry created or
// merged into, empty when the merge is refused.
template <class Args>
std::string Merge(State &state, Form &form, const Args &args, Statuses &statuses) {
  // Only the low four bits choose the type. For example, 0x13 is an overwrite, type 3.
  const uint32_t type = args.mergeType & 0xF;
  const std::string target = MergeTarget(form, args);
  // No target, or a new-id merge: Create runs with field 1's id. With no target that id is free
  // unless a qualifier chose the target, in which case a taken id is refused under types other
  // than 2.
  if (target.empty() || type == kMergeNewId)
    return state.Create(form, args.values, type == kMergeNewId, statuses);
  if (type == kMergeRefuseDuplicate) {
    statuses.Error(kDuplicateEntry, target);
    return {};
  }
  // The target comes from this form's own keys, so operator[] finds the entry rather than adding
  // one.
  StoredEntry &entry = form.entries[target];
  if (type == kMergeOverwrite) entry.clear();
  State::Apply(entry, args.values);
  ++form.generation;
  return target;
}

// Served in the records of each version, so that versions without the qualifier take the field-1
// path of MergeTarget.
accept_stat MergeEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  return InRecordsOf(KQ_RECORDS_OF(KQMERGEENTRY){}, state, call,
                     [&](const auto &args, auto &result, const StubInfo &stub) {
                       Statuses statuses;
                       std::lock_guard<std::mutex> hold(state.mutex);
                       if (Form *form = state.FindForm(args.form, statuses)) {
                         const std::string id = Merge(state, *form, args, statuses);
                         std::strncpy(result.entryId, id.c_str(), sizeof result.entryId - 1);
                       }
                       result.status = statuses.list();
                       return Encode(stub.resultFilter, result, results);
                     });
}

// The stored entry (when one is named) with the given values laid over it;
// the fields asked for come back. No workflow runs here.
accept_stat ServiceEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  // Works on a copy. Nothing is stored, and the form's generation is unchanged.
  Request<ServiceEntryArgs> request(call, Filter(xdr_ServiceEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  EntryValuesResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  ReplyArena arena;
  std::vector<std::pair<uint32_t, StoredValue>> picked;
  std::vector<KQFieldValueStruct> items;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(request.args.form, statuses)) {
    StoredEntry serviced;
    const std::string id = JoinedId(request.args.entryId);
    // With no id, the values go over an empty entry, and field 1 reads as the empty id. A named id
    // that does not exist reports kNoSuchEntry, and no values come back.
    if (request.args.entryId.numItems != 0) {
      if (StoredEntry *entry = state.FindEntry(*form, request.args.entryId, statuses))
        serviced = *entry;
    }
    State::Apply(serviced, request.args.values);
    if (!statuses.failed() && request.args.wantValues != 0) {
      picked = State::Pick(id, serviced, request.args.fieldIds);
      items = State::Items(picked, arena, state.options.attachmentContentInReads);
    }
  }
  result.values = KQFieldValueList{static_cast<uint32_t>(items.size()), items.data()};
  result.status = statuses.list();
  return Encode(Filter(xdr_EntryValuesResult), result, results);
}

// The change runs first under the same lock, so the read sees it. The two steps report into
// separate status lists: status for the change, getStatus for the read.
accept_stat SetGetEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<SetGetEntryArgs> request(call, Filter(xdr_SetGetEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  SetGetEntryResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses setStatuses;
  Statuses getStatuses;
  ReplyArena arena;
  std::vector<std::pair<uint32_t, StoredValue>> picked;
  std::vector<KQFieldValueStruct> items;
  std::lock_guard<std::mutex> hold(state.mutex);
  const SetGetEntryArgs &args = request.args;
  SetValues(state, args.form, args.entryId, args.values, setStatuses);
  if (Form *form = state.FindForm(args.form, getStatuses)) {
    if (StoredEntry *entry = state.FindEntry(*form, args.entryId, getStatuses)) {
      if (args.wantValues != 0) {
        picked = State::Pick(JoinedId(args.entryId), *entry, args.fieldIds);
        items = State::Items(picked, arena, state.options.attachmentContentInReads);
      }
    }
  }
  result.values = KQFieldValueList{static_cast<uint32_t>(items.size()), items.data()};
  result.status = setStatuses.list();
  result.getStatus = getStatuses.list();
  return Encode(Filter(xdr_SetGetEntryResult), result, results);
}

// A request with a transfer id continues that list. Otherwise the whole selection and its
// descriptions are built now, and chunks are sent from them.
accept_stat GetListEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<GetListEntryArgs> request(call, Filter(xdr_GetListEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  const GetListEntryArgs &args = request.args;
  GetListEntryResult result{};
  result.control = state.ReplyControl(args.control);
  Statuses statuses;
  std::lock_guard<std::mutex> hold(state.mutex);
  Transfer *transfer = nullptr;
  Transfer started;
  int32_t id = args.control.transferId;
  if (id != 0) {
    transfer = state.Continued(args.control, result.control, statuses);
  } else if (Form *form = state.FindForm(args.form, statuses)) {
    for (const std::string &entryId :
         state.Select(*form, args.qualifier, args.sort, args.firstNumber, args.secondNumber,
                      &started.matches))
      started.entries.emplace_back(
          entryId, state.ShortDescription(form->entries[entryId], args.fields, entryId));
    transfer = &started;
    // The id is taken for every new list, but it is only named in the reply and kept when entries
    // remain.
    id = state.nextTransfer++;
  }
  std::vector<KQEntryListStruct> items;
  // A deque keeps each id buffer in place as more are added, so the pointers in `items` stay
  // valid.
  std::deque<KQEntryIdType> ids;
  if (transfer != nullptr) {
    result.matches = transfer->matches;
    // Entries go while the chunk holds them (one at least).
    size_t bytes = 0;
    const size_t limit = state.ChunkSize(args.control);
    while (transfer->next < transfer->entries.size()) {
      const auto &[entryId, description] = transfer->entries[transfer->next];
      // An estimate of an entry's coded size: the id parts, fixed words and the description's
      // bytes. For example, a 20-byte description counts 32 + 4·sizeof(KQEntryIdType).
      const size_t size = 4 + 4 * sizeof(KQEntryIdType) + 8 + description.size();
      // The first entry of a chunk always goes, even when it alone exceeds the limit, so a list
      // always advances.
      if (!items.empty() && bytes + size > limit) break;
      bytes += size;
      KQEntryIdType &part = ids.emplace_back();
      std::memset(part, 0, sizeof part);
      std::strncpy(part, entryId.c_str(), sizeof part - 1);
      items.push_back(KQEntryListStruct{{1, &part}, const_cast<char *>(description.c_str())});
      ++transfer->next;
    }
    result.control.lastChunk = transfer->next == transfer->entries.size() ? 1 : 0;
    ++state.chunksSent;
    if (transfer == &started && result.control.lastChunk == 0) {
      result.control.transferId = id;
      // Moving the Transfer hands its vector's buffer over, so the descriptions `items` points at
      // stay where they were.
      state.transfers[id] = std::move(started);
      transfer = &state.transfers[id];
    }
  }
  result.entries = KQEntryListList{static_cast<uint32_t>(items.size()), items.data()};
  result.status = statuses.list();
  const accept_stat encoded = Encode(Filter(xdr_GetListEntryResult), result, results);
  // Only a continued transfer can end here. A new one that finished in one chunk was never stored,
  // and one just stored is not last.
  if (transfer != &started) state.EndIfLast(result.control, id);
  return encoded;
}

// The chunked replies of byte-carrying lists: the first request makes the
// bytes, later ones continue the transfer.
template <class Args, class Make>
accept_stat ByteReplyTo(State &state, Args &args, BufferResult &result,
                        std::vector<uint8_t> &results, Make make) {
  // make reports its own errors into the statuses and returns null for them. A null result is then
  // sent as an empty last chunk.
  Statuses statuses;
  // Keeps the first chunk's bytes alive until they are encoded.
  std::shared_ptr<const std::string> bytes;
  std::lock_guard<std::mutex> hold(state.mutex);
  const int32_t id = args.control.transferId;
  if (id != 0) {
    if (Transfer *transfer = state.Continued(args.control, result.control, statuses))
      state.NextBytes(*transfer, result.control, result);
  } else if ((bytes = make(args, statuses))) {
    state.StartBytes(bytes, result.control, result);
  } else {
    result.control.lastChunk = 1;
  }
  result.status = statuses.list();
  const accept_stat encoded = Encode(Filter(xdr_BufferResult), result, results);
  // Only continued transfers are erased here; a new one that finished at once was never stored.
  if (id != 0) state.EndIfLast(result.control, id);
  return encoded;
}

template <class Args, class Make>
accept_stat ByteReply(State &state, const ReceivedCall &call, std::vector<uint8_t> &results,
                      xdrproc_t argsFilter, Make make) {
  // A decoding failure answers GARBAGE_ARGS before any lock or state is touched.
  Request<Args> request(call, argsFilter);
  if (!request.ok) return GARBAGE_ARGS;
  BufferResult result{};
  result.control = state.ReplyControl(request.args.control);
  return ByteReplyTo(state, request.args, result, results, make);
}

// The arguments without their control record, which varies from call to
// call, and the form's generation.
std::string RequestKey(const GetListEntryArgs &args, const Form &form) {
  // The control record is zeroed because session, time, chunk size and transfer id differ between
  // otherwise identical requests. An encoding failure leaves the bytes empty, so the key is then
  // the generation alone.
  GetListEntryArgs keyed = args;
  keyed.control = RPCControlStruct{};
  std::vector<uint8_t> bytes;
  EncodeRecord(Filter(xdr_GetListEntryArgs), &keyed, bytes);
  return std::to_string(form.generation) + "/" + std::string(bytes.begin(), bytes.end());
}

accept_stat GetListEntryWithFields(State &state, const ReceivedCall &call,
                                   std::vector<uint8_t> &results) {
  // The whole list text is made and compressed at the first request. Later chunks slice the same
  // bytes, and an identical request on an unchanged form reuses the cached text.
  return ByteReply<GetListEntryArgs>(
      state, call, results, Filter(xdr_GetListEntryArgs),
      [&](GetListEntryArgs &args, Statuses &statuses) -> std::shared_ptr<const std::string> {
        Form *form = state.FindForm(args.form, statuses);
        if (form == nullptr) return nullptr;
        const std::string key = RequestKey(args, *form);
        std::shared_ptr<const std::string> text = state.CachedText(key);
        if (text) return text;
        uint32_t matches = 0;
        const std::vector<std::string> ids = state.Select(
            *form, args.qualifier, args.sort, args.firstNumber, args.secondNumber, &matches);
        text = std::make_shared<const std::string>(
            CompressText(state.ListText(*form, ids, matches, args.fields)));
        state.CacheText(key, text);
        return text;
      });
}

// The entry-list text of a multi-form list over one source form, whose
// entries are the rows. Versions 14 to 16 name fields without function
// codes.
template <class Args>
std::shared_ptr<const std::string> MultiFormText(State &state, const Args &args,
                                                 Statuses &statuses) {
  // Only the first source is read, and it must be a form. A join or an empty source list is
  // reported as kNoSuchForm with no name.
  if (args.queryFromList.numItems == 0 ||
      args.queryFromList.items[0].queryFrom.type != KQ_QUERY_FROM_FORM) {
    statuses.Error(kNoSuchForm, "");
    return nullptr;
  }
  Form *form = state.FindForm(args.queryFromList.items[0].queryFrom.u.formName, statuses);
  if (form == nullptr) return nullptr;
  const auto &fields = args.fields;
  // A non-zero multiFormRowLimit caps the rows sent. The second header line still gives every
  // entry of the form, as the match count.
  const uint32_t limit = state.options.multiFormRowLimit;
  const std::size_t rows =
      limit != 0 ? std::min<std::size_t>(limit, form->entries.size()) : form->entries.size();
  // No qualifier, sort or offset is applied: the rows are the form's entries in ascending id
  // order.
  std::string text = std::to_string(rows) + "\n" + std::to_string(form->entries.size()) + "\n" +
                     std::to_string(fields.numItems) + "\n";
  for (uint32_t j = 0; j < fields.numItems; ++j) {
    // Each field line is the field id, then the function id when the record has one, then the
    // alias, separated by backslashes.
    text += std::to_string(fields.items[j].fieldId) + "\\";
    if constexpr (requires { fields.items[j].funcId; })
      text += std::to_string(fields.items[j].funcId) + "\\";
    text += fields.items[j].queryFromAlias;
    text += '\n';
  }
  std::size_t row = 0;
  for (const auto &[id, entry] : form->entries) {
    // Stops after `rows` rows. For example, a limit of 2 over 5 entries sends the first 2 and the
    // header "2\n5\n".
    if (row++ == rows) break;
    for (uint32_t j = 0; j < fields.numItems; ++j) {
      const uint32_t field = fields.items[j].fieldId;
      StoredValue value;
      if (field == kEntryIdField) {
        value.dataType = KQ_DATA_TYPE_CHAR;
        value.text = id;
      } else if (auto found = entry.find(field); found != entry.end()) {
        value = found->second;
      }
      AppendListValue(value, text);
    }
  }
  return std::make_shared<const std::string>(CompressText(text));
}

accept_stat GetListEntryWithMultiSchemaFields(State &state, const ReceivedCall &call,
                                              std::vector<uint8_t> &results) {
  return InRecordsOf(KQ_RECORDS_OF(KQGETLISTENTRYWITHMULTISCHEMAFIELDS){}, state, call,
                     [&](const auto &args, BufferResult &result, const StubInfo &) {
                       return ByteReplyTo(state, args, result, results,
                                          [&](const auto &request, Statuses &statuses) {
                                            return MultiFormText(state, request, statuses);
                                          });
                     });
}

accept_stat GetEntryBlob(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  return ByteReply<GetEntryBLOBArgs>(
      state, call, results, Filter(xdr_GetEntryBLOBArgs),
      [&](GetEntryBLOBArgs &args, Statuses &statuses) -> std::shared_ptr<const std::string> {
        // A missing form or entry, or a field that holds no attachment, sends an empty last chunk
        // with the status.
        Form *form = state.FindForm(args.form, statuses);
        StoredEntry *entry =
            form != nullptr ? state.FindEntry(*form, args.entryId, statuses) : nullptr;
        if (entry == nullptr) return nullptr;
        auto found = entry->find(args.fieldId);
        if (found == entry->end() || found->second.dataType != KQ_DATA_TYPE_ATTACH) {
          statuses.Error(kNoSuchEntry, "no attachment in field " + std::to_string(args.fieldId));
          return nullptr;
        }
        const StoredValue &attachment = found->second;
        // A stored attachment counts as compressed when its compSize is positive. It is sent
        // compressed only when downloadCompressed allows; otherwise it is inflated to its original
        // size first.
        const bool compressed = attachment.compSize > 0;
        const bool sendCompressed = compressed && state.options.downloadCompressed;
        // Repeated downloads (benchmarks) reuse the bytes made the first time.
        std::string key = "blob/" + std::to_string(form->generation) + "/" + args.form + "/" +
                          std::to_string(args.fieldId) + "/" + (sendCompressed ? "z/" : "p/") +
                          std::to_string(state.options.downloadLengthSkew);
        for (uint32_t i = 0; i < args.entryId.numItems; ++i)
          key.append("/").append(args.entryId.items[i]);
        if (std::shared_ptr<const std::string> cached = state.CachedText(key)) return cached;
        // An inflate that fails sends empty content behind a header announcing size 0 (plus the
        // skew).
        const std::string content = compressed && !sendCompressed
                                        ? Inflate(attachment.bytes, attachment.origSize)
                                        : attachment.bytes;
        auto payload = std::make_shared<std::string>();
        payload->reserve(kBlobHeaderBytes + content.size());
        PutWord(*payload, sendCompressed ? 1 : 0);
        // The announced length is the content size plus downloadLengthSkew, wrapped to 32 bits.
        // For example, 100 bytes with skew -3 announce 97, and with skew -101 announce 0xFFFFFFFF.
        PutWord(*payload, static_cast<uint32_t>(static_cast<int64_t>(content.size()) +
                                                state.options.downloadLengthSkew));
        *payload += content;
        state.CacheText(key, payload);
        return payload;
      });
}

accept_stat GetOneEntryWithFields(State &state, const ReceivedCall &call,
                                  std::vector<uint8_t> &results) {
  // Always a single reply marked last. Only the first entry of the sorted selection is sent, with
  // no attachment content, while matches carries the full count.
  Request<GetOneEntryWithFieldsArgs> request(call, Filter(xdr_GetOneEntryWithFieldsArgs));
  if (!request.ok) return GARBAGE_ARGS;
  const GetOneEntryWithFieldsArgs &args = request.args;
  GetOneEntryWithFieldsResult result{};
  result.control = state.ReplyControl(args.control);
  result.control.lastChunk = 1;
  Statuses statuses;
  ReplyArena arena;
  std::vector<std::pair<uint32_t, StoredValue>> picked;
  std::vector<KQFieldValueStruct> items;
  KQEntryIdType id{};
  KQFieldValueList values{0, nullptr};
  KQEntryListFieldValueStruct found{};
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(args.form, statuses)) {
    // first 0, most 1: Select still counts every match into result.matches.
    const std::vector<std::string> ids =
        state.Select(*form, args.qualifier, args.sort, 0, 1, &result.matches);
    if (!ids.empty()) {
      std::vector<uint32_t> fieldIds;
      for (uint32_t i = 0; i < args.fields.numItems; ++i)
        fieldIds.push_back(args.fields.items[i].fieldId);
      picked =
          State::Pick(ids[0], form->entries[ids[0]],
                      KQInternalIdList{static_cast<uint32_t>(fieldIds.size()), fieldIds.data()});
      // No fields named returns field 1 and every stored field of the entry.
      items = State::Items(picked, arena, false);
      std::strncpy(id, ids[0].c_str(), sizeof id - 1);
      values = KQFieldValueList{static_cast<uint32_t>(items.size()), items.data()};
      found = KQEntryListFieldValueStruct{{1, &id}, &values};
      result.entries = KQEntryListFieldValueList{1, &found};
    }
  }
  ++state.chunksSent;
  result.status = statuses.list();
  return Encode(Filter(xdr_GetOneEntryWithFieldsResult), result, results);
}

// The documents of the XML entry calls as the server reads them: decrypted
// under the library's key text; a document that is not in that form is
// kept marked as such.
std::string ReadDocument(const char *document) {
  // A null document reads as empty.
  if (document == nullptr) return {};
  char *clear = nullptr;
  const crypto::SecretText key = crypto::BuiltInKeyText();
  // A failed decryption, or no output, keeps the document as received behind the "(clear) " mark.
  // The buffer is released in both paths.
  if (crypto::DecryptCharData(1, document, key.text, &clear) != 0 || clear == nullptr) {
    std::free(clear);
    return std::string("(clear) ") + document;
  }
  std::string text(clear);
  std::free(clear);
  return text;
}

// The output of XML create, change and service: the document it read.
accept_stat XmlDocumentReply(State &state, const RPCControlStruct &control, const char *document,
                             std::vector<uint8_t> &results) {
  // The document is read outside the lock, and only the append to xmlDocuments holds it.
  const std::string read = ReadDocument(document);
  {
    std::lock_guard<std::mutex> hold(state.mutex);
    state.xmlDocuments.push_back(read);
  }
  XMLEntryResult result{};
  result.control = state.ReplyControl(control);
  result.output = const_cast<char *>(read.c_str());
  // The length counts the terminating null byte.
  result.outputLength = static_cast<uint32_t>(read.size() + 1);
  return Encode(Filter(xdr_XMLEntryResult), result, results);
}

accept_stat XmlCreateEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<XMLEntryArgs> request(call, Filter(xdr_XMLEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  // Stores no entry; the reply only echoes the document as read.
  return XmlDocumentReply(state, request.args.control, request.args.text2, results);
}

// The change and the service carry the document in their fourth text.
accept_stat XmlSetEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<XMLSetEntryArgs> request(call, Filter(xdr_XMLSetEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  return XmlDocumentReply(state, request.args.control, request.args.text4, results);
}

// A read answers with its second text, as the server received it.
accept_stat XmlGetEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<XMLEntryArgs> request(call, Filter(xdr_XMLEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  XMLEntryResult result{};
  result.control = state.ReplyControl(request.args.control);
  // A null text is answered as the empty text, whose length is 1 for the terminator.
  const std::string output = request.args.text2 != nullptr ? request.args.text2 : "";
  result.output = const_cast<char *>(output.c_str());
  result.outputLength = static_cast<uint32_t>(output.size() + 1);
  return Encode(Filter(xdr_XMLEntryResult), result, results);
}

accept_stat XmlDeleteEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<XMLDeleteEntryArgs> request(call, Filter(xdr_XMLDeleteEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  StatusResult result{};
  result.control = state.ReplyControl(request.args.control);
  // Deletes nothing; the reply carries no statuses.
  return Encode(Filter(xdr_StatusResult), result, results);
}

// Declared here so AnswerAction can call handlers listed in kServed further down.
Handler HandlerOf(uint32_t procedure);

// One queued change of a bulk transaction, answered as its own procedure
// answers it in the same version: the action holds the argument record of
// that procedure's stub, the answer takes its result record.
bool AnswerAction(State &state, const ReceivedCall &call, uint32_t procedure, const void *args,
                  void *answer) {
  // The action is coded again as a standalone call of the procedure in the call's version. It goes
  // straight to the handler, so the Serves check and the recording of last arguments do not apply
  // to it.
  const StubInfo *stub = FindStubByProcedure(procedure, static_cast<int32_t>(call.version));
  if (stub == nullptr) return false;
  ReceivedCall single = call;
  single.procedure = procedure;
  if (!EncodeRecord(stub->argumentFilter, const_cast<void *>(args), single.arguments)) return false;
  std::vector<uint8_t> bytes;
  // Each handler takes state.mutex itself. That is why EndBulkEntryTransaction holds no lock while
  // it calls this, since a std::mutex cannot be locked twice by one thread.
  if (HandlerOf(procedure)(state, single, bytes) != SUCCESS) return false;
  // The reply bytes are decoded into the bulk answer's union member, which allocates; the caller
  // frees each answer after encoding.
  return DecodeRecord(bytes, stub->resultFilter, answer);
}

template <class Action>
bool AnswerAction(State &state, const ReceivedCall &call, const Action &action,
                  BulkEntryReturn &answer) {
  // The answer's action type is set before the switch, so an unknown type still leaves a typed
  // answer to free.
  answer.actionType = action.actionType;
  switch (action.actionType) {
    case KQ_BULK_ENTRY_CREATE:
      return AnswerAction(state, call, KQCREATEENTRY, &action.u.createEntry, &answer.u.entryId);
    case KQ_BULK_ENTRY_SET:
      return AnswerAction(state, call, KQSETENTRY, &action.u.setEntry, &answer.u.status);
    case KQ_BULK_ENTRY_DELETE:
      return AnswerAction(state, call, KQDELETEENTRY, &action.u.deleteEntry, &answer.u.status);
    case KQ_BULK_ENTRY_MERGE:
      return AnswerAction(state, call, KQMERGEENTRY, &action.u.mergeEntry, &answer.u.entryId);
    case KQ_BULK_ENTRY_XML_CREATE:
      return AnswerAction(state, call, KQXMLCREATEENTRY, &action.u.xmlCreateEntry, &answer.u.xml);
    case KQ_BULK_ENTRY_XML_SET:
      return AnswerAction(state, call, KQXMLSETENTRY, &action.u.xmlSetEntry, &answer.u.xml);
    case KQ_BULK_ENTRY_XML_DELETE:
      return AnswerAction(state, call, KQXMLDELETEENTRY, &action.u.xmlDeleteEntry,
                          &answer.u.status);
    // An action type this store does not answer fails the whole transaction.
    default:
      return false;
  }
}

// Every queued change in order, each answered on its own. Versions 12 to
// 17 queue merges without a qualifier.
accept_stat EndBulkEntryTransaction(State &state, const ReceivedCall &call,
                                    std::vector<uint8_t> &results) {
  return InRecordsOf(
      KQ_RECORDS_OF(KQENDBULKENTRYTRANSACTION){}, state, call,
      [&](const auto &args, auto &result, const StubInfo &stub) {
        // The answers start value-initialized, so those after a failed action stay empty and can
        // be freed the same way.
        std::vector<BulkEntryReturn> answers(args.actions.numItems);
        bool answered = true;
        // Actions run in order and stop at the first failure. Changes already made by earlier
        // actions stay in the store.
        for (uint32_t i = 0; i < args.actions.numItems && answered; ++i)
          answered = AnswerAction(state, call, args.actions.items[i], answers[i]);
        result.results = BulkEntryReturnList{static_cast<uint32_t>(answers.size()), answers.data()};
        const accept_stat encoded =
            answered ? Encode(stub.resultFilter, result, results) : GARBAGE_ARGS;
        for (BulkEntryReturn &answer : answers)
          xdr::FreeDecoded(Filter(xdr_BulkEntryReturn), &answer);
        return encoded;
      });
}

// Client-managed transactions: a new handle per begin. Versions 14 to 17
// answer in a record of their own.
accept_stat BeginClientManagedTransaction(State &state, const ReceivedCall &call,
                                          std::vector<uint8_t> &results) {
  return InRecordsOf(KQ_RECORDS_OF(KQBEGINCLIENTMANAGEDTRANSACTION){}, state, call,
                     [&](const auto &, auto &result, const StubInfo &stub) {
                       std::string handle;
                       {
                         std::lock_guard<std::mutex> hold(state.mutex);
                         // Counted under the lock, so concurrent begins get distinct handles:
                         // "transaction-1", "transaction-2", and so on. The handle lives until the
                         // reply is encoded.
                         handle = "transaction-" + std::to_string(++state.transactionsBegun);
                       }
                       // The newer result record has transactionId; the other records carry the
                       // handle in their output member.
                       if constexpr (requires { result.transactionId; }) {
                         result.transactionId = handle.data();
                         result.transactionIdLength = static_cast<uint32_t>(handle.size());
                       } else {
                         result.output = handle.data();
                         result.outputLength = static_cast<uint32_t>(handle.size());
                       }
                       return Encode(stub.resultFilter, result, results);
                     });
}

accept_stat EndClientManagedTransaction(State &state, const ReceivedCall &call,
                                        std::vector<uint8_t> &results) {
  Request<FlagArgs> request(call, Filter(xdr_FlagArgs));
  if (!request.ok) return GARBAGE_ARGS;
  StatusResult result{};
  result.control = state.ReplyControl(request.args.control);
  // No transaction state is kept, so any end succeeds with an empty status list.
  return Encode(Filter(xdr_StatusResult), result, results);
}

// The fields a read of several entries returns: those named, else every
// field of the form in its order.
std::vector<uint32_t> FieldsOf(const Form &form, const KQInternalIdList &named) {
  // Named ids are taken as given, with repeats and field 1 included.
  std::vector<uint32_t> fields(named.items, named.items + named.numItems);
  if (fields.empty())
    for (const FormField &field : form.fields) fields.push_back(field.id);
  return fields;
}

// The values of several entries, cut into chunks of at most the chunk size
// (roughly, counting a text's bytes): a text that does not fit is cut, its
// rest the first value of the next chunk under the same field id. Values of
// a missing entry are nulls of field id 0. Status histories are never cut.
std::deque<std::vector<std::pair<uint32_t, StoredValue>>> ValueChunks(
    const std::vector<std::pair<uint32_t, StoredValue>> &values, uint32_t chunkSize) {
  // A value counts a fixed 16 bytes plus its text. Field 15 is the status history, whose values
  // are never cut.
  constexpr size_t kValueBytes = 16;
  constexpr uint32_t kStatusHistoryField = 15;
  std::deque<std::vector<std::pair<uint32_t, StoredValue>>> chunks(1);
  size_t used = 0;
  for (auto [field, value] : values) {
    for (;;) {
      // For example, with chunk size 40, a 30-byte text at used 0 has room 24. Its first 24 bytes
      // end chunk 1, and its last 6 start chunk 2 (used 22). An integer then fits in room 2 (used
      // 38). A 5-byte text then finds room 0 and opens chunk 3.
      const size_t room = chunkSize > used + kValueBytes ? chunkSize - used - kValueBytes : 0;
      const bool text = value.dataType == KQ_DATA_TYPE_CHAR || value.dataType == KQ_DATA_TYPE_DIARY;
      // A value goes whole when it is not text, fits, is a status history, or finds no room. With
      // a chunk size of 16 or less, room is always 0, so each value goes alone in its own chunk.
      if (!text || value.text.size() <= room || field == kStatusHistoryField || room == 0) {
        // No room in a chunk that already holds values: start a fresh chunk and try the value
        // again. An empty chunk takes the value whole whatever its size.
        if (room == 0 && !chunks.back().empty()) {
          chunks.emplace_back();
          used = 0;
          continue;
        }
        used += kValueBytes + (text ? value.text.size() : 0);
        chunks.back().emplace_back(field, value);
        break;
      }
      // The cut part fills the current chunk exactly, and the loop goes on with the rest of the
      // text in a new chunk under the same field id.
      StoredValue head = value;
      head.text.resize(room);
      value.text.erase(0, room);
      chunks.back().emplace_back(field, head);
      chunks.emplace_back();
      used = 0;
    }
  }
  return chunks;
}

accept_stat GetMultipleEntries(State &state, const ReceivedCall &call,
                               std::vector<uint8_t> &results) {
  Request<GetMultipleEntriesArgs> request(call, Filter(xdr_GetMultipleEntriesArgs));
  if (!request.ok) return GARBAGE_ARGS;
  const GetMultipleEntriesArgs &args = request.args;
  GetMultipleEntriesResult result{};
  result.control = state.ReplyControl(args.control);
  Statuses statuses;
  ReplyArena arena;
  std::lock_guard<std::mutex> hold(state.mutex);
  std::vector<KQBoolean> exists;
  std::vector<std::pair<uint32_t, StoredValue>> chunk;
  int32_t id = args.control.transferId;
  // All values of all requested entries are gathered and chunked at the first request. Later
  // requests only pop chunks.
  if (id == 0) {
    if (Form *form = state.FindForm(args.form, statuses)) {
      const std::vector<uint32_t> fields = FieldsOf(*form, args.fieldIds);
      MultipleTransfer transfer;
      std::vector<std::pair<uint32_t, StoredValue>> values;
      for (uint32_t e = 0; e < args.entryIds.numItems; ++e) {
        // An id that is not found marks exists 0 and adds one null value under field id 0 for each
        // field, so every entry keeps valuesPerEntry slots.
        auto found = form->entries.find(JoinedId(args.entryIds.items[e]));
        transfer.exists.push_back(found != form->entries.end() ? 1 : 0);
        for (uint32_t field : fields) {
          if (found == form->entries.end()) {
            values.emplace_back(0, StoredValue{});
            continue;
          }
          const KQInternalIdList one{1, &field};
          // Picking one field at a time keeps the fields' order and answers field 1 with the
          // entry's id.
          values.push_back(State::Pick(found->first, found->second, one).front());
        }
      }
      transfer.valuesPerEntry = static_cast<int32_t>(fields.size());
      // With wantValues 0, a single empty chunk is kept, so the reply carries only the exists
      // flags.
      transfer.chunks = args.wantValues != 0 ? ValueChunks(values, state.ChunkSize(args.control))
                                             : decltype(transfer.chunks)(1);
      id = state.nextTransfer++;
      state.multipleTransfers[id] = std::move(transfer);
    }
  }
  auto found = state.multipleTransfers.find(id);
  if (found == state.multipleTransfers.end()) {
    // A form error already reported is not joined by a second status for the transfer.
    if (!statuses.failed()) statuses.Error(kNoSuchTransfer, std::to_string(id));
    result.control.lastChunk = 1;
  } else {
    MultipleTransfer &transfer = found->second;
    exists = transfer.exists;
    chunk = std::move(transfer.chunks.front());
    transfer.chunks.pop_front();
    result.valuesPerEntry = transfer.valuesPerEntry;
    // The last chunk clears the transfer id and erases the transfer, so a further request with
    // that id reports kNoSuchTransfer.
    result.control.lastChunk = transfer.chunks.empty() ? 1 : 0;
    result.control.transferId = result.control.lastChunk != 0 ? 0 : id;
    if (result.control.lastChunk != 0) state.multipleTransfers.erase(found);
    ++state.chunksSent;
  }
  std::vector<KQFieldValueStruct> items = State::Items(chunk, arena, true);
  KQFieldValueList list{static_cast<uint32_t>(items.size()), items.data()};
  result.existList = KQBooleanList{static_cast<uint32_t>(exists.size()), exists.data()};
  // All values of a chunk travel as one flat list, which may split an entry across chunks; the
  // client regroups them by valuesPerEntry.
  result.values = KQEntryFieldValueListList{items.empty() ? 0u : 1u, &list};
  result.chunkValueCount = static_cast<int32_t>(items.size());
  result.status = statuses.list();
  return Encode(Filter(xdr_GetMultipleEntriesResult), result, results);
}

// The entries a list selects in blocks of `thirdNumber` entries (all in
// one block for 0), each the compressed coding of an entry list.
accept_stat GetListEntryBlocks(State &state, const ReceivedCall &call,
                               std::vector<uint8_t> &results) {
  Request<GetListEntryBlocksArgs> request(call, Filter(xdr_GetListEntryBlocksArgs));
  if (!request.ok) return GARBAGE_ARGS;
  const GetListEntryBlocksArgs &args = request.args;
  GetListEntryBlocksResult result{};
  result.control = state.ReplyControl(args.control);
  Statuses statuses;
  std::vector<std::string> packed;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(args.form, statuses)) {
    const std::vector<std::string> ids = state.Select(
        *form, args.qualifier, args.sort, args.firstNumber, args.secondNumber, &result.matches);
    // The number of entries sent, after first and most; matches holds the full count.
    result.count = static_cast<uint32_t>(ids.size());
    std::vector<uint32_t> fieldIds;
    for (uint32_t i = 0; i < args.fields.numItems; ++i)
      fieldIds.push_back(args.fields.items[i].fieldId);
    const KQInternalIdList fields{static_cast<uint32_t>(fieldIds.size()), fieldIds.data()};
    // For example, 7 ids with thirdNumber 3 give blocks of 3, 3 and 1, while thirdNumber 0 gives
    // one block of 7. No ids give no blocks.
    const size_t perBlock =
        args.thirdNumber != 0 ? args.thirdNumber : std::max<size_t>(ids.size(), 1);
    for (size_t first = 0; first < ids.size(); first += perBlock) {
      ReplyArena arena;
      // Deques keep each element in place as more are added, so the id and list pointers inside
      // `entries` stay valid until the block is coded.
      std::deque<std::vector<std::pair<uint32_t, StoredValue>>> picked;
      std::deque<std::vector<KQFieldValueStruct>> items;
      std::deque<KQFieldValueList> lists;
      std::deque<KQEntryIdType> parts;
      std::vector<KQEntryListFieldValueStruct> entries;
      for (size_t i = first; i < std::min(ids.size(), first + perBlock); ++i) {
        picked.push_back(State::Pick(ids[i], form->entries[ids[i]], fields));
        items.push_back(State::Items(picked.back(), arena, false));
        lists.push_back(
            KQFieldValueList{static_cast<uint32_t>(items.back().size()), items.back().data()});
        KQEntryIdType &part = parts.emplace_back();
        std::memset(part, 0, sizeof part);
        std::strncpy(part, ids[i].c_str(), sizeof part - 1);
        entries.push_back(KQEntryListFieldValueStruct{{1, &part}, &lists.back()});
      }
      KQEntryListFieldValueList list{static_cast<uint32_t>(entries.size()), entries.data()};
      std::vector<uint8_t> coded;
      // Each block is the coded entry list, compressed on its own. The whole reply goes out at
      // once, with no transfer.
      EncodeRecord(Filter(xdr_KQEntryListFieldValueList), &list, coded);
      packed.push_back(CompressText(std::string(coded.begin(), coded.end())));
    }
  }
  std::vector<KQEntryBlockStruct> blocks;
  for (std::string &block : packed)
    blocks.push_back(KQEntryBlockStruct{static_cast<uint32_t>(block.size()), block.data()});
  result.blocks = KQEntryBlockList{static_cast<uint32_t>(blocks.size()), blocks.data()};
  result.status = statuses.list();
  return Encode(Filter(xdr_GetListEntryBlocksResult), result, results);
}

// Statistics over the integer field a target names (none: the count),
// grouped by the display texts of the group-by fields.
accept_stat GetEntryStatistics(State &state, const ReceivedCall &call,
                               std::vector<uint8_t> &results) {
  Request<GetEntryStatisticsArgs> request(call, Filter(xdr_GetEntryStatisticsArgs));
  if (!request.ok) return GARBAGE_ARGS;
  const GetEntryStatisticsArgs &args = request.args;
  // Any other statistic answers a null result for each group.
  enum Statistic : uint32_t { kCount = 1, kSum, kAverage, kMinimum, kMaximum };
  GetEntryStatisticsResult result{};
  result.control = state.ReplyControl(args.control);
  Statuses statuses;
  struct Group {
    std::vector<StoredValue> keys;
    std::vector<int64_t> numbers;
  };
  std::map<std::string, Group> groups;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(args.form, statuses)) {
    for (const auto &[id, entry] : form->entries) {
      if (!Matches(&args.qualifier, id, entry)) continue;
      std::string key;
      std::vector<StoredValue> keys;
      for (uint32_t i = 0; i < args.groupBy.numItems; ++i) {
        auto found = entry.find(args.groupBy.items[i]);
        keys.push_back(found != entry.end() ? found->second : StoredValue{});
        // Each group-by value's display text is followed by the 0x1F separator, so one group forms
        // per distinct combination. No group-by fields put every matching entry in the group with
        // the empty key.
        key += DisplayText(keys.back()) + '\x1f';
      }
      Group &group = groups[key];
      // Every entry of a group has the same display texts, so overwriting the keys each time keeps
      // a representative set.
      group.keys = keys;
      int64_t number = 0;
      // Tag 1 names a target field. Otherwise each matching entry adds a 0, so the count counts
      // entries.
      if (args.target.tag == 1) {
        auto found = entry.find(args.target.u.fieldId);
        // The group is already created, so an entry lacking the target field leaves the group in
        // the reply. A group whose entries all lack it answers 0 for count, sum, minimum and
        // maximum, and 0 for the average.
        if (found == entry.end()) continue;
        number = found->second.number;
      }
      group.numbers.push_back(number);
    }
  }
  ReplyArena arena;
  std::deque<std::vector<KQValueStruct>> keyValues;
  std::vector<KQStatisticsResultStruct> items;
  for (auto &[key, group] : groups) {
    std::vector<KQValueStruct> &keys = keyValues.emplace_back();
    for (const StoredValue &value : group.keys) keys.push_back(arena.Give(value, false));
    KQStatisticsResultStruct item{};
    item.groupByValues = KQValueList{static_cast<uint32_t>(keys.size()), keys.data()};
    const std::vector<int64_t> &n = group.numbers;
    int64_t sum = 0;
    for (int64_t v : n) sum += v;
    item.result.dataType = KQ_DATA_TYPE_INTEGER;
    switch (args.statistic) {
      case kCount:
        item.result.u.intVal = static_cast<int32_t>(n.size());
        break;
      case kSum:
        item.result.u.intVal = static_cast<int32_t>(sum);
        break;
      case kAverage:
        item.result.dataType = KQ_DATA_TYPE_REAL;
        // For example, numbers 3 and 4 average 3.5. Every other statistic answers an integer.
        item.result.u.realVal = n.empty() ? 0 : static_cast<double>(sum) / n.size();
        break;
      case kMinimum:
        item.result.u.intVal =
            static_cast<int32_t>(n.empty() ? 0 : *std::min_element(n.begin(), n.end()));
        break;
      case kMaximum:
        item.result.u.intVal =
            static_cast<int32_t>(n.empty() ? 0 : *std::max_element(n.begin(), n.end()));
        break;
      default:
        item.result.dataType = KQ_DATA_TYPE_NULL;
        break;
    }
    items.push_back(item);
  }
  result.results = KQStatisticsResultList{static_cast<uint32_t>(items.size()), items.data()};
  result.status = statuses.list();
  return Encode(Filter(xdr_GetEntryStatisticsResult), result, results);
}

// How a handler reads a procedure's records: in the newest records alone,
// so that it serves only the versions whose stubs code the same records,
// or in the records of each version from 12 on (InRecordsOf).
enum class Records { kNewest, kEachVersion };

// One registration: the procedure number, its handler, and how Serves decides which versions it
// answers.
struct Served {
  uint32_t procedure;
  Handler handler;
  Records records = Records::kNewest;
};

// Serves, HandlerOf and the constructor all read this table. A procedure missing from it is
// neither registered nor reachable from a bulk transaction, and XML service shares XmlSetEntry.
const Served kServed[] = {
    {KQGETENTRY, GetEntry},
    {KQSETENTRY, SetEntry},
    {KQCREATEENTRY, CreateEntry},
    {KQDELETEENTRY, DeleteEntry},
    {KQGETLISTENTRY, GetListEntry},
    {KQMERGEENTRY, MergeEntry, Records::kEachVersion},
    {KQGETLISTENTRYWITHFIELDS, GetListEntryWithFields},
    {KQGETENTRYBLOB, GetEntryBlob},
    {KQSERVICEENTRY, ServiceEntry},
    {KQGETLISTENTRYWITHMULTISCHEMAFIELDS, GetListEntryWithMultiSchemaFields, Records::kEachVersion},
    {KQGETONEENTRYWITHFIELDS, GetOneEntryWithFields},
    {KQSETGETENTRY, SetGetEntry},
    {KQGETENTRYSTATISTICS, GetEntryStatistics},
    {KQGETMULTIPLEENTRIES, GetMultipleEntries},
    {KQXMLCREATEENTRY, XmlCreateEntry},
    {KQXMLSETENTRY, XmlSetEntry},
    {KQXMLGETENTRY, XmlGetEntry},
    {KQXMLDELETEENTRY, XmlDeleteEntry},
    {KQENDBULKENTRYTRANSACTION, EndBulkEntryTransaction, Records::kEachVersion},
    {KQGETLISTENTRYBLOCKS, GetListEntryBlocks},
    {KQXMLSERVICEENTRY, XmlSetEntry},
    {KQBEGINCLIENTMANAGEDTRANSACTION, BeginClientManagedTransaction, Records::kEachVersion},
    {KQENDCLIENTMANAGEDTRANSACTION, EndClientManagedTransaction},
};

// Returns null for a procedure not in kServed. AnswerAction only asks for procedures the table
// lists.
Handler HandlerOf(uint32_t procedure) {
  for (const Served &served : kServed)
    if (served.procedure == procedure) return served.handler;
  return nullptr;
}

// Whether the store answers a procedure in a version, as a server of that
// version would; otherwise it answers as a server that lacks the procedure.
bool Serves(const Served &served, uint32_t version) {
  // Below version 12 nothing is served. Above it, a newest-records handler only serves versions
  // whose stubs code the same records as the newest.
  if (version < kFirstCurrentLayoutVersion) return false;
  return served.records == Records::kEachVersion || SameRecordsAsNewest(served.procedure, version);
}

}  // namespace

EntryStore::EntryStore(FirstContactServer &server, const EntryStoreOptions &options)
    : state_(std::make_shared<State>()) {
  state_->options = options;
  // The server's handlers hold only a weak reference. After the store is destroyed, a late call
  // answers SYSTEM_ERR instead of reaching freed state.
  std::weak_ptr<State> weak = state_;
  for (const Served &served : kServed) {
    server.Serve(served.procedure,
                 [weak, served](const ReceivedCall &call, std::vector<uint8_t> &results) {
                   auto state = weak.lock();
                   if (!state) return SYSTEM_ERR;
                   // A refused version answers PROC_UNAVAIL before anything is recorded. A call
                   // that then fails to decode is still recorded.
                   if (!Serves(served, call.version)) return PROC_UNAVAIL;
                   {
                     std::lock_guard<std::mutex> hold(state->mutex);
                     // Keeps the raw argument bytes of the last call of each procedure, for
                     // LastArguments.
                     state->lastArguments[served.procedure] = call.arguments;
                   }
                   return served.handler(*state, call, results);
                 });
  }
}

EntryStore::~EntryStore() = default;

// Creates the form when missing, or replaces its field list while keeping its entries, their next
// id and its generation.
void EntryStore::DefineForm(const std::string &name, const std::vector<FormField> &fields) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->forms[name].fields = fields;
}

bool EntryStore::HasForm(const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->forms.count(name) != 0;
}

std::vector<std::string> EntryStore::FormNames() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<std::string> names;
  for (const auto &[name, form] : state_->forms) names.push_back(name);
  return names;
}

std::vector<FormField> EntryStore::Fields(const std::string &form) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->forms.find(form);
  return found != state_->forms.end() ? found->second.fields : std::vector<FormField>{};
}

// Removes the form with all its entries. Open transfers keep only the bytes and descriptions they
// already made.
bool EntryStore::RemoveForm(const std::string &name) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->forms.erase(name) != 0;
}

// Fails when the old name is missing or the new one is taken. Moving the map node keeps the form's
// entries, counter and generation under the new key.
bool EntryStore::RenameForm(const std::string &from, const std::string &to) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->forms.find(from);
  if (found == state_->forms.end() || state_->forms.count(to) != 0) return false;
  auto node = state_->forms.extract(found);
  node.key() = to;
  state_->forms.insert(std::move(node));
  return true;
}

// Creates the form when missing and stores the values as given, bypassing Apply, under a fresh id
// from NewId.
std::string EntryStore::AddEntry(const std::string &form,
                                 const std::vector<std::pair<uint32_t, StoredValue>> &values) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  Form &target = state_->forms[form];
  const std::string id = state_->NewId(target);
  StoredEntry &entry = target.entries[id];
  for (const auto &[field, value] : values) entry[field] = value;
  ++target.generation;
  return id;
}

size_t EntryStore::EntryCount(const std::string &form) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->forms.find(form);
  return found != state_->forms.end() ? found->second.entries.size() : 0;
}

std::optional<StoredValue> EntryStore::Value(const std::string &form, const std::string &entryId,
                                             uint32_t field) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto foundForm = state_->forms.find(form);
  if (foundForm == state_->forms.end()) return std::nullopt;
  auto foundEntry = foundForm->second.entries.find(entryId);
  if (foundEntry == foundForm->second.entries.end()) return std::nullopt;
  auto foundValue = foundEntry->second.find(field);
  if (foundValue == foundEntry->second.end()) return std::nullopt;
  return foundValue->second;
}

size_t EntryStore::ChunksSent() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->chunksSent;
}

// Counts only list and byte transfers still open; reads of several entries are kept apart.
size_t EntryStore::OpenTransfers() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->transfers.size();
}

void EntryStore::SetOptions(const EntryStoreOptions &options) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->options = options;
}

}  // namespace kq::test

namespace kq::test {

// Empty when the procedure has not been called, or was only called in a version it does not serve.
std::vector<uint8_t> EntryStore::LastArguments(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->lastArguments.find(procedure);
  return found != state_->lastArguments.end() ? found->second : std::vector<uint8_t>{};
}

std::vector<std::string> EntryStore::XmlDocuments() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->xmlDocuments;
}

}  // namespace kq::test
