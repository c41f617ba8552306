/*
 * Serves form, field and view definitions over the first-contact server, on top of an EntryStore.
 * The EntryStore decides which forms exist and holds each field's id and data type;
 * `State::details` holds everything else per form, created on first use for forms defined straight
 * into the EntryStore. Each procedure is a struct whose generic `Answer` fills the reply of
 * whatever record layout the call's version uses, with `requires` checks for members only some
 * layouts have. `Serve` runs it through ServeInVersion with the store's mutex, and the masks of
 * the get and set calls are kept for `LastMask`. Exports are a line-based text, optionally
 * zlib-compressed behind two big-endian header words, sent in chunks by transfer id; imports
 * gather chunks the same way and parse that text back.
 */
#include "server/definition_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "server/version_records.h"

namespace kq::test {

namespace {

// The lowest id given to a new field when the request asks for id 0.
constexpr uint32_t kFirstUserFieldId = 536870912;
// The one field every form created here starts with, as a character field.
constexpr uint32_t kRequestIdField = 1;
// Transfer ids start here; a request with transfer id 0 starts a new transfer.
constexpr int32_t kFirstTransferId = 5000;
// The display properties a view carries: its label, and the mark of the
// form's default view.
constexpr uint32_t kLabelProperty = 20;
constexpr uint32_t kDefaultViewProperty = 161;

// A field's limits as the store keeps them, whatever the layout they came
// in: those of integer, real, character and enumerated fields.
struct LimitDetail {
  // With 0, PutLimit writes only the type and leaves the rest of the reply's limit zeroed.
  uint32_t dataType = 0;  // 0: none
  KQIntegerLimitsStruct integer{};
  KQRealLimitsStruct real{};
  // These apply only to character fields.
  uint32_t maxLength = 0, menuStyle = 0, matchOperation = 0, fullTextOptions = 0;
  uint32_t lengthUnits = 0, storageOption = 0;
  std::string charMenu, pattern;
  uint32_t listStyle = KQ_ENUM_STYLE_REGULAR;
  // For custom lists, `values` and `numbers` run in parallel, one number per name.
  std::vector<std::string> values;  // an enumerated field's value names
  std::vector<uint32_t> numbers;    // their numbers in a custom list
};

struct FieldDetail {
  std::string name;
  // Option 1 and create mode 1 are also CreateMultipleFields' defaults when a list is short.
  uint32_t option = 1;
  uint32_t createMode = 1;
  uint32_t bitOption = 0;
  std::string help;
  std::string owner;
  LimitDetail limit;
  std::vector<KQPermissionStruct> permissions;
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
  // Held by name; GetVui marks the view whose name equals it as the default.
  std::string defaultView;
  // Keyed by field id; an entry may be missing for a field the EntryStore has, and it then reads
  // as defaults.
  std::map<uint32_t, FieldDetail> fields;
  std::map<uint32_t, ViewDetail> views;
};

// A field's limits read from the limit layout of a request's version.
template <class Limit>
LimitDetail ReadLimit(const Limit &limit) {
  // Copies only the union member that `dataType` selects. Character storage and length units are
  // read only from layouts that have them. Enumerated limits are a regular name list, a custom
  // list of name and number pairs, or, in the version 7 layout, a bare name list.
  LimitDetail detail;
  detail.dataType = limit.dataType;
  switch (limit.dataType) {
    case KQ_DATA_TYPE_INTEGER:
      detail.integer = limit.u.intLimits;
      break;
    case KQ_DATA_TYPE_REAL:
      detail.real = limit.u.realLimits;
      break;
    case KQ_DATA_TYPE_CHAR: {
      const auto &text = limit.u.charLimits;
      detail.maxLength = text.maxLength;
      detail.menuStyle = text.menuStyle;
      detail.matchOperation = text.qbeMatchOperation;
      detail.charMenu = TextOf(text.charMenu);
      detail.pattern = TextOf(text.pattern);
      detail.fullTextOptions = text.fullTextOptions;
      if constexpr (requires { text.storageOption; }) {
        detail.lengthUnits = text.lengthUnits;
        detail.storageOption = text.storageOption;
      }
      break;
    }
    case KQ_DATA_TYPE_ENUM: {
      const auto &values = limit.u.enumLimits;
      if constexpr (requires { values.listStyle; }) {
        detail.listStyle = values.listStyle;
        if (values.listStyle == KQ_ENUM_STYLE_REGULAR)
          detail.values = NamesOf(values.u.regularList);
        const auto &custom = values.u.customList;
        // The loop runs only for custom lists, so `numbers` stays empty for regular ones.
        for (uint32_t i = 0; values.listStyle == KQ_ENUM_STYLE_CUSTOM && i < custom.numItems; ++i) {
          detail.values.push_back(TextOf(custom.items[i].itemName));
          detail.numbers.push_back(custom.items[i].itemNumber);
        }
      } else {
        detail.values = NamesOf(values);  // version 7: the names alone
      }
      break;
    }
    default:
      detail.dataType = 0;  // kept by no other kind
      break;
  }
  return detail;
}

// A field's limits in the limit layout of the reply's version.
template <class Limit>
void PutLimit(ReplyParts &reply, Limit &limit, const LimitDetail &detail) {
  // Resetting the record first means every member the switch does not write goes out as zero.
  limit = Limit{};
  limit.dataType = detail.dataType;
  switch (detail.dataType) {
    case KQ_DATA_TYPE_INTEGER:
      limit.u.intLimits = detail.integer;
      break;
    case KQ_DATA_TYPE_REAL:
      limit.u.realLimits = detail.real;
      break;
    case KQ_DATA_TYPE_CHAR: {
      auto &text = limit.u.charLimits;
      text.maxLength = detail.maxLength;
      text.menuStyle = detail.menuStyle;
      text.qbeMatchOperation = detail.matchOperation;
      Put(reply, text.charMenu, detail.charMenu);
      Put(reply, text.pattern, detail.pattern);
      text.fullTextOptions = detail.fullTextOptions;
      if constexpr (requires { text.storageOption; }) {
        text.lengthUnits = detail.lengthUnits;
        text.storageOption = detail.storageOption;
      }
      break;
    }
    case KQ_DATA_TYPE_ENUM: {
      auto &values = limit.u.enumLimits;
      if constexpr (requires { values.listStyle; }) {
        values.listStyle = detail.listStyle;
        if (detail.listStyle == KQ_ENUM_STYLE_CUSTOM) {
          auto &custom = values.u.customList;
          // Reads `numbers[i]` for each name. ReadLimit fills both lists together for custom
          // lists, and DefineForm sets names only with the regular style, so the custom branch
          // never outruns `numbers`.
          custom = reply.ListOf<std::remove_reference_t<decltype(custom)>>(detail.values.size());
          for (size_t i = 0; i < detail.values.size(); ++i) {
            Put(reply, custom.items[i].itemName, detail.values[i]);
            custom.items[i].itemNumber = detail.numbers[i];
          }
        } else {
          PutNames(reply, values.u.regularList, detail.values);
        }
      } else {
        PutNames(reply, values, detail.values);  // version 7: the names alone
      }
      break;
    }
    default:
      break;
  }
}

std::vector<KQPermissionStruct> PermissionsOf(const KQPermissionList &list) {
  return std::vector<KQPermissionStruct>(list.items, list.items + list.numItems);
}

// Sizes the buffer by `compressBound`, then shrinks it to the length `compress2` reports. Any zlib
// error gives an empty string.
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
    // Keeps each block's output: 16384 minus what inflate left unused.
    text.append(block, sizeof block - stream.avail_out);
  }
  inflateEnd(&stream);
  if (result == Z_STREAM_END) return text;
  // Not compressed: the text with its NUL.
  return std::string(data.c_str(), strnlen(data.data(), data.size()));
}

