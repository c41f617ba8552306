#include "server/workflow_store.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/xdr_runtime.h"
#include "server/server_messages.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {

namespace {

constexpr uint32_t kFirstCurrentLayoutVersion = 12;
constexpr int32_t kWorkflowObjectExists = 8;

// A decoded request kept whole while the objects it gave parts to live:
// the stored objects point into it.
struct Kept {
  Kept(xdrproc_t filter, void *record, void (*drop)(void *))
      : filter(filter), record(record), drop(drop) {}
  ~Kept() {
    xdr::FreeDecoded(filter, record);
    drop(record);
  }
  Kept(const Kept &) = delete;
  Kept &operator=(const Kept &) = delete;
  xdrproc_t filter;
  void *record;
  void (*drop)(void *);
};

// One filter, escalation or active link. Its lists, qualifier and form list
// point into kept requests.
template <class Actions>
struct WorkflowObject {
  uint32_t order = 0;
  uint32_t operationMask = 0;
  uint32_t enable = 1;
  uint32_t errorOptions = 0;
  KQEscalationTmStruct time{};
  WorkflowConnectWire forms{};  // as it came: counted names
  KQQualifierStruct query{};
  Actions ifActions{};
  Actions elseActions{};
  KQFieldValueList properties{};
  KQInternalIdList groups{};
  uint32_t executeMask = 0;
  KQInternalId controlField = 0;
  KQInternalId focusField = 0;
  std::string help, owner, diary, errorName;
};

// A container; its lists point into kept requests.
struct Container {
  KQPermissionList permissions{};
  KQInternalIdList subadmins{};
  KQContainerOwnerObjList ownerObjects{};
  KQReferenceList references{};
  KQFieldValueList properties{};
  uint32_t type = 0;
  std::string label, description, help, owner, diary;
};

using FilterObject = WorkflowObject<KQFilterActionList>;
using ActiveLinkObject = WorkflowObject<KQActiveLinkActionList>;

std::string TextOf(const char *text) {
  return text != nullptr ? text : "";
}

void CopyFixed(char *to, size_t size, const std::string &from) {
  const size_t length = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

// Texts and arrays a reply points into, alive until it is encoded.
class Reply {
 public:
  char *Text(const std::string &text) { return texts_.emplace_back(text).data(); }
  template <class List>
  List ListOf(size_t count) {
    using Item = std::remove_pointer_t<decltype(List{}.items)>;
    blocks_.emplace_back(std::max<size_t>(count, 1) * sizeof(Item), '\0');
    List list{};
    list.numItems = static_cast<uint32_t>(count);
    list.items = reinterpret_cast<Item *>(blocks_.back().data());
    return list;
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
  KQStatusList Statuses() {
    return KQStatusList{static_cast<uint32_t>(statuses_.size()), statuses_.data()};
  }

 private:
  std::deque<std::string> texts_;
  std::deque<std::string> blocks_;
  std::vector<KQStatusStruct> statuses_;
};

template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

}  // namespace

struct WorkflowStore::State {
  mutable std::mutex mutex;
  std::map<std::string, FilterObject> filters, escalations;
  std::map<std::string, ActiveLinkObject> activeLinks;
  std::map<std::string, Container> containers;
  std::map<std::string, std::string> applicationStates;
  std::map<uint32_t, uint32_t> masks;
  // The enable word of the last change of each family as it was sent.
  std::map<uint32_t, uint32_t> sentEnable;
  std::vector<std::unique_ptr<Kept>> kept;
  // Support files by object name and file id, and the log of what was done
  // to them ("set <name> <id>", "delete <name> <id>").
  std::map<std::pair<std::string, uint32_t>, std::string> files;
  std::vector<std::string> fileLog;

  RPCControlStruct ReplyControl(const RPCControlStruct &request) const {
    RPCControlStruct control{};
    control.sessionId = request.sessionId;
    control.operationTime = request.operationTime;
    return control;
  }
};

namespace {

using State = WorkflowStore::State;
using Results = std::vector<uint8_t>;

// Decodes a request (kept when `keep` says so), lets `answer` fill the
// reply under the store's lock and encodes it with its statuses.
template <class Args, class Result, class Answer>
accept_stat Serve(State &state, const ReceivedCall &call, Results &results, xdrproc_t argsFilter,
                  xdrproc_t resultFilter, bool keep, Answer answer) {
  auto holder = std::make_unique<Kept>(argsFilter, new Args{},
                                       [](void *record) { delete static_cast<Args *>(record); });
  auto *args = static_cast<Args *>(holder->record);
  if (!DecodeRecord(call.arguments, argsFilter, args)) return GARBAGE_ARGS;
  Result result{};
  result.control = state.ReplyControl(args->control);
  Reply reply;
  std::lock_guard<std::mutex> hold(state.mutex);
  answer(*args, result, reply);
  result.status = reply.Statuses();
  const accept_stat outcome = EncodeRecord(resultFilter, &result, results) ? SUCCESS : SYSTEM_ERR;
  if (keep) state.kept.push_back(std::move(holder));
  return outcome;
}

// What differs between the families: their procedures, records and bits.
struct FilterRows {
  static auto &Objects(State &state) { return state.filters; }
  static constexpr uint32_t kGet = 21, kSet = 22, kCreate = 23, kDelete = 24, kList = 25,
                            kMultiple = 83;
  using GetResult = GetFilterResult;
  using SetArgs = SetFilterArgs;
  using CreateArgs = CreateFilterArgs;
  using MultipleResult = GetMultipleFiltersResult;
  static constexpr auto kGetFilter = xdr_GetFilterResult;
  static constexpr auto kSetFilter = xdr_SetFilterArgs;
  static constexpr auto kCreateFilter = xdr_CreateFilterArgs;
  static constexpr auto kMultipleFilter = xdr_GetMultipleFiltersResult;
  static constexpr uint32_t kSetName = KQ_FILTER_SET_NAME, kSetForms = KQ_FILTER_SET_FORMS,
                            kSetEnable = KQ_FILTER_SET_ENABLE, kSetQuery = KQ_FILTER_SET_QUERY,
                            kSetIf = KQ_FILTER_SET_IF_ACTIONS,
                            kSetElse = KQ_FILTER_SET_ELSE_ACTIONS, kSetHelp = KQ_FILTER_SET_HELP,
                            kSetOwner = KQ_FILTER_SET_OWNER, kSetDiary = KQ_FILTER_SET_DIARY,
                            kSetProperties = KQ_FILTER_SET_PROPERTIES;
  static constexpr uint32_t kGetQuery = KQ_FILTER_GET_QUERY, kGetIf = KQ_FILTER_GET_IF_ACTIONS,
                            kGetElse = KQ_FILTER_GET_ELSE_ACTIONS, kGetHelp = KQ_FILTER_GET_HELP,
                            kGetDiary = KQ_FILTER_GET_DIARY,
                            kGetProperties = KQ_FILTER_GET_PROPERTIES,
                            kGetOwner = KQ_FILTER_GET_OWNER;
  static constexpr uint32_t kMultipleNames = KQ_FILTER_MULTIPLE_NAMES,
                            kMultipleForms = KQ_FILTER_MULTIPLE_FORMS,
                            kMultipleEnables = KQ_FILTER_MULTIPLE_ENABLES,
                            kMultipleIf = KQ_FILTER_MULTIPLE_IF_ACTIONS,
                            kMultipleHelp = KQ_FILTER_MULTIPLE_HELP;

  static void Take(auto &object, const SetFilterArgs &args, uint32_t mask) {
    if (mask & KQ_FILTER_SET_ORDER) object.order = args.order;
    if (mask & KQ_FILTER_SET_OPERATIONS) object.operationMask = args.operationMask;
    if (mask & KQ_FILTER_SET_ERROR_OPTIONS) object.errorOptions = args.errorOptions;
    if (mask & KQ_FILTER_SET_ERROR_NAME) object.errorName = TextOf(args.errorFilter);
  }
  static void Take(auto &object, const CreateFilterArgs &args) {
    object.order = args.order;
    object.operationMask = args.operationMask;
    object.errorOptions = args.errorOptions;
    object.errorName = TextOf(args.errorFilter);
  }
  static void Give(const auto &object, GetFilterResult &result, uint32_t mask) {
    result.order = object.order;
    result.operationMask = object.operationMask;
    if (mask & KQ_FILTER_GET_ERROR_OPTIONS) result.errorOptions = object.errorOptions;
    if (mask & KQ_FILTER_GET_ERROR_NAME) CopyFixed(result.errorFilter, 255, object.errorName);
  }
};

struct EscalationRows {
  static auto &Objects(State &state) { return state.escalations; }
  static constexpr uint32_t kGet = 48, kSet = 49, kCreate = 50, kDelete = 51, kList = 52,
                            kMultiple = 84;
  using GetResult = GetEscalationResult;
  using SetArgs = SetEscalationArgs;
  using CreateArgs = CreateEscalationArgs;
  using MultipleResult = GetMultipleEscalationsResult;
  static constexpr auto kGetFilter = xdr_GetEscalationResult;
  static constexpr auto kSetFilter = xdr_SetEscalationArgs;
  static constexpr auto kCreateFilter = xdr_CreateEscalationArgs;
  static constexpr auto kMultipleFilter = xdr_GetMultipleEscalationsResult;
  static constexpr uint32_t kSetName = KQ_ESCALATION_SET_NAME, kSetForms = KQ_ESCALATION_SET_FORMS,
                            kSetEnable = KQ_ESCALATION_SET_ENABLE,
                            kSetQuery = KQ_ESCALATION_SET_QUERY,
                            kSetIf = KQ_ESCALATION_SET_IF_ACTIONS,
                            kSetElse = KQ_ESCALATION_SET_ELSE_ACTIONS,
                            kSetHelp = KQ_ESCALATION_SET_HELP, kSetOwner = KQ_ESCALATION_SET_OWNER,
                            kSetDiary = KQ_ESCALATION_SET_DIARY,
                            kSetProperties = KQ_ESCALATION_SET_PROPERTIES;
  static constexpr uint32_t kGetQuery = KQ_ESCALATION_GET_QUERY,
                            kGetIf = KQ_ESCALATION_GET_IF_ACTIONS,
                            kGetElse = KQ_ESCALATION_GET_ELSE_ACTIONS,
                            kGetHelp = KQ_ESCALATION_GET_HELP, kGetDiary = KQ_ESCALATION_GET_DIARY,
                            kGetProperties = KQ_ESCALATION_GET_PROPERTIES,
                            kGetOwner = KQ_ESCALATION_GET_OWNER;
  static constexpr uint32_t kMultipleNames = KQ_ESCALATION_MULTIPLE_NAMES,
                            kMultipleForms = KQ_ESCALATION_MULTIPLE_FORMS,
                            kMultipleEnables = KQ_ESCALATION_MULTIPLE_ENABLES,
                            kMultipleIf = KQ_ESCALATION_MULTIPLE_IF_ACTIONS,
                            kMultipleHelp = KQ_ESCALATION_MULTIPLE_HELP;

  static void Take(auto &object, const SetEscalationArgs &args, uint32_t mask) {
    if (mask & KQ_ESCALATION_SET_TIME) object.time = args.time;
  }
  static void Take(auto &object, const CreateEscalationArgs &args) { object.time = args.time; }
  static void Give(const auto &object, GetEscalationResult &result, uint32_t) {
    result.time = object.time;
  }
};

struct ActiveLinkRows {
  static auto &Objects(State &state) { return state.activeLinks; }
  static constexpr uint32_t kGet = 38, kSet = 39, kCreate = 40, kDelete = 41, kList = 42,
                            kMultiple = 82;
  using GetResult = GetActiveLinkResult;
  using SetArgs = SetActiveLinkArgs;
  using CreateArgs = CreateActiveLinkArgs;
  using MultipleResult = GetMultipleActiveLinksResult;
  static constexpr auto kGetFilter = xdr_GetActiveLinkResult;
  static constexpr auto kSetFilter = xdr_SetActiveLinkArgs;
  static constexpr auto kCreateFilter = xdr_CreateActiveLinkArgs;
  static constexpr auto kMultipleFilter = xdr_GetMultipleActiveLinksResult;
  static constexpr uint32_t kSetName = KQ_ACTIVE_LINK_SET_NAME,
                            kSetForms = KQ_ACTIVE_LINK_SET_FORMS,
                            kSetEnable = KQ_ACTIVE_LINK_SET_ENABLE,
                            kSetQuery = KQ_ACTIVE_LINK_SET_QUERY,
                            kSetIf = KQ_ACTIVE_LINK_SET_IF_ACTIONS,
                            kSetElse = KQ_ACTIVE_LINK_SET_ELSE_ACTIONS,
                            kSetHelp = KQ_ACTIVE_LINK_SET_HELP,
                            kSetOwner = KQ_ACTIVE_LINK_SET_OWNER,
                            kSetDiary = KQ_ACTIVE_LINK_SET_DIARY,
                            kSetProperties = KQ_ACTIVE_LINK_SET_PROPERTIES;
  static constexpr uint32_t kGetQuery = KQ_ACTIVE_LINK_GET_QUERY,
                            kGetIf = KQ_ACTIVE_LINK_GET_IF_ACTIONS,
                            kGetElse = KQ_ACTIVE_LINK_GET_ELSE_ACTIONS,
                            kGetHelp = KQ_ACTIVE_LINK_GET_HELP,
                            kGetDiary = KQ_ACTIVE_LINK_GET_DIARY,
                            kGetProperties = KQ_ACTIVE_LINK_GET_PROPERTIES,
                            kGetOwner = KQ_ACTIVE_LINK_GET_OWNER;
  static constexpr uint32_t kMultipleNames = KQ_ACTIVE_LINK_MULTIPLE_NAMES,
                            kMultipleForms = KQ_ACTIVE_LINK_MULTIPLE_FORMS,
                            kMultipleEnables = KQ_ACTIVE_LINK_MULTIPLE_ENABLES,
                            kMultipleIf = KQ_ACTIVE_LINK_MULTIPLE_IF_ACTIONS,
                            kMultipleHelp = KQ_ACTIVE_LINK_MULTIPLE_HELP;

  static void Take(ActiveLinkObject &object, const SetActiveLinkArgs &args, uint32_t mask) {
    if (mask & KQ_ACTIVE_LINK_SET_ORDER) object.order = args.order;
    if (mask & KQ_ACTIVE_LINK_SET_GROUPS) object.groups = args.groups;
    if (mask & KQ_ACTIVE_LINK_SET_EXECUTE_MASK) object.executeMask = args.executeMask;
    if (mask & KQ_ACTIVE_LINK_SET_CONTROL_FIELD) object.controlField = args.controlField;
    if (mask & KQ_ACTIVE_LINK_SET_FOCUS_FIELD) object.focusField = args.focusField;
    if (mask & KQ_ACTIVE_LINK_SET_ERROR_OPTIONS) object.errorOptions = args.errorOptions;
    if (mask & KQ_ACTIVE_LINK_SET_ERROR_NAME) object.errorName = TextOf(args.errorHandler);
  }
  static void Take(ActiveLinkObject &object, const CreateActiveLinkArgs &args) {
    object.order = args.order;
    object.groups = args.groups;
    object.executeMask = args.executeMask;
    object.controlField = args.controlField;
    object.focusField = args.focusField;
    object.errorOptions = args.errorOptions;
    object.errorName = TextOf(args.errorHandler);
  }
  static void Give(const ActiveLinkObject &object, GetActiveLinkResult &result, uint32_t mask) {
    result.order = object.order;
    result.executeMask = object.executeMask;
    result.controlField = object.controlField;
    result.focusField = object.focusField;
    if (mask & KQ_ACTIVE_LINK_GET_GROUPS) result.groups = object.groups;
    if (mask & KQ_ACTIVE_LINK_GET_ERROR_OPTIONS) result.errorOptions = object.errorOptions;
    if (mask & KQ_ACTIVE_LINK_GET_ERROR_NAME) CopyFixed(result.errorHandler, 255, object.errorName);
  }
};

template <class Rows, class Args>
void TakeCommon(auto &object, const Args &args, uint32_t mask) {
  if (mask & Rows::kSetForms) object.forms = args.forms;
  if (mask & Rows::kSetEnable) object.enable = args.enable;
  if (mask & Rows::kSetQuery) object.query = args.query;
  if (mask & Rows::kSetIf) object.ifActions = args.ifActions;
  if (mask & Rows::kSetElse) object.elseActions = args.elseActions;
  if (mask & Rows::kSetHelp) object.help = TextOf(args.helpText);
  if (mask & Rows::kSetOwner) object.owner = TextOf(args.owner);
  if (mask & Rows::kSetDiary) object.diary = TextOf(args.changeDiary);
  if (mask & Rows::kSetProperties) object.properties = args.properties;
}

template <class Rows>
accept_stat Get(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ObjectNameArgs, typename Rows::GetResult>(
      state, call, results, Filter(xdr_ObjectNameArgs), Filter(Rows::kGetFilter), false,
      [&](ObjectNameArgs &args, auto &result, Reply &reply) {
        const uint32_t mask = args.number;
        state.masks[Rows::kGet] = mask;
        auto &objects = Rows::Objects(state);
        auto found = objects.find(TextOf(args.name));
        if (found == objects.end()) return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        const auto &object = found->second;
        result.forms = object.forms;
        result.enable = object.enable;
        if (mask & Rows::kGetQuery) result.query = object.query;
        if (mask & Rows::kGetIf) result.ifActions = object.ifActions;
        if (mask & Rows::kGetElse) result.elseActions = object.elseActions;
        if (mask & Rows::kGetHelp) {
          result.helpText = reply.Text(object.help);
          result.helpTextLength = static_cast<uint32_t>(object.help.size() + 1);
        }
        if (mask & Rows::kGetDiary) {
          result.changeDiary = reply.Text(object.diary);
          result.changeDiaryLength = static_cast<uint32_t>(object.diary.size() + 1);
        }
        if (mask & Rows::kGetProperties) result.properties = object.properties;
        if (mask & Rows::kGetOwner) CopyFixed(result.owner, 255, object.owner);
        result.changed = 7;
        Rows::Give(object, result, mask);
      });
}

template <class Rows>
accept_stat Set(State &state, const ReceivedCall &call, Results &results) {
  return Serve<typename Rows::SetArgs, StatusResult>(
      state, call, results, Filter(Rows::kSetFilter), Filter(xdr_StatusResult), true,
      [&](auto &args, StatusResult &, Reply &reply) {
        const uint32_t mask = args.givenParts;
        state.masks[Rows::kSet] = mask;
        state.sentEnable[Rows::kSet] = args.enable;
        auto &objects = Rows::Objects(state);
        auto found = objects.find(TextOf(args.name));
        if (found == objects.end()) return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        auto &object = found->second;
        TakeCommon<Rows>(object, args, mask);
        Rows::Take(object, args, mask);
        if (mask & Rows::kSetName) {
          auto moved = object;
          objects.erase(found);
          objects[TextOf(args.newName)] = moved;
        }
      });
}

template <class Rows>
accept_stat Create(State &state, const ReceivedCall &call, Results &results) {
  return Serve<typename Rows::CreateArgs, StatusResult>(
      state, call, results, Filter(Rows::kCreateFilter), Filter(xdr_StatusResult), true,
      [&](auto &args, StatusResult &, Reply &reply) {
        auto &objects = Rows::Objects(state);
        const std::string name = TextOf(args.name);
        if (objects.count(name) != 0) return reply.Error(kWorkflowObjectExists, name);
        auto &object = objects[name];
        TakeCommon<Rows>(object, args, ~0u);
        Rows::Take(object, args);
      });
}

template <class Rows>
accept_stat Delete(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteObjectArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteObjectArgs), Filter(xdr_StatusResult), false,
      [&](DeleteObjectArgs &args, StatusResult &, Reply &reply) {
        if (Rows::Objects(state).erase(TextOf(args.name)) == 0)
          reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
      });
}

// Whether a stored object names a form.
bool NamesForm(const auto &object, const std::string &form) {
  if (form.empty()) return true;
  if (object.forms.type != 1 || object.forms.u.schemaList == nullptr) return false;
  const KQCountedStringList &names = *object.forms.u.schemaList;
  for (uint32_t i = 0; i < names.numItems; ++i)
    if (TextOf(names.items[i].text) == form) return true;
  return false;
}

template <class Rows>
accept_stat List(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListWorkflowArgs, ObjectNameListResult>(
      state, call, results, Filter(xdr_GetListWorkflowArgs), Filter(xdr_ObjectNameListResult),
      false, [&](GetListWorkflowArgs &args, ObjectNameListResult &result, Reply &reply) {
        std::vector<std::string> names;
        for (const auto &[name, object] : Rows::Objects(state))
          if (NamesForm(object, TextOf(args.formName))) names.push_back(name);
        result.names = reply.ListOf<KQCountedStringList>(names.size());
        for (size_t i = 0; i < names.size(); ++i) result.names.items[i] = reply.Counted(names[i]);
      });
}

// A few of the lists of a get-several reply: existence, names, forms,
// enable flags, if actions and help texts (as many as the tests read).
template <class Rows>
accept_stat Multiple(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetMultipleObjectsArgs, typename Rows::MultipleResult>(
      state, call, results, Filter(xdr_GetMultipleObjectsArgs), Filter(Rows::kMultipleFilter),
      false, [&](GetMultipleObjectsArgs &args, auto &result, Reply &reply) {
        const uint32_t mask = args.wantedMask;
        state.masks[Rows::kMultiple] = mask;
        auto &objects = Rows::Objects(state);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < args.names.numItems; ++i) names.push_back(args.names.items[i]);
        if (names.empty())
          for (const auto &entry : objects) names.push_back(entry.first);
        const size_t count = names.size();
        result.exists = reply.ListOf<KQBooleanList>(count);
        if (mask & Rows::kMultipleNames) result.names = reply.ListOf<KQNameList>(count);
        if (mask & Rows::kMultipleForms)
          result.forms = reply.ListOf<WorkflowConnectWireList>(count);
        if (mask & Rows::kMultipleEnables) result.enables = reply.ListOf<KQUnsignedIntList>(count);
        if (mask & Rows::kMultipleIf)
          result.ifActions = reply.ListOf<decltype(result.ifActions)>(count);
        if (mask & Rows::kMultipleHelp) result.helpTexts = reply.ListOf<KQCountedStringList>(count);
        for (size_t i = 0; i < count; ++i) {
          auto found = objects.find(names[i]);
          const bool exists = found != objects.end();
          result.exists.items[i] = exists ? 1 : 0;
          if (mask & Rows::kMultipleNames) CopyFixed(result.names.items[i], 255, names[i]);
          if (!exists) continue;
          const auto &object = found->second;
          if (mask & Rows::kMultipleForms) result.forms.items[i] = object.forms;
          if (mask & Rows::kMultipleEnables) result.enables.items[i] = object.enable;
          if (mask & Rows::kMultipleIf) result.ifActions.items[i] = object.ifActions;
          if (mask & Rows::kMultipleHelp) result.helpTexts.items[i] = reply.Counted(object.help);
        }
      });
}

