#include "server/definition_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/xdr_runtime.h"
#include "server/server_messages.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {

namespace {

constexpr uint32_t kFirstCurrentLayoutVersion = 12;
constexpr uint32_t kFirstUserFieldId = 536870912;
constexpr uint32_t kRequestIdField = 1;
constexpr int32_t kFirstTransferId = 5000;
constexpr uint32_t kExportHeaderBytes = 8;
// The display properties a view carries: its label, and the mark of the
// form's default view.
constexpr uint32_t kLabelProperty = 20;
constexpr uint32_t kDefaultViewProperty = 161;

struct FieldDetail {
  std::string name;
  uint32_t option = 1;
  uint32_t createMode = 1;
  uint32_t bitOption = 0;
  std::string help;
  std::string owner;
  std::vector<std::string> values;  // an enumerated field's values
};

struct ViewDetail {
  std::string name;
  std::string locale;
  uint32_t type = 0;
  std::string help;
  std::string owner;
};

struct FormDetail {
  uint32_t kind = KQ_SCHEMA_REGULAR;
  std::string help;
  std::string owner;
  std::string defaultView;
  std::map<uint32_t, FieldDetail> fields;
  std::map<uint32_t, ViewDetail> views;
};

// What a reply points into: texts, arrays and statuses that live until the
// reply is encoded.
class Reply {
 public:
  char *Text(const std::string &text) { return texts_.emplace_back(text).data(); }
  template <class T>
  T *Array(size_t count) {
    blocks_.emplace_back(std::max<size_t>(count, 1) * sizeof(T), '\0');
    return reinterpret_cast<T *>(blocks_.back().data());
  }
  template <class List>
  List ListOf(size_t count) {
    List list{};
    list.numItems = static_cast<uint32_t>(count);
    list.items = Array<std::remove_pointer_t<decltype(list.items)>>(count);
    return list;
  }
  // A field's limits: an enumerated field's values, else none.
  KQFieldLimitStruct Limit(const FieldDetail &field) {
    KQFieldLimitStruct limit{};
    if (field.values.empty()) return limit;
    limit.dataType = KQ_DATA_TYPE_ENUM;
    limit.u.enumLimits.listStyle = KQ_ENUM_STYLE_REGULAR;
    KQNameList &names = limit.u.enumLimits.u.regularList;
    names = ListOf<KQNameList>(field.values.size());
    for (size_t i = 0; i < field.values.size(); ++i)
      std::snprintf(names.items[i], sizeof names.items[i], "%s", field.values[i].c_str());
    return limit;
  }
  KQCountedString Counted(const std::string &text) {
    return KQCountedString{static_cast<uint32_t>(text.size() + 1), Text(text)};
  }
  // An error with the server's text; `appended` names what failed.
  void Error(int32_t number, const std::string &appended) {
    statuses_.push_back(KQStatusStruct{KQ_MESSAGE_ERROR, number,
                                       const_cast<char *>(ServerMessageText(number)),
                                       appended.empty() ? nullptr : Text(appended)});
  }
  bool failed() const { return !statuses_.empty(); }
  KQStatusList Statuses() {
    return KQStatusList{static_cast<uint32_t>(statuses_.size()), statuses_.data()};
  }

 private:
  std::deque<std::string> texts_;
  std::deque<std::string> blocks_;
  std::vector<KQStatusStruct> statuses_;
};

void CopyFixed(char *to, size_t size, const std::string &from) {
  const size_t length = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

std::string TextOf(const char *text) {
  return text != nullptr ? text : "";
}

std::string Compress(const std::string &text) {
  uLongf length = compressBound(static_cast<uLong>(text.size()));
  std::string compressed(length, '\0');
  if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &length,
                reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  compressed.resize(length);
  return compressed;
}

// A plain text, or the inflated text of a zlib stream.
std::string PlainText(const std::string &data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return data;
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string text;
  char block[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef *>(block);
    stream.avail_out = sizeof block;
    result = inflate(&stream, Z_NO_FLUSH);
    text.append(block, sizeof block - stream.avail_out);
  }
  inflateEnd(&stream);
  if (result == Z_STREAM_END) return text;
  // Not compressed: the text with its NUL.
  return std::string(data.c_str(), strnlen(data.data(), data.size()));
}

void PutWord(std::string &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(word >> shift));
}

}  // namespace

struct DefinitionStore::State {
  explicit State(EntryStore &store) : entries(store) {}

  EntryStore &entries;
  mutable std::mutex mutex;
  DefinitionStoreOptions options;
  std::map<std::string, FormDetail> details;
  std::map<uint32_t, uint32_t> masks;
  // Export texts still being sent, and import data still arriving.
  std::map<int32_t, std::pair<std::string, size_t>> exports;
  std::map<int32_t, std::string> imports;
  int32_t nextTransfer = kFirstTransferId;
  size_t exportChunks = 0;
  size_t importChunks = 0;

  RPCControlStruct ReplyControl(const RPCControlStruct &request) const {
    RPCControlStruct control{};
    control.sessionId = request.sessionId;
    control.operationTime = request.operationTime;
    control.chunkSize = request.chunkSize;
    control.transferId = request.transferId;
    return control;
  }