// Writes the word big-endian, so 258 becomes the bytes 00 00 01 02.
void PutWord(std::string &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(word >> shift));
}

}  // namespace

struct DefinitionStore::State {
  explicit State(EntryStore &store) : entries(store) {}

  // Held by reference, so the EntryStore must stay alive while this state serves calls.
  EntryStore &entries;
  // Handed to ServeInVersion for every call and locked by the public accessors, so the Answer
  // functions take no lock themselves.
  mutable std::mutex mutex;
  DefinitionStoreOptions options;
  std::map<std::string, FormDetail> details;
  // The last mask each get or set procedure was called with, keyed by procedure.
  std::map<uint32_t, uint32_t> masks;
  // Export texts still being sent, and import data still arriving.
  std::map<int32_t, std::pair<std::string, size_t>> exports;
  // Per transfer id: the import bytes gathered so far.
  std::map<int32_t, std::string> imports;
  int32_t nextTransfer = kFirstTransferId;
  size_t exportChunks = 0;
  size_t importChunks = 0;

  // The details of a form the entry store keeps (made on first use).
  FormDetail *Find(const std::string &form, ReplyParts &reply) {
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

  // 0 when the form has no such field.
  uint32_t DataType(const std::string &form, uint32_t id) const {
    for (const FormField &field : entries.Fields(form))
      if (field.id == id) return field.dataType;
    return 0;
  }

  // Replaces any earlier detail for the name, so a reused name starts with only "Request ID".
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

  // An id the form lacks leaves the fields as they were, though the form is still redefined.
  void RemoveField(const std::string &form, uint32_t id) {
    std::vector<FormField> fields = entries.Fields(form);
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [id](const FormField &field) { return field.id == id; }),
                 fields.end());
    entries.DefineForm(form, fields);
    details[form].fields.erase(id);
  }

  template <class Items>
  std::string ExportText(const Items &items) {
    std::ostringstream text;
    text << "# definitions of the loopback server\n";
    for (uint32_t i = 0; i < items.numItems; ++i) {
      const std::string form = TextOf(items.items[i].name);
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
        // The rest of the line is the name, so a form name may hold blanks.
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

// One procedure of the store: Answer fills the reply record of any version
// from the request record of the same version.
template <class Call>
accept_stat Serve(State &state, const ReceivedCall &call, Results &results) {
  return ServeInVersion(
      typename Call::Records{}, call, results, state.mutex,
      [&](auto &args, auto &result,
          ReplyParts &reply) -> decltype(Call::Answer(state, args, result, reply)) {
        Call::Answer(state, args, result, reply);
      });
}

// ------------------------------------------------------------------ forms

struct GetSchema {
  using Records = KQ_RECORDS_OF(KQGETSCHEMA);
  // Records the mask even when the form is missing. The default view is written for every layout
  // that has it, whatever the mask. `lastUpdate` is always 1.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    state.masks[KQGETSCHEMA] = args.number;
    FormDetail *form = state.Find(TextOf(args.name), reply);
    if (form == nullptr) return;
    if (args.number & KQ_SCHEMA_GET_COMPOUND) result.schema.schemaType = form->kind;
    if (args.number & KQ_SCHEMA_GET_HELP)
      PutCounted(reply, form->help, result.helpText, result.helpTextLength);
    if (args.number & KQ_SCHEMA_GET_OWNER) Put(reply, result.owner, form->owner);
    if constexpr (requires { result.defaultView; })
      Put(reply, result.defaultView, form->defaultView);
    result.lastUpdate = 1;
  }
};

struct SetSchema {
  using Records = KQ_RECORDS_OF(KQSETSCHEMA);
  // The other parts are applied under the old name before the rename. A rename to a taken name
  // reports kDefinitionExists but keeps those changes. The detail node is moved to the new key,
  // not copied.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    state.masks[KQSETSCHEMA] = args.givenMask;
    const std::string name = TextOf(args.name);
    FormDetail *form = state.Find(name, reply);
    if (form == nullptr) return;
    if (args.givenMask & KQ_SCHEMA_SET_HELP) form->help = TextOf(args.helpText);
    if (args.givenMask & KQ_SCHEMA_SET_OWNER) form->owner = TextOf(args.owner);
    if constexpr (requires { args.defaultView; })
      if (args.givenMask & KQ_SCHEMA_SET_DEFAULT_VIEW) form->defaultView = TextOf(args.defaultView);
    if (args.givenMask & KQ_SCHEMA_SET_COMPOUND) form->kind = args.schema.schemaType;
    if (args.givenMask & KQ_SCHEMA_SET_NAME) {
      const std::string to = TextOf(args.newName);
      if (!state.entries.RenameForm(name, to)) return reply.Error(kDefinitionExists, to);
      auto node = state.details.extract(name);
      node.key() = to;
      state.details.insert(std::move(node));
    }
  }
};