// Support files of the workflow objects, uploaded in chunks and served back
// in one.
accept_stat SetSupportFile(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SupportFileArgs, StatusResult>(
      state, call, results, Filter(xdr_SupportFileArgs), Filter(xdr_StatusResult), false,
      [&](SupportFileArgs &args, StatusResult &result, Reply &) {
        std::string &file = state.files[{TextOf(args.formName), args.fileId}];
        if (args.control.transferId == 0) {
          file.clear();
          state.fileLog.push_back("set " + TextOf(args.formName) + " " +
                                  std::to_string(args.fileId));
        }
        file.append(args.data != nullptr ? args.data : "", args.dataLength);
        result.control.transferId = 77;
      });
}

accept_stat GetSupportFile(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetSupportFileArgs, GetSupportFileResult>(
      state, call, results, Filter(xdr_GetSupportFileArgs), Filter(xdr_GetSupportFileResult), false,
      [&](GetSupportFileArgs &args, GetSupportFileResult &result, Reply &reply) {
        auto found = state.files.find({TextOf(args.formName), args.fileId});
        if (found == state.files.end())
          return reply.Error(kNoSuchWorkflowObject, std::to_string(args.fileId));
        result.control.lastChunk = 1;
        if (args.wantFile != 0) {
          result.data = reply.Text(found->second);
          result.dataLength = static_cast<uint32_t>(found->second.size());
        }
      });
}