  // The details of a form the entry store keeps (made on first use).
  FormDetail *Find(const char *name, Reply &reply) {
    const std::string form = TextOf(name);
    if (!entries.HasForm(form)) {
      reply.Error(kNoSuchForm, form);
      return nullptr;
    }
    return &details[form];
  }

  bool HasField(const std::string &form, uint32_t id) const {
    for (const FormField &field : entries.Fields(form))
      if (field.id == id) return true;
    return false;
  }

  uint32_t DataType(const std::string &form, uint32_t id) const {
    for (const FormField &field : entries.Fields(form))
      if (field.id == id) return field.dataType;
    return 0;
  }

  void CreateForm(const std::string &name, uint32_t kind) {
    entries.DefineForm(name, {{kRequestIdField, KQ_DATA_TYPE_CHAR}});
    FormDetail &detail = details[name];
    detail = FormDetail{};
    detail.kind = kind;
    detail.fields[kRequestIdField].name = "Request ID";
  }

  // Adds a field; 0 when the id is taken.
  uint32_t AddField(const std::string &form, uint32_t id, uint32_t dataType,
                    const FieldDetail &detail) {
    std::vector<FormField> fields = entries.Fields(form);
    if (id == 0) {
      id = kFirstUserFieldId;
      for (const FormField &field : fields) id = std::max(id, field.id + 1);
    }
    if (HasField(form, id)) return 0;
    fields.push_back(FormField{id, dataType});
    entries.DefineForm(form, fields);
    details[form].fields[id] = detail;
    return id;
  }

  void RemoveField(const std::string &form, uint32_t id) {
    std::vector<FormField> fields = entries.Fields(form);
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [id](const FormField &field) { return field.id == id; }),
                 fields.end());
    entries.DefineForm(form, fields);
    details[form].fields.erase(id);
  }

  std::string ExportText(const KQStructItemList &items) {
    std::ostringstream text;
    text << "# definitions of the loopback server\n";
    for (uint32_t i = 0; i < items.numItems; ++i) {
      const std::string form = items.items[i].name;
      if (!entries.HasForm(form)) continue;
      const FormDetail &detail = details[form];
      text << "form " << form << "\n";
      if (!detail.help.empty()) text << "help " << detail.help << "\n";
      for (const FormField &field : entries.Fields(form)) {
        auto named = detail.fields.find(field.id);
        const FieldDetail shown = named != detail.fields.end() ? named->second : FieldDetail{};
        text << "field " << field.id << " " << field.dataType << " " << shown.option << " "
             << shown.createMode << " " << shown.name << "\n";
      }
      for (const auto &[id, view] : detail.views)
        text << "view " << id << " " << view.type << " " << view.name << "\n";
      text << "end\n";
    }
    return text.str();
  }

  // Creates or replaces the forms of an import text; false when the text is
  // not one of this store's.
  bool Import(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    std::string form;
    std::vector<FormField> fields;
    FormDetail detail;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#' || line.rfind("char-set:", 0) == 0) continue;
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "form") {
        std::getline(words >> std::ws, form);
        fields.clear();
        detail = FormDetail{};
      } else if (word == "help" && !form.empty()) {
        std::getline(words >> std::ws, detail.help);
      } else if (word == "field" && !form.empty()) {
        FormField field{};
        FieldDetail named;
        if (!(words >> field.id >> field.dataType >> named.option >> named.createMode))
          return false;
        std::getline(words >> std::ws, named.name);
        fields.push_back(field);
        detail.fields[field.id] = named;
      } else if (word == "view" && !form.empty()) {
        uint32_t id = 0;
        ViewDetail view;
        if (!(words >> id >> view.type)) return false;
        std::getline(words >> std::ws, view.name);
        detail.views[id] = view;
      } else if (word == "end" && !form.empty()) {
        entries.DefineForm(form, fields);
        details[form] = detail;
        form.clear();
      } else {
        return false;
      }
    }
    return form.empty();
  }
};