struct CreateSchema {
  using Records = KQ_RECORDS_OF(KQCREATESCHEMA);
  // Replies kDefinitionExists for a taken name. Otherwise the form starts with only "Request ID",
  // plus the given help, owner and, in layouts that have it, the default view.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    const std::string name = TextOf(args.name);
    if (state.entries.HasForm(name)) return reply.Error(kDefinitionExists, name);
    state.CreateForm(name, args.schema.schemaType);
    FormDetail &form = state.details[name];
    form.help = TextOf(args.helpText);
    form.owner = TextOf(args.owner);
    if constexpr (requires { args.defaultView; }) form.defaultView = TextOf(args.defaultView);
  }
};

struct DeleteSchema {
  using Records = KQ_RECORDS_OF(KQDELETESCHEMA);
  // The EntryStore decides whether the form existed; the detail is dropped either way.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    const std::string name = TextOf(args.name);
    if (!state.entries.RemoveForm(name)) return reply.Error(kNoSuchForm, name);
    state.details.erase(name);
  }
};

struct GetListSchema {
  using Records = KQ_RECORDS_OF(KQGETLISTSCHEMA);
  static void Answer(State &state, const auto &, auto &result, ReplyParts &reply) {
    PutNames(reply, result.names, state.entries.FormNames());
  }
};

struct GetListSchemaWithAlias {
  using Records = KQ_RECORDS_OF(KQGETLISTSCHEMAWITHALIAS);
  // Each alias is the form name plus " alias", so "Orders" gives "Orders alias".
  static void Answer(State &state, const auto &, auto &result, ReplyParts &reply) {
    const std::vector<std::string> names = state.entries.FormNames();
    std::vector<std::string> aliases;
    for (const std::string &name : names) aliases.push_back(name + " alias");
    PutNames(reply, result.formNames, names);
    PutNames(reply, result.aliasNames, aliases);
  }
};

struct GetMultipleSchemas {
  using Records = KQ_RECORDS_OF(KQGETMULTIPLESCHEMAS);
  // An empty name list means every form. Exists flags are always returned. The names list echoes
  // the requested names, including missing ones. Help is set only for existing forms with
  // non-empty help; other items stay as ListOf made them.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    state.masks[KQGETMULTIPLESCHEMAS] = args.wantedMask;
    std::vector<std::string> names = NamesOf(args.names);
    if (names.empty()) names = state.entries.FormNames();
    const uint32_t mask = args.wantedMask;
    result.exists = reply.ListOf<decltype(result.exists)>(names.size());
    if (mask & KQ_SCHEMA_MULTIPLE_NAMES) PutNames(reply, result.names, names);
    if (mask & KQ_SCHEMA_MULTIPLE_HELP)
      result.helpTexts = reply.ListOf<decltype(result.helpTexts)>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const bool exists = state.entries.HasForm(names[i]);
      result.exists.items[i] = exists ? 1 : 0;
      // A form without help has no text at all.
      if ((mask & KQ_SCHEMA_MULTIPLE_HELP) && exists && !state.details[names[i]].help.empty())
        result.helpTexts.items[i] = reply.Counted(state.details[names[i]].help);
    }
  }
};