accept_stat DeleteSupportFile(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteSupportFileArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteSupportFileArgs), Filter(xdr_StatusResult), false,
      [&](DeleteSupportFileArgs &args, StatusResult &, Reply &) {
        state.files.erase({TextOf(args.formName), args.fileId});
        state.fileLog.push_back("delete " + TextOf(args.formName) + " " +
                                std::to_string(args.fileId));
      });
}

// ------------------------------------------------------------ containers

template <class Args>
void TakeContainer(Container &container, const Args &args, uint32_t mask) {
  if (mask & KQ_CONTAINER_SET_PERMISSIONS) container.permissions = args.permissions;
  if (mask & KQ_CONTAINER_SET_SUBADMINS) container.subadmins = args.subadmins;
  if (mask & KQ_CONTAINER_SET_OWNER_OBJECTS) container.ownerObjects = args.ownerObjects;
  if (mask & KQ_CONTAINER_SET_TYPE) container.type = args.type;
  if (mask & KQ_CONTAINER_SET_REFERENCES) container.references = args.references;
  if (mask & KQ_CONTAINER_SET_LABEL) container.label = TextOf(args.label);
  if (mask & KQ_CONTAINER_SET_DESCRIPTION) container.description = TextOf(args.description);
  if (mask & KQ_CONTAINER_SET_HELP) container.help = TextOf(args.helpText);
  if (mask & KQ_CONTAINER_SET_OWNER) container.owner = TextOf(args.owner);
  if (mask & KQ_CONTAINER_SET_DIARY) container.diary = TextOf(args.changeDiary);
  if (mask & KQ_CONTAINER_SET_PROPERTIES) container.properties = args.properties;
}