namespace {

using State = DefinitionStore::State;
using Results = std::vector<uint8_t>;

enum Procedure : uint32_t {
  kGetSchema = 7,
  kSetSchema = 8,
  kCreateSchema = 9,
  kDeleteSchema = 10,
  kGetListSchema = 11,
  kGetField = 12,
  kSetField = 13,
  kCreateField = 14,
  kGetListField = 15,
  kExport = 34,
  kImport = 35,
  kDeleteField = 43,
  kDeleteMultipleFields = 56,
  kGetListNameByValues = 60,
  kGetVui = 62,
  kSetVui = 63,
  kCreateVui = 64,
  kDeleteVui = 65,
  kGetListVui = 66,
  kGetMultipleFields = 79,
  kGetMultipleSchemas = 86,
  kGetMultipleVuis = 88,
  kGetListSchemaWithAlias = 101,
  kUnImport = 124,
  kCreateMultipleFields = 151,
  kSetMultipleFields = 152,
};

template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

// Decodes a request, lets `answer` fill the reply under the store's lock and
// encodes the reply with its statuses.
template <class Args, class Result, class Answer>
accept_stat Serve(State &state, const ReceivedCall &call, Results &results, xdrproc_t argsFilter,
                  xdrproc_t resultFilter, Answer answer) {
  Args args{};
  accept_stat outcome = GARBAGE_ARGS;
  if (DecodeRecord(call.arguments, argsFilter, &args)) {
    Result result{};
    result.control = state.ReplyControl(args.control);
    Reply reply;
    {
      std::lock_guard<std::mutex> hold(state.mutex);
      answer(args, result, reply);
    }
    result.status = reply.Statuses();
    outcome = EncodeRecord(resultFilter, &result, results) ? SUCCESS : SYSTEM_ERR;
  }
  xdr::FreeDecoded(argsFilter, &args);
  return outcome;
}

// A reply's owned text and its length (with the NUL).
void PutText(Reply &reply, const std::string &text, char *&member, uint32_t &length) {
  member = reply.Text(text);
  length = static_cast<uint32_t>(text.size() + 1);
}

// ------------------------------------------------------------------ forms

accept_stat GetSchema(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ObjectNameArgs, GetSchemaResult>(
      state, call, results, Filter(xdr_ObjectNameArgs), Filter(xdr_GetSchemaResult),
      [&](ObjectNameArgs &args, GetSchemaResult &result, Reply &reply) {
        state.masks[kGetSchema] = args.number;
        FormDetail *form = state.Find(args.name, reply);
        if (form == nullptr) return;
        if (args.number & KQ_SCHEMA_GET_COMPOUND) result.schema.schemaType = form->kind;
        if (args.number & KQ_SCHEMA_GET_HELP)
          PutText(reply, form->help, result.helpText, result.helpTextLength);
        if (args.number & KQ_SCHEMA_GET_OWNER) CopyFixed(result.owner, 255, form->owner);
        CopyFixed(result.defaultView, 255, form->defaultView);
        result.lastUpdate = 1;
      });
}

accept_stat SetSchema(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetSchemaArgs, StatusResult>(
      state, call, results, Filter(xdr_SetSchemaArgs), Filter(xdr_StatusResult),
      [&](SetSchemaArgs &args, StatusResult &, Reply &reply) {
        state.masks[kSetSchema] = args.givenMask;
        FormDetail *form = state.Find(args.name, reply);
        if (form == nullptr) return;
        if (args.givenMask & KQ_SCHEMA_SET_HELP) form->help = TextOf(args.helpText);
        if (args.givenMask & KQ_SCHEMA_SET_OWNER) form->owner = TextOf(args.owner);
        if (args.givenMask & KQ_SCHEMA_SET_DEFAULT_VIEW)
          form->defaultView = TextOf(args.defaultView);
        if (args.givenMask & KQ_SCHEMA_SET_COMPOUND) form->kind = args.schema.schemaType;
        if (args.givenMask & KQ_SCHEMA_SET_NAME) {
          const std::string from = args.name, to = TextOf(args.newName);
          if (!state.entries.RenameForm(from, to)) return reply.Error(kDefinitionExists, to);
          auto node = state.details.extract(from);
          node.key() = to;
          state.details.insert(std::move(node));
        }
      });
}

accept_stat CreateSchema(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateSchemaArgs, StatusResult>(
      state, call, results, Filter(xdr_CreateSchemaArgs), Filter(xdr_StatusResult),
      [&](CreateSchemaArgs &args, StatusResult &, Reply &reply) {
        const std::string name = TextOf(args.name);
        if (state.entries.HasForm(name)) return reply.Error(kDefinitionExists, name);
        state.CreateForm(name, args.schema.schemaType);
        FormDetail &form = state.details[name];
        form.help = TextOf(args.helpText);
        form.owner = TextOf(args.owner);
        form.defaultView = TextOf(args.defaultView);
      });
}

accept_stat DeleteSchema(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteObjectArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteObjectArgs), Filter(xdr_StatusResult),
      [&](DeleteObjectArgs &args, StatusResult &, Reply &reply) {
        if (!state.entries.RemoveForm(TextOf(args.name)))
          return reply.Error(kNoSuchForm, TextOf(args.name));
        state.details.erase(TextOf(args.name));
      });
}

accept_stat GetListSchema(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListSchemaArgs, ObjectNameListResult>(
      state, call, results, Filter(xdr_GetListSchemaArgs), Filter(xdr_ObjectNameListResult),
      [&](GetListSchemaArgs &, ObjectNameListResult &result, Reply &reply) {
        const std::vector<std::string> names = state.entries.FormNames();
        result.names = reply.ListOf<KQCountedStringList>(names.size());
        for (size_t i = 0; i < names.size(); ++i) result.names.items[i] = reply.Counted(names[i]);
      });
}