// ------------------------------------------------------------------ fields

// A field of a regular form reads with a regular mapping, as a server gives
// it; the store keeps no mapping of the fields of other kinds of forms.
uint32_t MappingType(const FormDetail &form) {
  // Only regular forms read back with a regular mapping.
  return form.kind == KQ_SCHEMA_REGULAR ? KQ_FIELD_MAPPING_REGULAR : KQ_FIELD_MAPPING_NONE;
}

struct GetField {
  using Records = KQ_RECORDS_OF(KQGETFIELD);
  // The field must be in the EntryStore. Its detail is taken with `[]`, so a field with no detail
  // reads with an empty name and options 1. `lastUpdate` is always 2.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    state.masks[KQGETFIELD] = args.number;
    const std::string name = TextOf(args.formName);
    FormDetail *form = state.Find(name, reply);
    if (form == nullptr) return;
    if (!state.HasField(name, args.id)) return reply.Error(kNoSuchField, std::to_string(args.id));
    const FieldDetail &field = form->fields[args.id];
    Put(reply, result.fieldName, field.name);
    result.dataType = state.DataType(name, args.id);
    result.option = field.option;
    result.createMode = field.createMode;
    if constexpr (requires { result.bitOption; }) result.bitOption = field.bitOption;
    if (args.number & KQ_FIELD_GET_MAPPING) result.mapping.fieldType = MappingType(*form);
    if (args.number & KQ_FIELD_GET_HELP)
      PutCounted(reply, field.help, result.helpText, result.helpTextLength);
    if (args.number & KQ_FIELD_GET_OWNER) Put(reply, result.owner, field.owner);
    if (args.number & KQ_FIELD_GET_LIMITS) PutLimit(reply, result.limit, field.limit);
    if (args.number & KQ_FIELD_GET_PERMISSIONS) {
      result.permissions = reply.ListOf<KQPermissionList>(field.permissions.size());
      std::copy(field.permissions.begin(), field.permissions.end(), result.permissions.items);
    }
    result.lastUpdate = 2;
  }
};

struct SetField {
  using Records = KQ_RECORDS_OF(KQSETFIELD);
  // Only the parts named in the mask change. Bit options are read only from layouts that have
  // them. Limits are converted from the request's layout by ReadLimit.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    state.masks[KQSETFIELD] = args.givenMask;
    const std::string name = TextOf(args.formName);
    FormDetail *form = state.Find(name, reply);
    if (form == nullptr) return;
    if (!state.HasField(name, args.id)) return reply.Error(kNoSuchField, std::to_string(args.id));
    FieldDetail &field = form->fields[args.id];
    const uint32_t mask = args.givenMask;
    if (mask & KQ_FIELD_SET_NAME) field.name = TextOf(args.newName);
    if (mask & KQ_FIELD_SET_OPTION) field.option = args.option;
    if (mask & KQ_FIELD_SET_CREATE_MODE) field.createMode = args.createMode;
    if constexpr (requires { args.bitOption; })
      if (mask & KQ_FIELD_SET_BIT_OPTION) field.bitOption = args.bitOption;
    if (mask & KQ_FIELD_SET_HELP) field.help = TextOf(args.helpText);
    if (mask & KQ_FIELD_SET_OWNER) field.owner = TextOf(args.owner);
    if (mask & KQ_FIELD_SET_LIMITS) field.limit = ReadLimit(args.limit);
    if (mask & KQ_FIELD_SET_PERMISSIONS) field.permissions = PermissionsOf(args.permissions);
  }
};

struct CreateField {
  using Records = KQ_RECORDS_OF(KQCREATEFIELD);
  // Request id 0 lets AddField pick the id. A taken id gives 0 in the reply and an error that
  // names the requested id.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    const std::string name = TextOf(args.formName);
    if (state.Find(name, reply) == nullptr) return;
    FieldDetail field;
    field.name = TextOf(args.fieldName);
    field.option = args.option;
    field.createMode = args.createMode;
    if constexpr (requires { args.bitOption; }) field.bitOption = args.bitOption;
    field.help = TextOf(args.helpText);
    field.owner = TextOf(args.owner);
    field.limit = ReadLimit(args.limit);
    field.permissions = PermissionsOf(args.permissions);
    result.id = state.AddField(name, args.id, args.dataType, field);
    if (result.id == 0) reply.Error(kDefinitionExists, std::to_string(args.id));
  }
};