accept_stat GetContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetContainerArgs, GetContainerResult>(
      state, call, results, Filter(xdr_GetContainerArgs), Filter(xdr_GetContainerResult), false,
      [&](GetContainerArgs &args, GetContainerResult &result, Reply &reply) {
        const uint32_t mask = args.wantedParts;
        state.masks[74] = mask;
        auto found = state.containers.find(TextOf(args.name));
        if (found == state.containers.end())
          return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        const Container &container = found->second;
        if (mask & KQ_CONTAINER_GET_PERMISSIONS) result.permissions = container.permissions;
        if (mask & KQ_CONTAINER_GET_SUBADMINS) result.subadmins = container.subadmins;
        // Owner objects come always: a client must not keep what it did not ask for.
        result.ownerObjects = container.ownerObjects;
        if (mask & KQ_CONTAINER_GET_LABEL) {
          result.label = reply.Text(container.label);
          result.labelLength = static_cast<uint32_t>(container.label.size() + 1);
        }
        if (mask & KQ_CONTAINER_GET_TYPE) result.type = container.type;
        if (mask & KQ_CONTAINER_GET_REFERENCES) result.references = container.references;
        if (mask & KQ_CONTAINER_GET_OWNER) CopyFixed(result.owner, 255, container.owner);
        result.changed = 9;
      });
}