accept_stat GetListSchemaWithAlias(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListSchemaWithAliasArgs, GetListSchemaWithAliasResult>(
      state, call, results, Filter(xdr_GetListSchemaWithAliasArgs),
      Filter(xdr_GetListSchemaWithAliasResult),
      [&](GetListSchemaWithAliasArgs &, GetListSchemaWithAliasResult &result, Reply &reply) {
        const std::vector<std::string> names = state.entries.FormNames();
        result.formNames = reply.ListOf<KQCountedStringList>(names.size());
        result.aliasNames = reply.ListOf<KQCountedStringList>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
          result.formNames.items[i] = reply.Counted(names[i]);
          result.aliasNames.items[i] = reply.Counted(names[i] + " alias");
        }
      });
}

accept_stat GetMultipleSchemas(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetMultipleSchemasArgs, GetMultipleSchemasResult>(
      state, call, results, Filter(xdr_GetMultipleSchemasArgs),
      Filter(xdr_GetMultipleSchemasResult),
      [&](GetMultipleSchemasArgs &args, GetMultipleSchemasResult &result, Reply &reply) {
        state.masks[kGetMultipleSchemas] = args.wantedMask;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < args.names.numItems; ++i) names.push_back(args.names.items[i]);
        if (names.empty()) names = state.entries.FormNames();
        const uint32_t mask = args.wantedMask;
        result.exists = reply.ListOf<KQBooleanList>(names.size());
        if (mask & KQ_SCHEMA_MULTIPLE_NAMES) result.names = reply.ListOf<KQNameList>(names.size());
        if (mask & KQ_SCHEMA_MULTIPLE_HELP)
          result.helpTexts = reply.ListOf<KQCountedStringList>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
          const bool exists = state.entries.HasForm(names[i]);
          result.exists.items[i] = exists ? 1 : 0;
          if (mask & KQ_SCHEMA_MULTIPLE_NAMES) CopyFixed(result.names.items[i], 255, names[i]);
          // A form without help has no text at all.
          if ((mask & KQ_SCHEMA_MULTIPLE_HELP) && exists && !state.details[names[i]].help.empty())
            result.helpTexts.items[i] = reply.Counted(state.details[names[i]].help);
        }
      });
}

// ------------------------------------------------------------------ fields

accept_stat GetField(State &state, const ReceivedCall &call, Results &results) {
  return Serve<FieldIdArgs, GetFieldResult>(
      state, call, results, Filter(xdr_FieldIdArgs), Filter(xdr_GetFieldResult),
      [&](FieldIdArgs &args, GetFieldResult &result, Reply &reply) {
        state.masks[kGetField] = args.number;
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        if (!state.HasField(args.formName, args.id))
          return reply.Error(kNoSuchField, std::to_string(args.id));
        const FieldDetail &field = form->fields[args.id];
        CopyFixed(result.fieldName, 255, field.name);
        result.dataType = state.DataType(args.formName, args.id);
        result.option = field.option;
        result.createMode = field.createMode;
        result.bitOption = field.bitOption;
        if (args.number & KQ_FIELD_GET_HELP)
          PutText(reply, field.help, result.helpText, result.helpTextLength);
        if (args.number & KQ_FIELD_GET_OWNER) CopyFixed(result.owner, 255, field.owner);
        if (args.number & KQ_FIELD_GET_LIMITS) result.limit = reply.Limit(field);
        result.lastUpdate = 2;
      });
}

accept_stat SetField(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetFieldArgs, StatusResult>(
      state, call, results, Filter(xdr_SetFieldArgs), Filter(xdr_StatusResult),
      [&](SetFieldArgs &args, StatusResult &, Reply &reply) {
        state.masks[kSetField] = args.givenMask;
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        if (!state.HasField(args.formName, args.id))
          return reply.Error(kNoSuchField, std::to_string(args.id));
        FieldDetail &field = form->fields[args.id];
        const uint32_t mask = args.givenMask;
        if (mask & KQ_FIELD_SET_NAME) field.name = TextOf(args.newName);
        if (mask & KQ_FIELD_SET_OPTION) field.option = args.option;
        if (mask & KQ_FIELD_SET_CREATE_MODE) field.createMode = args.createMode;
        if (mask & KQ_FIELD_SET_BIT_OPTION) field.bitOption = args.bitOption;
        if (mask & KQ_FIELD_SET_HELP) field.help = TextOf(args.helpText);
        if (mask & KQ_FIELD_SET_OWNER) field.owner = TextOf(args.owner);
      });
}

accept_stat CreateField(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateFieldArgs, IdResult>(
      state, call, results, Filter(xdr_CreateFieldArgs), Filter(xdr_IdResult),
      [&](CreateFieldArgs &args, IdResult &result, Reply &reply) {
        if (state.Find(args.formName, reply) == nullptr) return;
        FieldDetail field{TextOf(args.fieldName),
                          args.option,
                          args.createMode,
                          args.bitOption,
                          TextOf(args.helpText),
                          TextOf(args.owner),
                          {}};
        result.id = state.AddField(args.formName, args.id, args.dataType, field);
        if (result.id == 0) reply.Error(kDefinitionExists, std::to_string(args.id));
      });
}