struct DeleteField {
  using Records = KQ_RECORDS_OF(KQDELETEFIELD);
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    const std::string name = TextOf(args.formName);
    if (state.Find(name, reply) == nullptr) return;
    if (!state.HasField(name, args.id)) return reply.Error(kNoSuchField, std::to_string(args.id));
    state.RemoveField(name, args.id);
  }
};

struct DeleteMultipleFields {
  using Records = KQ_RECORDS_OF(KQDELETEMULTIPLEFIELDS);
  // Ids the form lacks are skipped without an error.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    const std::string name = TextOf(args.formName);
    if (state.Find(name, reply) == nullptr) return;
    for (uint32_t i = 0; i < args.ids.numItems; ++i) state.RemoveField(name, args.ids.items[i]);
  }
};

struct GetListField {
  using Records = KQ_RECORDS_OF(KQGETLISTFIELD);
  // The ids come in the EntryStore's field order.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    const std::string name = TextOf(args.formName);
    if (state.Find(name, reply) == nullptr) return;
    const std::vector<FormField> fields = state.entries.Fields(name);
    result.ids = reply.ListOf<KQInternalIdList>(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) result.ids.items[i] = fields[i].id;
  }
};

// The names of a form's fields (the property values are not looked at).
struct GetListNameByValues {
  using Records = KQ_RECORDS_OF(KQGETLISTNAMEBYVALUES);
  // Names come in field id order, from the details only, so fields without a detail are left out.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    FormDetail *form = state.Find(TextOf(args.name), reply);
    if (form == nullptr) return;
    std::vector<std::string> names;
    for (const auto &[id, field] : form->fields) names.push_back(field.name);
    PutNames(reply, result.names, names);
  }
};

struct GetMultipleFields {
  using Records = KQ_RECORDS_OF(KQGETMULTIPLEFIELDS);
  // An empty id list means every field of the form. Each list the mask asks for gets one item per
  // requested id. Missing fields get only their exists flag, and empty help stays unset. Display
  // lists are allocated but left empty.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    state.masks[KQGETMULTIPLEFIELDS] = args.wantedMask;
    const std::string name = TextOf(args.formName);
    FormDetail *form = state.Find(name, reply);
    if (form == nullptr) return;
    std::vector<uint32_t> ids(args.ids.items, args.ids.items + args.ids.numItems);
    if (ids.empty())
      for (const FormField &field : state.entries.Fields(name)) ids.push_back(field.id);
    const uint32_t mask = args.wantedMask;
    const size_t count = ids.size();
    result.exists = reply.ListOf<decltype(result.exists)>(count);
    if (mask & KQ_FIELD_MULTIPLE_IDS) result.fieldIds = reply.ListOf<KQInternalIdList>(count);
    if (mask & KQ_FIELD_MULTIPLE_NAMES) result.names = reply.ListOf<decltype(result.names)>(count);
    if (mask & KQ_FIELD_MULTIPLE_MAPPINGS)
      result.mappings = reply.ListOf<decltype(result.mappings)>(count);
    if (mask & KQ_FIELD_MULTIPLE_DATA_TYPES)
      result.dataTypes = reply.ListOf<KQUnsignedIntList>(count);
    if (mask & KQ_FIELD_MULTIPLE_HELP) result.helpTexts = reply.ListOf<KQCountedStringList>(count);
    if (mask & KQ_FIELD_MULTIPLE_LIMITS)
      result.limits = reply.ListOf<decltype(result.limits)>(count);
    // No view places its fields: every display list is empty.
    if (mask & KQ_FIELD_MULTIPLE_DISPLAY)
      result.displays = reply.ListOf<decltype(result.displays)>(count);
    for (size_t i = 0; i < count; ++i) {
      const bool exists = state.HasField(name, ids[i]);
      result.exists.items[i] = exists ? 1 : 0;
      if (!exists) continue;
      const FieldDetail &field = form->fields[ids[i]];
      if (mask & KQ_FIELD_MULTIPLE_IDS) result.fieldIds.items[i] = ids[i];
      if (mask & KQ_FIELD_MULTIPLE_NAMES) Put(reply, result.names.items[i], field.name);
      if (mask & KQ_FIELD_MULTIPLE_MAPPINGS)
        result.mappings.items[i].fieldType = MappingType(*form);
      if (mask & KQ_FIELD_MULTIPLE_DATA_TYPES)
        result.dataTypes.items[i] = state.DataType(name, ids[i]);
      if ((mask & KQ_FIELD_MULTIPLE_HELP) && !field.help.empty())
        result.helpTexts.items[i] = reply.Counted(field.help);
      if (mask & KQ_FIELD_MULTIPLE_LIMITS) PutLimit(reply, result.limits.items[i], field.limit);
    }
  }
};