accept_stat SetContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetContainerArgs, StatusResult>(
      state, call, results, Filter(xdr_SetContainerArgs), Filter(xdr_StatusResult), true,
      [&](SetContainerArgs &args, StatusResult &, Reply &reply) {
        state.masks[75] = args.givenParts;
        auto found = state.containers.find(TextOf(args.name));
        if (found == state.containers.end())
          return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        TakeContainer(found->second, args, args.givenParts);
        if (args.givenParts & KQ_CONTAINER_SET_NAME) {
          Container moved = found->second;
          state.containers.erase(found);
          state.containers[TextOf(args.newName)] = moved;
        }
      });
}

accept_stat CreateContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateContainerArgs, StatusResult>(
      state, call, results, Filter(xdr_CreateContainerArgs), Filter(xdr_StatusResult), true,
      [&](CreateContainerArgs &args, StatusResult &, Reply &reply) {
        const std::string name = TextOf(args.name);
        if (state.containers.count(name) != 0) return reply.Error(kWorkflowObjectExists, name);
        TakeContainer(state.containers[name], args, ~0u);
      });
}

accept_stat DeleteContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteObjectArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteObjectArgs), Filter(xdr_StatusResult), false,
      [&](DeleteObjectArgs &args, StatusResult &, Reply &reply) {
        if (state.containers.erase(TextOf(args.name)) == 0)
          reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
      });
}