accept_stat DeleteField(State &state, const ReceivedCall &call, Results &results) {
  return Serve<FieldIdArgs, StatusResult>(
      state, call, results, Filter(xdr_FieldIdArgs), Filter(xdr_StatusResult),
      [&](FieldIdArgs &args, StatusResult &, Reply &reply) {
        if (state.Find(args.formName, reply) == nullptr) return;
        if (!state.HasField(args.formName, args.id))
          return reply.Error(kNoSuchField, std::to_string(args.id));
        state.RemoveField(args.formName, args.id);
      });
}

accept_stat DeleteMultipleFields(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteMultipleFieldsArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteMultipleFieldsArgs), Filter(xdr_StatusResult),
      [&](DeleteMultipleFieldsArgs &args, StatusResult &, Reply &reply) {
        if (state.Find(args.formName, reply) == nullptr) return;
        for (uint32_t i = 0; i < args.ids.numItems; ++i)
          state.RemoveField(args.formName, args.ids.items[i]);
      });
}

accept_stat GetListField(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListFieldArgs, IdListResult>(
      state, call, results, Filter(xdr_GetListFieldArgs), Filter(xdr_IdListResult),
      [&](GetListFieldArgs &args, IdListResult &result, Reply &reply) {
        if (state.Find(args.formName, reply) == nullptr) return;
        const std::vector<FormField> fields = state.entries.Fields(args.formName);
        result.ids = reply.ListOf<KQInternalIdList>(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) result.ids.items[i] = fields[i].id;
      });
}

// The names of a form's fields (the property values are not looked at).
accept_stat GetListNameByValues(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListNameByValuesArgs, NameStringListResult>(
      state, call, results, Filter(xdr_GetListNameByValuesArgs), Filter(xdr_NameStringListResult),
      [&](GetListNameByValuesArgs &args, NameStringListResult &result, Reply &reply) {
        FormDetail *form = state.Find(args.name, reply);
        if (form == nullptr) return;
        result.names = reply.ListOf<KQNameList>(form->fields.size());
        size_t i = 0;
        for (const auto &[id, field] : form->fields)
          CopyFixed(result.names.items[i++], 255, field.name);
      });
}

accept_stat GetMultipleFields(State &state, const ReceivedCall &call, Results &results) {
  return Serve<IdListArgs, GetMultipleFieldsResult>(
      state, call, results, Filter(xdr_IdListArgs), Filter(xdr_GetMultipleFieldsResult),
      [&](IdListArgs &args, GetMultipleFieldsResult &result, Reply &reply) {
        state.masks[kGetMultipleFields] = args.wantedMask;
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        std::vector<uint32_t> ids(args.ids.items, args.ids.items + args.ids.numItems);
        if (ids.empty())
          for (const FormField &field : state.entries.Fields(args.formName))
            ids.push_back(field.id);
        const uint32_t mask = args.wantedMask;
        const size_t count = ids.size();
        result.exists = reply.ListOf<KQBooleanList>(count);
        if (mask & KQ_FIELD_MULTIPLE_IDS) result.fieldIds = reply.ListOf<KQInternalIdList>(count);
        if (mask & KQ_FIELD_MULTIPLE_NAMES) result.names = reply.ListOf<KQNameList>(count);
        if (mask & KQ_FIELD_MULTIPLE_DATA_TYPES)
          result.dataTypes = reply.ListOf<KQUnsignedIntList>(count);
        if (mask & KQ_FIELD_MULTIPLE_HELP)
          result.helpTexts = reply.ListOf<KQCountedStringList>(count);
        if (mask & KQ_FIELD_MULTIPLE_LIMITS) result.limits = reply.ListOf<KQFieldLimitList>(count);
        // No view places its fields: every display list is empty.
        if (mask & KQ_FIELD_MULTIPLE_DISPLAY)
          result.displays = reply.ListOf<KQDisplayInstanceListList>(count);
        for (size_t i = 0; i < count; ++i) {
          const bool exists = state.HasField(args.formName, ids[i]);
          result.exists.items[i] = exists ? 1 : 0;
          if (!exists) continue;
          const FieldDetail &field = form->fields[ids[i]];
          if (mask & KQ_FIELD_MULTIPLE_IDS) result.fieldIds.items[i] = ids[i];
          if (mask & KQ_FIELD_MULTIPLE_NAMES) CopyFixed(result.names.items[i], 255, field.name);
          if (mask & KQ_FIELD_MULTIPLE_DATA_TYPES)
            result.dataTypes.items[i] = state.DataType(args.formName, ids[i]);
          if ((mask & KQ_FIELD_MULTIPLE_HELP) && !field.help.empty())
            result.helpTexts.items[i] = reply.Counted(field.help);
          if (mask & KQ_FIELD_MULTIPLE_LIMITS) result.limits.items[i] = reply.Limit(field);
        }
      });
}