struct CreateMultipleFields {
  using Records = KQ_RECORDS_OF(KQCREATEMULTIPLEFIELDS);
  // The count follows the field ids. Shorter parallel lists fall back to an empty name, option 1,
  // create mode 1, data type 4 and no help. A taken id gives 0 and an error but does not stop the
  // rest.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    const std::string name = TextOf(args.formName);
    if (state.Find(name, reply) == nullptr) return;
    const uint32_t count = args.fieldIds.numItems;
    result.ids = reply.ListOf<KQInternalIdList>(count);
    for (uint32_t i = 0; i < count; ++i) {
      auto item = [&](const auto &list, auto fallback) {
        return i < list.numItems ? list.items[i] : fallback;
      };
      FieldDetail field;
      field.name = i < args.names.numItems ? TextOf(args.names.items[i]) : "";
      field.option = item(args.fieldOptions, 1u);
      field.createMode = item(args.createModes, 1u);
      if (i < args.helpTexts.numItems) field.help = TextOf(args.helpTexts.items[i]);
      result.ids.items[i] =
          state.AddField(name, args.fieldIds.items[i], item(args.dataTypes, 4u), field);
      if (result.ids.items[i] == 0)
        reply.Error(kDefinitionExists, std::to_string(args.fieldIds.items[i]));
    }
  }
};

struct SetMultipleFields {
  using Records = KQ_RECORDS_OF(KQSETMULTIPLEFIELDS);
  // Walks the ids only as far as the parts masks go. Each unknown id gets one error status holding
  // its id. Only the name, help and option are read, at index i and only when the mask asks, so
  // those lists must reach that index.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    const std::string name = TextOf(args.formName);
    FormDetail *form = state.Find(name, reply);
    if (form == nullptr) return;
    const uint32_t count = args.fieldIds.numItems;
    result.fieldStatus = reply.ListOf<KQStatusListList>(count);
    for (uint32_t i = 0; i < count && i < args.givenParts.numItems; ++i) {
      const uint32_t id = args.fieldIds.items[i];
      if (!state.HasField(name, id)) {
        auto *status = reply.Array<KQStatusStruct>(1);
        *status = KQStatusStruct{KQ_MESSAGE_ERROR, kNoSuchField,
                                 const_cast<char *>(ServerMessageText(kNoSuchField)),
                                 reply.Text(std::to_string(id))};
        result.fieldStatus.items[i] = KQStatusList{1, status};
        continue;
      }
      FieldDetail &field = form->fields[id];
      const uint32_t mask = args.givenParts.items[i];
      if (mask & KQ_FIELD_SET_NAME) field.name = TextOf(args.names.items[i]);
      if (mask & KQ_FIELD_SET_HELP) field.help = TextOf(args.helpTexts.items[i]);
      if (mask & KQ_FIELD_SET_OPTION) field.option = args.fieldOptions.items[i];
    }
  }
};

// ------------------------------------------------------------------ views

struct GetVui {
  using Records = KQ_RECORDS_OF(KQGETVUI);
  // The display properties always carry the label. A second, enumerated property with value 1
  // marks the form's default view, matched by name. `changed` is always 3.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    state.masks[KQGETVUI] = args.number;
    FormDetail *form = state.Find(TextOf(args.formName), reply);
    if (form == nullptr) return;
    auto found = form->views.find(args.id);
    if (found == form->views.end()) return reply.Error(kNoSuchView, std::to_string(args.id));
    const ViewDetail &view = found->second;
    Put(reply, result.name, view.name);
    if constexpr (requires { result.locale; }) Put(reply, result.locale, view.locale);
    if constexpr (requires { result.vuiType; }) result.vuiType = view.type;
    if (args.number & KQ_VUI_GET_HELP_TEXT)
      PutCounted(reply, view.help, result.helpText, result.helpTextLength);
    if (args.number & KQ_VUI_GET_OWNER) Put(reply, result.owner, view.owner);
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
  }
};

struct SetVui {
  using Records = KQ_RECORDS_OF(KQSETVUI);
  // Locale and type are set only from layouts that have them.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    state.masks[KQSETVUI] = args.givenMask;
    FormDetail *form = state.Find(TextOf(args.formName), reply);
    if (form == nullptr) return;
    auto found = form->views.find(args.id);
    if (found == form->views.end()) return reply.Error(kNoSuchView, std::to_string(args.id));
    ViewDetail &view = found->second;
    const uint32_t mask = args.givenMask;
    if (mask & KQ_VUI_SET_NAME) view.name = TextOf(args.newName);
    if constexpr (requires { args.locale; })
      if (mask & KQ_VUI_SET_LOCALE) view.locale = TextOf(args.locale);
    if constexpr (requires { args.vuiType; })
      if (mask & KQ_VUI_SET_TYPE) view.type = args.vuiType;
    if (mask & KQ_VUI_SET_HELP_TEXT) view.help = TextOf(args.helpText);
    if (mask & KQ_VUI_SET_OWNER) view.owner = TextOf(args.owner);
  }
};

struct CreateVui {
  using Records = KQ_RECORDS_OF(KQCREATEVUI);
  // Id 0 takes one past the highest view id: views 1 and 4 give 5, and no views give 1. A taken id
  // gives kDefinitionExists.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    FormDetail *form = state.Find(TextOf(args.formName), reply);
    if (form == nullptr) return;
    uint32_t id = args.id;
    if (id == 0) id = form->views.empty() ? 1 : form->views.rbegin()->first + 1;
    if (form->views.count(id) != 0) return reply.Error(kDefinitionExists, std::to_string(id));
    ViewDetail view{TextOf(args.name), "", 0, TextOf(args.helpText), TextOf(args.owner)};
    if constexpr (requires { args.locale; }) view.locale = TextOf(args.locale);
    if constexpr (requires { args.vuiType; }) view.type = args.vuiType;
    form->views[id] = view;
    result.id = id;
  }
};