accept_stat GetListContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListContainerArgs, GetListContainerResult>(
      state, call, results, Filter(xdr_GetListContainerArgs), Filter(xdr_GetListContainerResult),
      false, [&](GetListContainerArgs &, GetListContainerResult &result, Reply &reply) {
        result.containers = reply.ListOf<KQContainerInfoList>(state.containers.size());
        size_t i = 0;
        for (const auto &[name, container] : state.containers) {
          CopyFixed(result.containers.items[i].name, 255, name);
          result.containers.items[i].type = container.type;
          result.containers.items[i++].owners = container.ownerObjects;
        }
      });
}

accept_stat GetMultipleContainers(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetMultipleContainersArgs, GetMultipleContainersResult>(
      state, call, results, Filter(xdr_GetMultipleContainersArgs),
      Filter(xdr_GetMultipleContainersResult), false,
      [&](GetMultipleContainersArgs &args, GetMultipleContainersResult &result, Reply &reply) {
        const uint32_t mask = args.wantedParts;
        state.masks[85] = mask;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < args.names.numItems; ++i) names.push_back(args.names.items[i]);
        if (names.empty())
          for (const auto &entry : state.containers) names.push_back(entry.first);
        const size_t count = names.size();
        result.exists = reply.ListOf<KQBooleanList>(count);
        if (mask & KQ_CONTAINER_MULTIPLE_NAMES) result.names = reply.ListOf<KQNameList>(count);
        if (mask & KQ_CONTAINER_MULTIPLE_LABELS)
          result.labels = reply.ListOf<KQCountedStringList>(count);
        if (mask & KQ_CONTAINER_MULTIPLE_TYPES)
          result.types = reply.ListOf<KQUnsignedIntList>(count);
        for (size_t i = 0; i < count; ++i) {
          auto found = state.containers.find(names[i]);
          result.exists.items[i] = found != state.containers.end() ? 1 : 0;
          if (mask & KQ_CONTAINER_MULTIPLE_NAMES) CopyFixed(result.names.items[i], 255, names[i]);
          if (found == state.containers.end()) continue;
          if (mask & KQ_CONTAINER_MULTIPLE_LABELS)
            result.labels.items[i] = reply.Counted(found->second.label);
          if (mask & KQ_CONTAINER_MULTIPLE_TYPES) result.types.items[i] = found->second.type;
        }
      });
}