accept_stat CreateMultipleFields(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateMultipleFieldsArgs, IdListResult>(
      state, call, results, Filter(xdr_CreateMultipleFieldsArgs), Filter(xdr_IdListResult),
      [&](CreateMultipleFieldsArgs &args, IdListResult &result, Reply &reply) {
        if (state.Find(args.formName, reply) == nullptr) return;
        const uint32_t count = args.fieldIds.numItems;
        result.ids = reply.ListOf<KQInternalIdList>(count);
        for (uint32_t i = 0; i < count; ++i) {
          auto item = [&](const auto &list, auto fallback) {
            return i < list.numItems ? list.items[i] : fallback;
          };
          FieldDetail field;
          field.name = i < args.names.numItems ? args.names.items[i] : "";
          field.option = item(args.fieldOptions, 1u);
          field.createMode = item(args.createModes, 1u);
          if (i < args.helpTexts.numItems) field.help = TextOf(args.helpTexts.items[i].text);
          result.ids.items[i] = state.AddField(args.formName, args.fieldIds.items[i],
                                               item(args.dataTypes, 4u), field);
          if (result.ids.items[i] == 0)
            reply.Error(kDefinitionExists, std::to_string(args.fieldIds.items[i]));
        }
      });
}

accept_stat SetMultipleFields(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetMultipleFieldsArgs, SetMultipleFieldsResult>(
      state, call, results, Filter(xdr_SetMultipleFieldsArgs), Filter(xdr_SetMultipleFieldsResult),
      [&](SetMultipleFieldsArgs &args, SetMultipleFieldsResult &result, Reply &reply) {
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        const uint32_t count = args.fieldIds.numItems;
        result.fieldStatus = reply.ListOf<KQStatusListList>(count);
        for (uint32_t i = 0; i < count && i < args.givenParts.numItems; ++i) {
          const uint32_t id = args.fieldIds.items[i];
          if (!state.HasField(args.formName, id)) {
            auto *status = reply.Array<KQStatusStruct>(1);
            *status = KQStatusStruct{KQ_MESSAGE_ERROR, kNoSuchField,
                                     const_cast<char *>(ServerMessageText(kNoSuchField)),
                                     reply.Text(std::to_string(id))};
            result.fieldStatus.items[i] = KQStatusList{1, status};
            continue;
          }
          FieldDetail &field = form->fields[id];
          const uint32_t mask = args.givenParts.items[i];
          if (mask & KQ_FIELD_SET_NAME) field.name = args.names.items[i];
          if (mask & KQ_FIELD_SET_HELP) field.help = TextOf(args.helpTexts.items[i].text);
          if (mask & KQ_FIELD_SET_OPTION) field.option = args.fieldOptions.items[i];
        }
      });
}

// ------------------------------------------------------------------ views

accept_stat GetVui(State &state, const ReceivedCall &call, Results &results) {
  return Serve<FieldIdArgs, GetVUIResult>(
      state, call, results, Filter(xdr_FieldIdArgs), Filter(xdr_GetVUIResult),
      [&](FieldIdArgs &args, GetVUIResult &result, Reply &reply) {
        state.masks[kGetVui] = args.number;
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        auto found = form->views.find(args.id);
        if (found == form->views.end()) return reply.Error(kNoSuchView, std::to_string(args.id));
        const ViewDetail &view = found->second;
        CopyFixed(result.name, 255, view.name);
        CopyFixed(result.locale, 65, view.locale);
        result.vuiType = view.type;
        if (args.number & KQ_VUI_GET_HELP_TEXT)
          PutText(reply, view.help, result.helpText, result.helpTextLength);
        if (args.number & KQ_VUI_GET_OWNER) CopyFixed(result.owner, 255, view.owner);
        if (args.number & KQ_VUI_GET_DISPLAY_PROPS) {
          const bool isDefault = view.name == form->defaultView;
          KQPropList &props = result.displayProperties;
          props = reply.ListOf<KQPropList>(isDefault ? 2 : 1);
          props.items[0].fieldId = kLabelProperty;
          props.items[0].value.dataType = KQ_DATA_TYPE_CHAR;
          props.items[0].value.u.charVal = reply.Text(view.name);
          if (isDefault) {
            props.items[1].fieldId = kDefaultViewProperty;
            props.items[1].value.dataType = KQ_DATA_TYPE_ENUM;
            props.items[1].value.u.enumVal = 1;
          }
        }
        result.changed = 3;
      });
}

accept_stat SetVui(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetVUIArgs, StatusResult>(
      state, call, results, Filter(xdr_SetVUIArgs), Filter(xdr_StatusResult),
      [&](SetVUIArgs &args, StatusResult &, Reply &reply) {
        state.masks[kSetVui] = args.givenMask;
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        auto found = form->views.find(args.id);
        if (found == form->views.end()) return reply.Error(kNoSuchView, std::to_string(args.id));
        ViewDetail &view = found->second;
        const uint32_t mask = args.givenMask;
        if (mask & KQ_VUI_SET_NAME) view.name = TextOf(args.newName);
        if (mask & KQ_VUI_SET_LOCALE) view.locale = TextOf(args.locale);
        if (mask & KQ_VUI_SET_TYPE) view.type = args.vuiType;
        if (mask & KQ_VUI_SET_HELP_TEXT) view.help = TextOf(args.helpText);
        if (mask & KQ_VUI_SET_OWNER) view.owner = TextOf(args.owner);
      });
}

