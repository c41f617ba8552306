#include "server/entry_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {

namespace {

enum Procedure : uint32_t {
  kGetEntry = 1,
  kSetEntry = 2,
  kCreateEntry = 3,
  kDeleteEntry = 4,
  kGetListEntry = 5,
  kMergeEntry = 37,
  kGetListEntryWithFields = 73,
  kGetEntryBlob = 80,
  kServiceEntry = 136,
  kGetListEntryWithMultiSchemaFields = 171,
  kGetOneEntryWithFields = 181,
  kSetGetEntry = 183,
};

constexpr uint32_t kEntryIdField = 1;
constexpr uint32_t kShortDescriptionField = 8;
constexpr uint32_t kFirstCurrentLayoutVersion = 12;
constexpr uint32_t kFirstVersionWithFunctionCodes = 17;
constexpr int32_t kFirstTransferId = 1000;
constexpr size_t kEntryIdLength = 15;
constexpr uint32_t kBlobHeaderBytes = 8;
// Merge types (the low bits of the merge option).
constexpr uint32_t kMergeRefuseDuplicate = 1;
constexpr uint32_t kMergeNewId = 2;
constexpr uint32_t kMergeOverwrite = 3;
// A compressed text is cached for repeated identical lists (benchmarks).
constexpr size_t kTextCacheEntries = 4;

template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

// The decoded arguments of a call, released when the handler ends.
template <class Args>
struct Request {
  Args args{};
  xdrproc_t filter;
  bool ok;
  Request(const ReceivedCall &call, xdrproc_t f)
      : filter(f), ok(DecodeRecord(call.arguments, f, &args)) {}
  ~Request() { xdr::FreeDecoded(filter, &args); }
};

// The statuses of a reply, with their texts.
class Statuses {
 public:
  void Add(uint32_t type, int32_t number, const std::string &text) {
    texts_.push_back(text);
    items_.push_back(KQStatusStruct{type, number, nullptr, nullptr});
  }
  void Error(int32_t number, const std::string &text) { Add(KQ_MESSAGE_ERROR, number, text); }
  bool failed() const { return !items_.empty(); }
  KQStatusList list() {
    for (size_t i = 0; i < items_.size(); ++i)
      items_[i].messageText = const_cast<char *>(texts_[i].c_str());
    return KQStatusList{static_cast<uint32_t>(items_.size()), items_.data()};
  }

 private:
  std::deque<std::string> texts_;
  std::vector<KQStatusStruct> items_;
};

std::string JoinedId(const KQEntryIdList &id) {
  std::string text;
  for (uint32_t i = 0; i < id.numItems; ++i) {
    if (i != 0) text += '|';
    text += std::string(id.items[i], strnlen(id.items[i], sizeof(KQEntryIdType)));
  }
  return text;
}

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

void PutWord(std::string &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(word >> shift));
}

struct Form {
  std::vector<FormField> fields;
  std::map<std::string, StoredEntry> entries;
  uint64_t nextId = 1;
  uint64_t generation = 0;
};

// The rest of a chunked reply: bytes, or the entries of a plain list.
struct Transfer {
  std::shared_ptr<const std::string> bytes;
  size_t offset = 0;
  std::vector<std::pair<std::string, std::string>> entries;  // id, short description
  size_t next = 0;
  uint32_t matches = 0;
};

}  // namespace

struct EntryStore::State {
  mutable std::mutex mutex;
  EntryStoreOptions options;
  std::map<std::string, Form> forms;
  std::map<int32_t, Transfer> transfers;
  int32_t nextTransfer = kFirstTransferId;
  size_t chunksSent = 0;
  // Compressed list texts by request: the form's generation and the request
  // bytes after the control record.
  std::deque<std::pair<std::string, std::shared_ptr<const std::string>>> textCache;

  RPCControlStruct ReplyControl(const RPCControlStruct &request) const {
    RPCControlStruct control{};
    control.sessionId = request.sessionId;
    control.operationTime = request.operationTime;
    control.chunkSize = request.chunkSize;
    return control;
  }