// ---------------------------------------------- one-exchange definitions

accept_stat ListStates(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ControlArgs, NameListResult>(
      state, call, results, Filter(xdr_ControlArgs), Filter(xdr_NameListResult), false,
      [&](ControlArgs &, NameListResult &result, Reply &reply) {
        result.names = reply.ListOf<KQNameListV8>(2);
        CopyFixed(result.names.items[0], 255, "Active");
        CopyFixed(result.names.items[1], 255, "Retired");
      });
}

accept_stat GetState(State &state, const ReceivedCall &call, Results &results) {
  return Serve<FixedNameArgs, GetApplicationStateResult>(
      state, call, results, Filter(xdr_FixedNameArgs), Filter(xdr_GetApplicationStateResult), false,
      [&](FixedNameArgs &args, GetApplicationStateResult &result, Reply &) {
        CopyFixed(result.state, 255, state.applicationStates[args.name]);
      });
}

accept_stat SetState(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetApplicationStateArgs, StatusResult>(
      state, call, results, Filter(xdr_SetApplicationStateArgs), Filter(xdr_StatusResult), false,
      [&](SetApplicationStateArgs &args, StatusResult &, Reply &) {
        state.applicationStates[args.name] = args.state;
      });
}

// An overlay is named after its object with the mark "__o".
accept_stat CreateOverlay(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateOverlayArgs, OverlayResult>(
      state, call, results, Filter(xdr_CreateOverlayArgs), Filter(xdr_OverlayResult), false,
      [&](CreateOverlayArgs &args, OverlayResult &result, Reply &reply) {
        result.name = reply.Text(TextOf(args.object.name) + "__o");
        result.id = args.object.objectType;
      });
}

// Two changed menus and no guides; the counts are the request's times.
accept_stat ValidateFormCache(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ValidateFormCacheArgs, ValidateFormCacheResult>(
      state, call, results, Filter(xdr_ValidateFormCacheArgs), Filter(xdr_ValidateFormCacheResult),
      false, [&](ValidateFormCacheArgs &args, ValidateFormCacheResult &result, Reply &reply) {
        result.formChanged = args.firstCacheTime + 1;
        result.activeLinkCount = static_cast<int32_t>(args.secondCacheTime);
        result.changedActiveLinkCount = static_cast<int32_t>(args.thirdCacheTime);
        result.changedMenus = reply.ListOf<KQCountedStringList>(2);
        result.changedMenus.items[0] = reply.Counted("Colours");
        result.changedMenus.items[1] = reply.Counted("Sizes");
        result.changedGuides = reply.ListOf<KQCountedStringList>(1);
        result.changedGuides.items[0] = reply.Counted("Guide");
      });
}

// The events asked for occurred, all of them.
accept_stat GetCacheEvent(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetCacheEventArgs, GetCacheEventResult>(
      state, call, results, Filter(xdr_GetCacheEventArgs), Filter(xdr_GetCacheEventResult), false,
      [&](GetCacheEventArgs &args, GetCacheEventResult &result, Reply &) {
        result.eventIds = args.eventIds;
        result.number = args.eventIds.numItems;
      });
}

// One entry point per container, its label its display label.
accept_stat GetMultipleEntryPoints(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetMultipleEntryPointsArgs, GetMultipleEntryPointsResult>(
      state, call, results, Filter(xdr_GetMultipleEntryPointsArgs),
      Filter(xdr_GetMultipleEntryPointsResult), false,
      [&](GetMultipleEntryPointsArgs &args, GetMultipleEntryPointsResult &result, Reply &reply) {
        state.masks[125] = args.wanted;
        const size_t count = state.containers.size();
        result.names = reply.ListOf<KQNameList>(count);
        result.types = reply.ListOf<KQUnsignedIntList>(count);
        if (args.wanted & KQ_ENTRY_POINT_WANT_DISPLAY_LABEL)
          result.displayLabels = reply.ListOf<KQCountedStringList>(count);
        size_t i = 0;
        for (const auto &[name, container] : state.containers) {
          CopyFixed(result.names.items[i], 255, name);
          result.types.items[i] = container.type;
          if (args.wanted & KQ_ENTRY_POINT_WANT_DISPLAY_LABEL)
            result.displayLabels.items[i] = reply.Counted(container.label);
          ++i;
        }
      });
}