struct DeleteVui {
  using Records = KQ_RECORDS_OF(KQDELETEVUI);
  // A missing form already has its error from Find, so only a missing view adds kNoSuchView.
  static void Answer(State &state, const auto &args, auto &, ReplyParts &reply) {
    FormDetail *form = state.Find(TextOf(args.formName), reply);
    if (form != nullptr && form->views.erase(args.id) == 0)
      reply.Error(kNoSuchView, std::to_string(args.id));
  }
};

struct GetListVui {
  using Records = KQ_RECORDS_OF(KQGETLISTVUI);
  // Ids come in ascending order, as the map keeps them.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    FormDetail *form = state.Find(TextOf(args.formName), reply);
    if (form == nullptr) return;
    result.ids = reply.ListOf<KQInternalIdList>(form->views.size());
    size_t i = 0;
    for (const auto &[id, view] : form->views) result.ids.items[i++] = id;
  }
};

// Views asked for by id (versions 8 and 9, which ask by name, are not
// served).
struct GetMultipleVuis {
  using Records = KQ_RECORDS_OF(KQGETMULTIPLEVUIS);
  static void Answer(State &state, const auto &args, auto &result,
                     ReplyParts &reply) requires requires {
    args.ids;
  }
  {
    // Records the mask only in layouts that ask by id.
    state.masks[KQGETMULTIPLEVUIS] = args.wantedMask;
    FormDetail *form = state.Find(TextOf(args.formName), reply);
    if (form == nullptr) return;
    std::vector<uint32_t> ids(args.ids.items, args.ids.items + args.ids.numItems);
    if (ids.empty())
      for (const auto &[id, view] : form->views) ids.push_back(id);
    const uint32_t mask = args.wantedMask;
    const size_t count = ids.size();
    result.exists = reply.ListOf<decltype(result.exists)>(count);
    if (mask & KQ_VUI_MULTI_NAMES) result.names = reply.ListOf<decltype(result.names)>(count);
    if (mask & KQ_VUI_MULTI_LOCALES) result.locales = reply.ListOf<decltype(result.locales)>(count);
    if (mask & KQ_VUI_MULTI_HELP_TEXTS) result.helpTexts = reply.ListOf<KQCountedStringList>(count);
    for (size_t i = 0; i < count; ++i) {
      auto found = form->views.find(ids[i]);
      result.exists.items[i] = found != form->views.end() ? 1 : 0;
      if (found == form->views.end()) continue;
      const ViewDetail &view = found->second;
      if (mask & KQ_VUI_MULTI_NAMES) Put(reply, result.names.items[i], view.name);
      if (mask & KQ_VUI_MULTI_LOCALES) Put(reply, result.locales.items[i], view.locale);
      if ((mask & KQ_VUI_MULTI_HELP_TEXTS) && !view.help.empty())
        result.helpTexts.items[i] = reply.Counted(view.help);
    }
  }
};

// ------------------------------------------------------------------ export and import

struct Export {
  using Records = KQ_RECORDS_OF(KQEXPORT);
  // Transfer id 0 builds the data once: a word that is 1 when compressed, a word holding the
  // payload length plus the length skew, then the payload. A 50-byte payload with skew -1 gives a
  // length word of 49. Each call sends the next chunk. The size comes from the store's chunk
  // option, else the request's chunk size, else the whole rest of the data.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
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
    if (found == state.exports.end()) return reply.Error(kNoSuchTransfer, std::to_string(transfer));
    auto &[data, offset] = found->second;
    const uint32_t size = state.options.exportChunkSize != 0 ? state.options.exportChunkSize
                          : args.control.chunkSize != 0      ? args.control.chunkSize
                                                             : 0xFFFFFFFFu;
    // The offset never passes the data's size, so the last chunk is the remainder: 100 bytes in
    // chunks of 40 go out as 40, 40 and 20.
    const size_t length = std::min<size_t>(size, data.size() - offset);
    result.data = reply.Array<char>(length);
    std::memcpy(result.data, data.data() + offset, length);
    result.dataLength = static_cast<uint32_t>(length);
    offset += length;
    result.control.transferId = transfer;
    result.control.lastChunk = offset == data.size() ? 1 : 0;
    // The finished transfer is dropped, so a later request with its id gets kNoSuchTransfer.
    if (result.control.lastChunk) state.exports.erase(found);
    ++state.exportChunks;
  }
};