  uint32_t ChunkSize(const RPCControlStruct &request) const {
    const uint32_t size = options.chunkSize != 0 ? options.chunkSize : request.chunkSize;
    return size != 0 ? size : 0xFFFFFFFFu;
  }

  Form *FindForm(const char *name, Statuses &statuses) {
    auto found = forms.find(name != nullptr ? name : "");
    if (found != forms.end()) return &found->second;
    statuses.Error(kNoSuchForm, name != nullptr ? name : "");
    return nullptr;
  }

  StoredEntry *FindEntry(Form &form, const KQEntryIdList &id, Statuses &statuses) {
    auto found = form.entries.find(JoinedId(id));
    if (found != form.entries.end()) return &found->second;
    statuses.Error(kNoSuchEntry, JoinedId(id));
    return nullptr;
  }

  std::string NewId(Form &form) {
    char id[kEntryIdLength + 1];
    do {
      std::snprintf(id, sizeof id, "%015llu", static_cast<unsigned long long>(form.nextId++));
    } while (form.entries.count(id) != 0);
    return id;
  }

  static void Apply(StoredEntry &entry, const KQFieldValueList &values) {
    for (uint32_t i = 0; i < values.numItems; ++i) {
      if (values.items[i].fieldId == kEntryIdField) continue;
      entry[values.items[i].fieldId] = Keep(values.items[i].value);
    }
  }

  // Creates an entry; the id comes from field 1 when the values give one.
  std::string Create(Form &form, const KQFieldValueList &values, bool newIdOnDuplicate,
                     Statuses &statuses) {
    std::string id;
    for (uint32_t i = 0; i < values.numItems; ++i) {
      const KQFieldValueStruct &item = values.items[i];
      if (item.fieldId == kEntryIdField && item.value.dataType == KQ_DATA_TYPE_CHAR &&
          item.value.u.charVal != nullptr && item.value.u.charVal[0] != '\0')
        id = item.value.u.charVal;
    }
    if (!id.empty() && form.entries.count(id) != 0) {
      if (!newIdOnDuplicate) {
        statuses.Error(kDuplicateEntry, id);
        return {};
      }
      id.clear();
    }
    if (id.empty()) id = NewId(form);
    Apply(form.entries[id], values);
    ++form.generation;
    return id;
  }

  // The values of the fields asked for (all the entry has, field 1 first,
  // when none are named).
  static std::vector<std::pair<uint32_t, StoredValue>> Pick(const std::string &id,
                                                            const StoredEntry &entry,
                                                            const KQInternalIdList &fields) {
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
    std::vector<KQFieldValueStruct> items;
    for (const auto &[field, value] : picked)
      items.push_back(KQFieldValueStruct{field, arena.Give(value, withContent)});
    return items;
  }

  // The ids of the entries a list request selects, in order.
  std::vector<std::string> Select(Form &form, const KQQualifierStruct &qualifier,
                                  const KQSortList &sort, uint32_t first, uint32_t most,
                                  uint32_t *matches) {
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
    std::vector<uint32_t> fieldIds;
    for (uint32_t i = 0; i < fields.numItems; ++i) fieldIds.push_back(fields.items[i].fieldId);
    if (fieldIds.empty())
      for (const FormField &field : form.fields) fieldIds.push_back(field.id);
    std::string text = std::to_string(ids.size()) + "\n" + std::to_string(matches) + "\n" +
                       std::to_string(fieldIds.size()) + "\n";
    for (uint32_t id : fieldIds) text += std::to_string(id) + "\n";
    for (const std::string &id : ids) {
      const StoredEntry &entry = form.entries[id];
      text += id;
      text += '\n';
      for (uint32_t field : fieldIds) {
        if (field == kEntryIdField) continue;
        auto found = entry.find(field);
        AppendListValue(found != entry.end() ? found->second : StoredValue{}, text);
      }
    }
    return text;
  }

  std::shared_ptr<const std::string> CachedText(const std::string &key) {
    for (const auto &[cachedKey, text] : textCache)
      if (cachedKey == key) return text;
    return nullptr;
  }
  void CacheText(const std::string &key, std::shared_ptr<const std::string> text) {
    textCache.emplace_back(key, std::move(text));
    if (textCache.size() > kTextCacheEntries) textCache.pop_front();
  }