using Handler = accept_stat (*)(State &, const ReceivedCall &, Results &);

template <class Rows>
std::vector<std::pair<uint32_t, Handler>> Procedures() {
  return {{Rows::kGet, Get<Rows>},       {Rows::kSet, Set<Rows>},
          {Rows::kCreate, Create<Rows>}, {Rows::kDelete, Delete<Rows>},
          {Rows::kList, List<Rows>},     {Rows::kMultiple, Multiple<Rows>}};
}

}  // namespace

WorkflowStore::WorkflowStore(FirstContactServer &server) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  auto served = Procedures<FilterRows>();
  for (const auto &row : Procedures<EscalationRows>()) served.push_back(row);
  for (const auto &row : Procedures<ActiveLinkRows>()) served.push_back(row);
  served.push_back({68, GetSupportFile});
  served.push_back({74, GetContainer});
  served.push_back({75, SetContainer});
  served.push_back({76, CreateContainer});
  served.push_back({77, DeleteContainer});
  served.push_back({78, GetListContainer});
  served.push_back({85, GetMultipleContainers});
  served.push_back({127, ListStates});
  served.push_back({128, GetState});
  served.push_back({129, SetState});
  served.push_back({197, CreateOverlay});
  served.push_back({94, ValidateFormCache});
  served.push_back({182, GetCacheEvent});
  served.push_back({125, GetMultipleEntryPoints});
  served.push_back({69, SetSupportFile});
  served.push_back({71, DeleteSupportFile});
  for (const auto &[procedure, handler] : served) {
    server.Serve(procedure, [weak, handler = handler](const ReceivedCall &call, Results &results) {
      auto state = weak.lock();
      if (!state) return SYSTEM_ERR;
      if (call.version < kFirstCurrentLayoutVersion) return PROC_UNAVAIL;
      return handler(*state, call, results);
    });
  }
}

WorkflowStore::~WorkflowStore() = default;

std::optional<uint32_t> WorkflowStore::LastMask(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->masks.find(procedure);
  if (found == state_->masks.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> WorkflowStore::SupportFileLog() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->fileLog;
}

std::optional<std::string> WorkflowStore::SupportFile(const std::string &name,
                                                      uint32_t fileId) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->files.find({name, fileId});
  if (found == state_->files.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> WorkflowStore::ActiveLinkTexts(const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<std::string> texts;
  auto found = state_->activeLinks.find(name);
  if (found == state_->activeLinks.end()) return texts;
  for (const KQActiveLinkActionList *list : {&found->second.ifActions, &found->second.elseActions})
    for (uint32_t i = 0; i < list->numItems; ++i) {
      const KQActiveLinkActionStruct &action = list->items[i];
      if (action.action == 1) texts.push_back(TextOf(action.u.macro.macroText));
      if (action.action == 10) texts.push_back(TextOf(action.u.openDialog.reportString));
    }
  return texts;
}

std::optional<uint32_t> WorkflowStore::SentEnable(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->sentEnable.find(procedure);
  if (found == state_->sentEnable.end()) return std::nullopt;
  return found->second;
}

std::optional<uint32_t> WorkflowStore::Enable(const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  if (auto found = state_->filters.find(name); found != state_->filters.end())
    return found->second.enable;
  if (auto found = state_->escalations.find(name); found != state_->escalations.end())
    return found->second.enable;
  if (auto found = state_->activeLinks.find(name); found != state_->activeLinks.end())
    return found->second.enable;
  return std::nullopt;
}

std::optional<std::vector<std::pair<uint32_t, std::string>>> WorkflowStore::FormNames(
    const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const WorkflowConnectWire *forms = nullptr;
  if (auto found = state_->filters.find(name); found != state_->filters.end())
    forms = &found->second.forms;
  if (auto found = state_->escalations.find(name); found != state_->escalations.end())
    forms = &found->second.forms;
  if (auto found = state_->activeLinks.find(name); found != state_->activeLinks.end())
    forms = &found->second.forms;
  if (forms == nullptr || forms->type != 1 || forms->u.schemaList == nullptr) return std::nullopt;
  std::vector<std::pair<uint32_t, std::string>> names;
  const KQCountedStringList &list = *forms->u.schemaList;
  for (uint32_t i = 0; i < list.numItems; ++i)
    names.emplace_back(list.items[i].length, TextOf(list.items[i].text));
  return names;
}

std::optional<int32_t> WorkflowStore::Interval(const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->escalations.find(name);
  if (found == state_->escalations.end() || found->second.time.escalationTmType != 1)
    return std::nullopt;
  return found->second.time.u.interval;
}

}  // namespace kq::test