accept_stat CreateVui(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateVUIArgs, IdResult>(
      state, call, results, Filter(xdr_CreateVUIArgs), Filter(xdr_IdResult),
      [&](CreateVUIArgs &args, IdResult &result, Reply &reply) {
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        uint32_t id = args.id;
        if (id == 0) id = form->views.empty() ? 1 : form->views.rbegin()->first + 1;
        if (form->views.count(id) != 0) return reply.Error(kDefinitionExists, std::to_string(id));
        form->views[id] = ViewDetail{TextOf(args.name), TextOf(args.locale), args.vuiType,
                                     TextOf(args.helpText), TextOf(args.owner)};
        result.id = id;
      });
}

accept_stat DeleteVui(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteVUIArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteVUIArgs), Filter(xdr_StatusResult),
      [&](DeleteVUIArgs &args, StatusResult &, Reply &reply) {
        FormDetail *form = state.Find(args.formName, reply);
        if (form != nullptr && form->views.erase(args.id) == 0)
          reply.Error(kNoSuchView, std::to_string(args.id));
      });
}

accept_stat GetListVui(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListVUIArgs, IdListResult>(
      state, call, results, Filter(xdr_GetListVUIArgs), Filter(xdr_IdListResult),
      [&](GetListVUIArgs &args, IdListResult &result, Reply &reply) {
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        result.ids = reply.ListOf<KQInternalIdList>(form->views.size());
        size_t i = 0;
        for (const auto &[id, view] : form->views) result.ids.items[i++] = id;
      });
}

accept_stat GetMultipleVuis(State &state, const ReceivedCall &call, Results &results) {
  return Serve<IdListArgs, GetMultipleVUIsResult>(
      state, call, results, Filter(xdr_IdListArgs), Filter(xdr_GetMultipleVUIsResult),
      [&](IdListArgs &args, GetMultipleVUIsResult &result, Reply &reply) {
        state.masks[kGetMultipleVuis] = args.wantedMask;
        FormDetail *form = state.Find(args.formName, reply);
        if (form == nullptr) return;
        std::vector<uint32_t> ids(args.ids.items, args.ids.items + args.ids.numItems);
        if (ids.empty())
          for (const auto &[id, view] : form->views) ids.push_back(id);
        const uint32_t mask = args.wantedMask;
        const size_t count = ids.size();
        result.exists = reply.ListOf<KQBooleanList>(count);
        if (mask & KQ_VUI_MULTI_NAMES) result.names = reply.ListOf<KQNameList>(count);
        if (mask & KQ_VUI_MULTI_LOCALES) result.locales = reply.ListOf<KQServerNameList>(count);
        if (mask & KQ_VUI_MULTI_HELP_TEXTS)
          result.helpTexts = reply.ListOf<KQCountedStringList>(count);
        for (size_t i = 0; i < count; ++i) {
          auto found = form->views.find(ids[i]);
          result.exists.items[i] = found != form->views.end() ? 1 : 0;
          if (found == form->views.end()) continue;
          const ViewDetail &view = found->second;
          if (mask & KQ_VUI_MULTI_NAMES) CopyFixed(result.names.items[i], 255, view.name);
          if (mask & KQ_VUI_MULTI_LOCALES) CopyFixed(result.locales.items[i], 65, view.locale);
          if ((mask & KQ_VUI_MULTI_HELP_TEXTS) && !view.help.empty())
            result.helpTexts.items[i] = reply.Counted(view.help);
        }
      });
}

// ------------------------------------------------------------------ export and import

accept_stat Export(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ExportArgs, BufferResult>(
      state, call, results, Filter(xdr_ExportArgs), Filter(xdr_BufferResult),
      [&](ExportArgs &args, BufferResult &result, Reply &reply) {
        int32_t transfer = args.control.transferId;
        if (transfer == 0) {
          const std::string text = state.ExportText(args.items);
          const DefinitionStoreOptions &options = state.options;
          const std::string payload = options.exportCompressed ? Compress(text) : text;
          std::string data;
          PutWord(data, options.exportCompressed ? 1u : 0u);
          PutWord(data, static_cast<uint32_t>(static_cast<int64_t>(payload.size()) +
                                              options.exportLengthSkew));
          data += payload;
          transfer = state.nextTransfer++;
          state.exports[transfer] = {data, 0};
        }
        auto found = state.exports.find(transfer);
        if (found == state.exports.end())
          return reply.Error(kNoSuchTransfer, std::to_string(transfer));
        auto &[data, offset] = found->second;
        const uint32_t size = state.options.exportChunkSize != 0 ? state.options.exportChunkSize
                              : args.control.chunkSize != 0      ? args.control.chunkSize
                                                                 : 0xFFFFFFFFu;
        const size_t length = std::min<size_t>(size, data.size() - offset);
        result.data = reply.Array<char>(length);
        std::memcpy(result.data, data.data() + offset, length);
        result.dataLength = static_cast<uint32_t>(length);
        offset += length;
        result.control.transferId = transfer;
        result.control.lastChunk = offset == data.size() ? 1 : 0;
        if (result.control.lastChunk) state.exports.erase(found);
        ++state.exportChunks;
      });
}