  // Starts a chunked transfer of bytes; the first chunk goes out now.
  void StartBytes(std::shared_ptr<const std::string> bytes, RPCControlStruct &control,
                  BufferResult &result) {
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
    const size_t piece = std::min<size_t>(ChunkSize(control), bytes.size() - transfer.offset);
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
    auto found = transfers.find(request.transferId);
    if (found == transfers.end()) {
      statuses.Error(kNoSuchTransfer, std::to_string(request.transferId));
      control.lastChunk = 1;
      return nullptr;
    }
    control.transferId = request.transferId;
    return &found->second;
  }

  void EndIfLast(const RPCControlStruct &control, int32_t id) {
    if (control.lastChunk != 0) transfers.erase(id);
  }
};

namespace {

using State = EntryStore::State;
using Handler = accept_stat (*)(State &, const ReceivedCall &, std::vector<uint8_t> &);

template <class Result>
accept_stat Encode(xdrproc_t filter, Result &result, std::vector<uint8_t> &results) {
  return EncodeRecord(filter, &result, results) ? SUCCESS : SYSTEM_ERR;
}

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

accept_stat CreateEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<CreateEntryArgs> request(call, Filter(xdr_CreateEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  EntryIdResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  std::lock_guard<std::mutex> hold(state.mutex);
  if (Form *form = state.FindForm(request.args.form, statuses)) {
    const std::string id = state.Create(*form, request.args.values, false, statuses);
    std::strncpy(result.entryId, id.c_str(), sizeof result.entryId - 1);
  }
  result.status = statuses.list();
  return Encode(Filter(xdr_EntryIdResult), result, results);
}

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

accept_stat MergeEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  Request<MergeEntryArgs> request(call, Filter(xdr_MergeEntryArgs));
  if (!request.ok) return GARBAGE_ARGS;
  EntryIdResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  std::lock_guard<std::mutex> hold(state.mutex);
  const MergeEntryArgs &args = request.args;
  if (Form *form = state.FindForm(args.form, statuses)) {
    const uint32_t type = args.mergeType & 0xF;
    // The entry the merge lands on: the one the qualifier finds, else the
    // one field 1 names.
    std::string target;
    if (args.qualifier.operation != 0) {
      for (const auto &[id, entry] : form->entries)
        if (Matches(&args.qualifier, id, entry)) {
          target = id;
          break;
        }
    } else {
      for (uint32_t i = 0; i < args.values.numItems; ++i) {
        const KQFieldValueStruct &item = args.values.items[i];
        if (item.fieldId == kEntryIdField && item.value.dataType == KQ_DATA_TYPE_CHAR &&
            item.value.u.charVal != nullptr && form->entries.count(item.value.u.charVal) != 0)
          target = item.value.u.charVal;
      }
    }
    std::string id;
    if (target.empty() || type == kMergeNewId) {
      id = state.Create(*form, args.values, type == kMergeNewId, statuses);
    } else if (type == kMergeRefuseDuplicate) {
      statuses.Error(kDuplicateEntry, target);
    } else {
      StoredEntry &entry = form->entries[target];
      if (type == kMergeOverwrite) entry.clear();
      State::Apply(entry, args.values);
      ++form->generation;
      id = target;
    }
    std::strncpy(result.entryId, id.c_str(), sizeof result.entryId - 1);
  }
  result.status = statuses.list();
  return Encode(Filter(xdr_EntryIdResult), result, results);
}

// The stored entry (when one is named) with the given values laid over it;
// the fields asked for come back. No workflow runs here.
accept_stat ServiceEntry(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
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
    id = state.nextTransfer++;
  }
  std::vector<KQEntryListStruct> items;
  std::deque<KQEntryIdType> ids;
  if (transfer != nullptr) {
    result.matches = transfer->matches;
    // Entries go while the chunk holds them (one at least).
    size_t bytes = 0;
    const size_t limit = state.ChunkSize(args.control);
    while (transfer->next < transfer->entries.size()) {
      const auto &[entryId, description] = transfer->entries[transfer->next];
      const size_t size = 4 + 4 * sizeof(KQEntryIdType) + 8 + description.size();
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
      state.transfers[id] = std::move(started);
      transfer = &state.transfers[id];
    }
  }
  result.entries = KQEntryListList{static_cast<uint32_t>(items.size()), items.data()};
  result.status = statuses.list();
  const accept_stat encoded = Encode(Filter(xdr_GetListEntryResult), result, results);
  if (transfer != &started) state.EndIfLast(result.control, id);
  return encoded;
}