// The chunks of an import or unimport are gathered under one transfer id;
// the last chunk hands the data to `finish`.
template <class Finish>
void TakeImportChunk(State &state, const auto &args, auto &result, Finish finish) {
  // Counts every chunk, even ones that fail later. Transfer id 0 opens a new transfer, and its id
  // goes back in each reply for the next chunk. Only the chunk marked last hands the gathered data
  // on.
  ++state.importChunks;
  int32_t transfer = args.control.transferId;
  if (transfer == 0) transfer = state.nextTransfer++;
  std::string &data = state.imports[transfer];
  data.append(args.data != nullptr ? args.data : "", args.dataLength);
  result.control.transferId = transfer;
  if (args.control.lastChunk == 0) return;
  // The data is moved out before its map entry is erased, since erasing destroys the string `data`
  // refers to.
  const std::string whole = std::move(data);
  state.imports.erase(transfer);
  finish(whole);
}

struct Import {
  using Records = KQ_RECORDS_OF(KQIMPORT);
  // The data may be a zlib stream or plain text. Text the parser rejects gives kBadImportText, but
  // any form it applied before the bad line stays.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &reply) {
    TakeImportChunk(state, args, result, [&](const std::string &data) {
      if (!state.Import(PlainText(data))) reply.Error(kBadImportText, "");
    });
  }
};

// Removes the forms the items name.
struct UnImport {
  using Records = KQ_RECORDS_OF(KQUNIMPORT);
  // The gathered data is not read. The forms come from the items of the request that carries the
  // last chunk, and names the store lacks are passed over.
  static void Answer(State &state, const auto &args, auto &result, ReplyParts &) {
    TakeImportChunk(state, args, result, [&](const std::string &) {
      for (uint32_t i = 0; i < args.items.numItems; ++i) {
        const std::string name = TextOf(args.items.items[i].name);
        state.entries.RemoveForm(name);
        state.details.erase(name);
      }
    });
  }
};

using Handler = accept_stat (*)(State &, const ReceivedCall &, Results &);

// One row of the procedure table: the number served and its handler.
struct Served {
  uint32_t procedure;
  Handler handler;
};

template <class Call>
constexpr Served Row() {
  // The procedure number comes from the call's own records, so a row cannot pair a number with the
  // wrong handler.
  return Served{Call::Records::procedure, Serve<Call>};
}

const Served kServed[] = {
    Row<GetSchema>(),
    Row<SetSchema>(),
    Row<CreateSchema>(),
    Row<DeleteSchema>(),
    Row<GetListSchema>(),
    Row<GetField>(),
    Row<SetField>(),
    Row<CreateField>(),
    Row<GetListField>(),
    Row<Export>(),
    Row<Import>(),
    Row<DeleteField>(),
    Row<DeleteMultipleFields>(),
    Row<GetListNameByValues>(),
    Row<GetVui>(),
    Row<SetVui>(),
    Row<CreateVui>(),
    Row<DeleteVui>(),
    Row<GetListVui>(),
    Row<GetMultipleFields>(),
    Row<GetMultipleSchemas>(),
    Row<GetMultipleVuis>(),
    Row<GetListSchemaWithAlias>(),
    Row<UnImport>(),
    Row<CreateMultipleFields>(),
    Row<SetMultipleFields>(),
};

}  // namespace

// Options are set before any handler is registered. Each handler holds only a weak pointer, so
// after the store is destroyed it answers SYSTEM_ERR.
DefinitionStore::DefinitionStore(FirstContactServer &server, EntryStore &entries,
                                 const DefinitionStoreOptions &options)
    : state_(std::make_shared<State>(entries)) {
  state_->options = options;
  std::weak_ptr<State> weak = state_;
  for (const Served &served : kServed) {
    server.Serve(served.procedure, [weak, served](const ReceivedCall &call, Results &results) {
      auto state = weak.lock();
      return state ? served.handler(*state, call, results) : SYSTEM_ERR;
    });
  }
}

DefinitionStore::~DefinitionStore() = default;

// Seeds a form directly, replacing any earlier detail. A field with value names gets regular
// enumerated limits. Views are numbered 1, 2 and so on in the given order, and the first view is
// the default. The detail is built before the lock is taken.
void DefinitionStore::DefineForm(const std::string &form, const std::vector<NamedField> &fields,
                                 const std::vector<std::string> &views) {
  std::vector<FormField> stored;
  FormDetail detail;
  for (const NamedField &field : fields) {
    stored.push_back(FormField{field.id, field.dataType});
    detail.fields[field.id].name = field.name;
    if (!field.values.empty()) {
      detail.fields[field.id].limit.dataType = KQ_DATA_TYPE_ENUM;
      detail.fields[field.id].limit.values = field.values;
    }
  }
  for (size_t i = 0; i < views.size(); ++i)
    detail.views[static_cast<uint32_t>(i + 1)].name = views[i];
  if (!views.empty()) detail.defaultView = views.front();
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->entries.DefineForm(form, stored);
  state_->details[form] = detail;
}

// Empty when the procedure has not been called since the store was made.
std::optional<uint32_t> DefinitionStore::LastMask(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->masks.find(procedure);
  if (found == state_->masks.end()) return std::nullopt;
  return found->second;
}

// Empty for a form without a detail, the same as a form with no help.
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

// Later exports use the new options. An export already under way keeps its built data, but its
// chunk size is read again on each call.
void DefinitionStore::SetOptions(const DefinitionStoreOptions &options) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->options = options;
}

}  // namespace kq::test