// The chunks of an import or unimport are gathered under one transfer id;
// the last chunk hands the data to `finish`.
template <class Args, class Finish>
void TakeImportChunk(State &state, Args &args, StatusResult &result, Finish finish) {
  ++state.importChunks;
  int32_t transfer = args.control.transferId;
  if (transfer == 0) transfer = state.nextTransfer++;
  std::string &data = state.imports[transfer];
  data.append(args.data != nullptr ? args.data : "", args.dataLength);
  result.control.transferId = transfer;
  if (args.control.lastChunk == 0) return;
  const std::string whole = std::move(data);
  state.imports.erase(transfer);
  finish(whole);
}

accept_stat Import(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ImportArgs, StatusResult>(
      state, call, results, Filter(xdr_ImportArgs), Filter(xdr_StatusResult),
      [&](ImportArgs &args, StatusResult &result, Reply &reply) {
        TakeImportChunk(state, args, result, [&](const std::string &data) {
          if (!state.Import(PlainText(data))) reply.Error(kBadImportText, "");
        });
      });
}

// Removes the forms the items name.
accept_stat UnImport(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ImportCommonArgs, StatusResult>(
      state, call, results, Filter(xdr_ImportCommonArgs), Filter(xdr_StatusResult),
      [&](ImportCommonArgs &args, StatusResult &result, Reply &) {
        TakeImportChunk(state, args, result, [&](const std::string &) {
          for (uint32_t i = 0; i < args.items.numItems; ++i) {
            state.entries.RemoveForm(args.items.items[i].name);
            state.details.erase(args.items.items[i].name);
          }
        });
      });
}

using Handler = accept_stat (*)(State &, const ReceivedCall &, Results &);

struct Served {
  uint32_t procedure;
  Handler handler;
};

const Served kServed[] = {
    {kGetSchema, GetSchema},
    {kSetSchema, SetSchema},
    {kCreateSchema, CreateSchema},
    {kDeleteSchema, DeleteSchema},
    {kGetListSchema, GetListSchema},
    {kGetField, GetField},
    {kSetField, SetField},
    {kCreateField, CreateField},
    {kGetListField, GetListField},
    {kExport, Export},
    {kImport, Import},
    {kDeleteField, DeleteField},
    {kDeleteMultipleFields, DeleteMultipleFields},
    {kGetListNameByValues, GetListNameByValues},
    {kGetVui, GetVui},
    {kSetVui, SetVui},
    {kCreateVui, CreateVui},
    {kDeleteVui, DeleteVui},
    {kGetListVui, GetListVui},
    {kGetMultipleFields, GetMultipleFields},
    {kGetMultipleSchemas, GetMultipleSchemas},
    {kGetMultipleVuis, GetMultipleVuis},
    {kGetListSchemaWithAlias, GetListSchemaWithAlias},
    {kUnImport, UnImport},
    {kCreateMultipleFields, CreateMultipleFields},
    {kSetMultipleFields, SetMultipleFields},
};

}  // namespace

DefinitionStore::DefinitionStore(FirstContactServer &server, EntryStore &entries,
                                 const DefinitionStoreOptions &options)
    : state_(std::make_shared<State>(entries)) {
  state_->options = options;
  std::weak_ptr<State> weak = state_;
  for (const Served &served : kServed) {
    server.Serve(served.procedure, [weak, served](const ReceivedCall &call, Results &results) {
      auto state = weak.lock();
      if (!state) return SYSTEM_ERR;
      // Older layouts are not served: the client's version steps meet them.
      if (call.version < kFirstCurrentLayoutVersion) return PROC_UNAVAIL;
      return served.handler(*state, call, results);
    });
  }
}

DefinitionStore::~DefinitionStore() = default;

void DefinitionStore::DefineForm(const std::string &form, const std::vector<NamedField> &fields,
                                 const std::vector<std::string> &views) {
  std::vector<FormField> stored;
  FormDetail detail;
  for (const NamedField &field : fields) {
    stored.push_back(FormField{field.id, field.dataType});
    detail.fields[field.id].name = field.name;
    detail.fields[field.id].values = field.values;
  }
  for (size_t i = 0; i < views.size(); ++i)
    detail.views[static_cast<uint32_t>(i + 1)].name = views[i];
  if (!views.empty()) detail.defaultView = views.front();
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->entries.DefineForm(form, stored);
  state_->details[form] = detail;
}

std::optional<uint32_t> DefinitionStore::LastMask(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->masks.find(procedure);
  if (found == state_->masks.end()) return std::nullopt;
  return found->second;
}

std::string DefinitionStore::FormHelp(const std::string &form) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->details.find(form);
  return found != state_->details.end() ? found->second.help : "";
}

std::string DefinitionStore::FieldName(const std::string &form, uint32_t field) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->details.find(form);
  if (found == state_->details.end()) return "";
  auto named = found->second.fields.find(field);
  return named != found->second.fields.end() ? named->second.name : "";
}

size_t DefinitionStore::ExportChunksSent() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->exportChunks;
}

size_t DefinitionStore::ImportChunksReceived() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->importChunks;
}

void DefinitionStore::SetOptions(const DefinitionStoreOptions &options) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->options = options;
}

}  // namespace kq::test