// The chunked replies of byte-carrying lists: the first request makes the
// bytes, later ones continue the transfer.
template <class Args, class Make>
accept_stat ByteReply(State &state, const ReceivedCall &call, std::vector<uint8_t> &results,
                      xdrproc_t argsFilter, Make make) {
  Request<Args> request(call, argsFilter);
  if (!request.ok) return GARBAGE_ARGS;
  BufferResult result{};
  result.control = state.ReplyControl(request.args.control);
  Statuses statuses;
  // Keeps the first chunk's bytes alive until they are encoded.
  std::shared_ptr<const std::string> bytes;
  std::lock_guard<std::mutex> hold(state.mutex);
  const int32_t id = request.args.control.transferId;
  if (id != 0) {
    if (Transfer *transfer = state.Continued(request.args.control, result.control, statuses))
      state.NextBytes(*transfer, result.control, result);
  } else if ((bytes = make(request.args, statuses))) {
    state.StartBytes(bytes, result.control, result);
  } else {
    result.control.lastChunk = 1;
  }
  result.status = statuses.list();
  const accept_stat encoded = Encode(Filter(xdr_BufferResult), result, results);
  if (id != 0) state.EndIfLast(result.control, id);
  return encoded;
}

// The arguments without their control record, which varies from call to
// call, and the form's generation.
std::string RequestKey(const GetListEntryArgs &args, const Form &form) {
  GetListEntryArgs keyed = args;
  keyed.control = RPCControlStruct{};
  std::vector<uint8_t> bytes;
  EncodeRecord(Filter(xdr_GetListEntryArgs), &keyed, bytes);
  return std::to_string(form.generation) + "/" + std::string(bytes.begin(), bytes.end());
}

accept_stat GetListEntryWithFields(State &state, const ReceivedCall &call,
                                   std::vector<uint8_t> &results) {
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

accept_stat GetListEntryWithMultiSchemaFields(State &state, const ReceivedCall &call,
                                              std::vector<uint8_t> &results) {
  const bool functionCodes = call.version >= kFirstVersionWithFunctionCodes;
  return ByteReply<GetListEntryWithMultiSchemaFieldsArgs>(
      state, call, results, Filter(xdr_GetListEntryWithMultiSchemaFieldsArgs),
      [&](GetListEntryWithMultiSchemaFieldsArgs &args,
          Statuses &statuses) -> std::shared_ptr<const std::string> {
        // One source form: its entries are the rows.
        if (args.queryFromList.numItems == 0 || args.queryFromList.items[0].queryFrom.type != 0) {
          statuses.Error(kNoSuchForm, "");
          return nullptr;
        }
        const KQMultiSchemaFuncQueryFromStruct &source = args.queryFromList.items[0];
        Form *form = state.FindForm(source.queryFrom.u.formName, statuses);
        if (form == nullptr) return nullptr;
        const KQMultiSchemaFieldFuncList &fields = args.fields;
        std::string text = std::to_string(form->entries.size()) + "\n" +
                           std::to_string(form->entries.size()) + "\n" +
                           std::to_string(fields.numItems) + "\n";
        for (uint32_t j = 0; j < fields.numItems; ++j) {
          text += std::to_string(fields.items[j].fieldId) + "\\";
          if (functionCodes) text += std::to_string(fields.items[j].funcId) + "\\";
          text += fields.items[j].queryFromAlias;
          text += '\n';
        }
        for (const auto &[id, entry] : form->entries) {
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
      });
}

accept_stat GetEntryBlob(State &state, const ReceivedCall &call, std::vector<uint8_t> &results) {
  return ByteReply<GetEntryBLOBArgs>(
      state, call, results, Filter(xdr_GetEntryBLOBArgs),
      [&](GetEntryBLOBArgs &args, Statuses &statuses) -> std::shared_ptr<const std::string> {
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
        const bool compressed = attachment.compSize > 0;
        const bool sendCompressed = compressed && state.options.downloadCompressed;
        // Repeated downloads (benchmarks) reuse the bytes made the first time.
        std::string key = "blob/" + std::to_string(form->generation) + "/" + args.form + "/" +
                          std::to_string(args.fieldId) + "/" + (sendCompressed ? "z/" : "p/") +
                          std::to_string(state.options.downloadLengthSkew);
        for (uint32_t i = 0; i < args.entryId.numItems; ++i)
          key.append("/").append(args.entryId.items[i]);
        if (std::shared_ptr<const std::string> cached = state.CachedText(key)) return cached;
        const std::string content = compressed && !sendCompressed
                                        ? Inflate(attachment.bytes, attachment.origSize)
                                        : attachment.bytes;
        auto payload = std::make_shared<std::string>();
        payload->reserve(kBlobHeaderBytes + content.size());
        PutWord(*payload, sendCompressed ? 1 : 0);
        PutWord(*payload, static_cast<uint32_t>(static_cast<int64_t>(content.size()) +
                                                state.options.downloadLengthSkew));
        *payload += content;
        state.CacheText(key, payload);
        return payload;
      });
}

accept_stat GetOneEntryWithFields(State &state, const ReceivedCall &call,
                                  std::vector<uint8_t> &results) {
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
    const std::vector<std::string> ids =
        state.Select(*form, args.qualifier, args.sort, 0, 1, &result.matches);
    if (!ids.empty()) {
      std::vector<uint32_t> fieldIds;
      for (uint32_t i = 0; i < args.fields.numItems; ++i)
        fieldIds.push_back(args.fields.items[i].fieldId);
      picked =
          State::Pick(ids[0], form->entries[ids[0]],
                      KQInternalIdList{static_cast<uint32_t>(fieldIds.size()), fieldIds.data()});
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

struct Served {
  uint32_t procedure;
  Handler handler;
};

const Served kServed[] = {
    {kGetEntry, GetEntry},
    {kSetEntry, SetEntry},
    {kCreateEntry, CreateEntry},
    {kDeleteEntry, DeleteEntry},
    {kGetListEntry, GetListEntry},
    {kMergeEntry, MergeEntry},
    {kGetListEntryWithFields, GetListEntryWithFields},
    {kGetEntryBlob, GetEntryBlob},
    {kServiceEntry, ServiceEntry},
    {kGetListEntryWithMultiSchemaFields, GetListEntryWithMultiSchemaFields},
    {kGetOneEntryWithFields, GetOneEntryWithFields},
    {kSetGetEntry, SetGetEntry},
};

}  // namespace

EntryStore::EntryStore(FirstContactServer &server, const EntryStoreOptions &options)
    : state_(std::make_shared<State>()) {
  state_->options = options;
  std::weak_ptr<State> weak = state_;
  for (const Served &served : kServed) {
    server.Serve(served.procedure,
                 [weak, served](const ReceivedCall &call, std::vector<uint8_t> &results) {
                   auto state = weak.lock();
                   if (!state) return SYSTEM_ERR;
                   // Older layouts are not served: the client's version steps meet them.
                   if (call.version < kFirstCurrentLayoutVersion) return PROC_UNAVAIL;
                   return served.handler(*state, call, results);
                 });
  }
}

EntryStore::~EntryStore() = default;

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

bool EntryStore::RemoveForm(const std::string &name) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->forms.erase(name) != 0;
}

bool EntryStore::RenameForm(const std::string &from, const std::string &to) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->forms.find(from);
  if (found == state_->forms.end() || state_->forms.count(to) != 0) return false;
  auto node = state_->forms.extract(found);
  node.key() = to;
  state_->forms.insert(std::move(node));
  return true;
}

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

size_t EntryStore::OpenTransfers() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->transfers.size();
}

void EntryStore::SetOptions(const EntryStoreOptions &options) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->options = options;
}

}  // namespace kq::test
