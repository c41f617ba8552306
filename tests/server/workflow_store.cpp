/*
 * Keeps an in-memory test server's store of filters, escalations, active links, character menus,
 * containers, support files and application states, and answers the calls that read and change
 * them. The constructor registers one handler per procedure with the server. Each handler holds
 * only a weak pointer to the shared State, so a call that arrives after the store is gone gets
 * SYSTEM_ERR. A handler decodes the request through Serve or ServeVersioned, runs its answer under
 * the state's mutex and encodes the reply. Members whose layout depends on the request's version
 * are stored as pointers into decoded requests that State::kept owns, wrapped in Held, which gives
 * them back only to a reply member of the same type. The const accessors let tests read back
 * stored values and the masks and enable words that were sent, taking the same mutex.
 */
#include "server/workflow_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "server/version_records.h"
#include "wire/wire_filters.h"

namespace kq::test {

namespace {

// Error number the creates report when the name is already taken; a missing object is reported
// with kNoSuchWorkflowObject instead.
constexpr int32_t kWorkflowObjectExists = 8;

// A member of a kept request whose layout depends on the version it came
// in (forms, condition, actions, a menu's definition): it goes back only
// into a reply member of the same layout.
class Held {
 public:
  // Stores the member's address, not a copy, so the member must outlive this Held; that is why the
  // requests that fill Held members are kept. The static type T is recorded along with it.
  template <class T>
  void Take(const T &member) {
    value_ = &member;
    type_ = &typeid(T);
  }
  // Gives the stored member back only when it was taken with exactly this T; gives null when
  // nothing was taken or when it came in another version's layout.
  template <class T>
  const T *As() const {
    // type_ is dereferenced only after value_ is found non-null; Take always sets both together.
    return value_ != nullptr && *type_ == typeid(T) ? static_cast<const T *>(value_) : nullptr;
  }
  template <class T>
  void GiveTo(T &member) const {
    // Assigns the whole stored member; on a type mismatch or an empty Held the reply member is
    // left as it was.
    if (const T *value = As<T>()) member = *value;
  }

 private:
  // Points into a kept decoded request; the Held never owns it.
  const void *value_ = nullptr;
  // The type given at Take, compared against in As.
  const std::type_info *type_ = nullptr;
};

// One filter, escalation or active link. Its lists, qualifier and form list
// point into kept requests.
struct WorkflowObject {
  // Filled for filters and active links only; escalations never set it.
  uint32_t order = 0;
  uint32_t operationMask = 0;
  // Every create passes all mask bits, so TakeCommon overwrites this default with the request's
  // enable.
  uint32_t enable = 1;
  uint32_t errorOptions = 0;
  // Set and read back only by EscalationRows.
  KQEscalationTmStruct time{};
  Held forms;  // as it came: counted (or, in version 7, fixed) names
  // Compared against a reply member's type only when it is given back, so a query from one version
  // is never copied into another's layout.
  Held query;
  Held ifActions;
  Held elseActions;
  // Assigned as a list struct; its items stay in the request that set it.
  KQFieldValueList properties{};
  // Set and given only by ActiveLinkRows.
  KQInternalIdList groups{};
  uint32_t executeMask = 0;
  KQInternalId controlField = 0;
  KQInternalId focusField = 0;
  // Owned copies made with TextOf, so they do not depend on any kept request.
  std::string help, owner, diary, errorName;
};

// A character menu; its definition and properties point into kept requests.
struct Menu {
  // Given in every get reply, whatever the mask.
  uint32_t refreshCode = 0;
  // The definition as it arrived, in the layout of the request's version.
  Held menu;
  KQFieldValueList properties{};
  std::string help, owner, diary;
};

// A container; its lists point into kept requests.
struct Container {
  KQPermissionList permissions{};
  KQInternalIdList subadmins{};
  KQContainerOwnerObjList ownerObjects{};
  KQReferenceList references{};
  KQFieldValueList properties{};
  // Reported by get, list, multiple-get and entry-point replies.
  uint32_t type = 0;
  std::string label, description, help, owner, diary;
};

// Casts a record's encode/decode function to the generic xdrproc_t that Serve takes.
template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

// Moves a stored object to another name (replacing one stored there).
template <class Objects>
void Rename(Objects &objects, typename Objects::iterator found, const std::string &name) {
  // The value is moved out before erase, because erase destroys the element that found points to
  // and invalidates found.
  auto moved = std::move(found->second);
  objects.erase(found);
  // operator[] replaces any object already stored under the new name; renaming "A" to an existing
  // "B" leaves one object named "B" holding A's parts. Renaming to the same name erases it and
  // puts it back under that name.
  objects[name] = std::move(moved);
}

// The names of a form list of either layout; none when it names no forms.
std::vector<std::string> FormListNames(const Held &forms) {
  // Either layout gives names only when its discriminant is 1 and its list pointer is set; any
  // other discriminant, and a Held of another type, gives an empty vector.
  if (const auto *wire = forms.As<WorkflowConnectWire>())
    if (wire->type == 1 && wire->u.schemaList != nullptr) return NamesOf(*wire->u.schemaList);
  if (const auto *wire = forms.As<WorkflowConnectWireV7>())
    if (wire->type == 1 && wire->u.schemaList != nullptr) return NamesOf(*wire->u.schemaList);
  return {};
}

}  // namespace

// Shared by every registered handler through a shared_ptr; each member is read or written only
// while mutex is held.
struct WorkflowStore::State {
  // Mutable so the const accessors can lock it.
  mutable std::mutex mutex;
  // Ordered maps keyed by object name, so every list reply built by walking them comes sorted by
  // name.
  std::map<std::string, WorkflowObject> filters, escalations, activeLinks;
  std::map<std::string, Menu> menus;
  std::map<std::string, Container> containers;
  // Read by GetState and written by SetState; these two calls never touch the other maps.
  std::map<std::string, std::string> applicationStates;
  // Keyed by procedure number (or by the literal numbers the container and entry-point handlers
  // use); each call overwrites the last mask it saw.
  std::map<uint32_t, uint32_t> masks;
  // The enable word of the last change of each family as it was sent.
  std::map<uint32_t, uint32_t> sentEnable;
  // Owns every decoded request served with keep set, for the store's whole life; Held members and
  // copied list structs point into these, so entries are never removed, not even on delete or
  // rename.
  std::vector<std::unique_ptr<DecodedRecord>> kept;
  // Support files by object name and file id, and the log of what was done
  // to them ("set <name> <id>", "delete <name> <id>").
  std::map<std::pair<std::string, uint32_t>, std::string> files;
  // Appended to in call order; it is never trimmed.
  std::vector<std::string> fileLog;
};

namespace {

using State = WorkflowStore::State;
using Results = std::vector<uint8_t>;

// Decodes a request in the newest records (kept when `keep` says so), lets
// `answer` fill the reply under the store's lock and encodes it with its
// statuses. The procedures served this way are served only at the versions
// whose records are the newest ones.
template <class Args, class Result, class Answer>
accept_stat Serve(State &state, const ReceivedCall &call, Results &results, xdrproc_t argsFilter,
                  xdrproc_t resultFilter, bool keep, Answer answer) {
  // The decoded record is owned by holder; args below points into it and stays valid when holder
  // is moved into kept, since only ownership moves.
  std::unique_ptr<DecodedRecord> holder = DecodedRecord::Make<Args>(argsFilter);
  auto *args = static_cast<Args *>(holder->get());
  // A request that does not decode is refused before the lock is taken, and nothing is kept or
  // changed.
  if (!DecodeRecord(call.arguments, argsFilter, args)) return GARBAGE_ARGS;
  Result result{};
  // The session id and operation time are echoed from the request into every reply.
  result.control.sessionId = args->control.sessionId;
  result.control.operationTime = args->control.operationTime;
  ReplyParts reply;
  // The lock covers answer, the encode and the push into kept, so encoding never reads a store
  // that another call is changing.
  std::lock_guard<std::mutex> hold(state.mutex);
  answer(*args, result, reply);
  // Built from whatever errors answer added to reply; with none it reports plain success.
  result.status = reply.Statuses();
  // A failed encode gives SYSTEM_ERR, but any change answer made stays in the store.
  const accept_stat outcome = EncodeRecord(resultFilter, &result, results) ? SUCCESS : SYSTEM_ERR;
  // Kept even when answer reported an error such as a missing name, and after the encode, so the
  // reply never depends on it.
  if (keep) state.kept.push_back(std::move(holder));
  return outcome;
}

// Serves a request in the records of its version; with kKeep the decoded
// request is kept (the store's objects point into it).
template <class Records, bool kKeep = false, class Answer>
accept_stat ServeVersioned(State &state, const ReceivedCall &call, Results &results,
                           Answer &&answer) {
  // With kKeep the kept vector goes along so the decoded request outlives the call; without it a
  // null pointer lets the request go once the reply is encoded.
  return ServeInVersion(Records{}, call, results, state.mutex, answer,
                        kKeep ? &state.kept : nullptr);
}

// What differs between the families: their procedures and bits.
struct FilterRows {
  // Each family's handlers find its map through Objects, so Get, Set, Create, Delete, List and
  // Multiple are written once for all three families.
  static auto &Objects(State &state) { return state.filters; }
  using Get = KQ_RECORDS_OF(KQGETFILTER);
  using Set = KQ_RECORDS_OF(KQSETFILTER);
  using Create = KQ_RECORDS_OF(KQCREATEFILTER);
  using Delete = KQ_RECORDS_OF(KQDELETEFILTER);
  using List = KQ_RECORDS_OF(KQGETLISTFILTER);
  using Multiple = KQ_RECORDS_OF(KQGETMULTIPLEFILTERS);
  // Bits of a change request's givenParts; TakeCommon and Take copy a part only when its bit is
  // set.
  static constexpr uint32_t kSetName = KQ_FILTER_SET_NAME, kSetForms = KQ_FILTER_SET_FORMS,
                            kSetEnable = KQ_FILTER_SET_ENABLE, kSetQuery = KQ_FILTER_SET_QUERY,
                            kSetIf = KQ_FILTER_SET_IF_ACTIONS,
                            kSetElse = KQ_FILTER_SET_ELSE_ACTIONS, kSetHelp = KQ_FILTER_SET_HELP,
                            kSetOwner = KQ_FILTER_SET_OWNER, kSetDiary = KQ_FILTER_SET_DIARY,
                            kSetProperties = KQ_FILTER_SET_PROPERTIES;
  // Bits of a get request's mask that choose the optional reply parts.
  static constexpr uint32_t kGetQuery = KQ_FILTER_GET_QUERY, kGetIf = KQ_FILTER_GET_IF_ACTIONS,
                            kGetElse = KQ_FILTER_GET_ELSE_ACTIONS, kGetHelp = KQ_FILTER_GET_HELP,
                            kGetDiary = KQ_FILTER_GET_DIARY,
                            kGetProperties = KQ_FILTER_GET_PROPERTIES,
                            kGetOwner = KQ_FILTER_GET_OWNER;
  // Bits of a get-several request's wanted mask that choose which per-object lists the reply
  // carries.
  static constexpr uint32_t kMultipleNames = KQ_FILTER_MULTIPLE_NAMES,
                            kMultipleForms = KQ_FILTER_MULTIPLE_FORMS,
                            kMultipleEnables = KQ_FILTER_MULTIPLE_ENABLES,
                            kMultipleIf = KQ_FILTER_MULTIPLE_IF_ACTIONS,
                            kMultipleHelp = KQ_FILTER_MULTIPLE_HELP;

  // A change takes the parts of its mask; a create (mask ~0) takes all.
  static void Take(WorkflowObject &object, const auto &args, uint32_t mask) {
    // With a create's mask of ~0u every bit is set, so every part the request layout has is taken.
    if (mask & KQ_FILTER_SET_ORDER) object.order = args.order;
    if (mask & KQ_FILTER_SET_OPERATIONS) object.operationMask = args.operationMask;
    // Only request layouts that have errorFilter carry error options and error name; in other
    // versions these bits are ignored and the stored values stay as they were.
    if constexpr (requires { args.errorFilter; }) {
      if (mask & KQ_FILTER_SET_ERROR_OPTIONS) object.errorOptions = args.errorOptions;
      if (mask & KQ_FILTER_SET_ERROR_NAME) object.errorName = TextOf(args.errorFilter);
    }
  }
  // Order and operation mask come in every reply; only the error parts follow the mask.
  static void Give(const WorkflowObject &object, auto &result, uint32_t mask, ReplyParts &reply) {
    result.order = object.order;
    result.operationMask = object.operationMask;
    // Compiled only for reply layouts that have an errorFilter member.
    if constexpr (requires { result.errorFilter; }) {
      if (mask & KQ_FILTER_GET_ERROR_OPTIONS) result.errorOptions = object.errorOptions;
      if (mask & KQ_FILTER_GET_ERROR_NAME) Put(reply, result.errorFilter, object.errorName);
    }
  }
};

struct EscalationRows {
  static auto &Objects(State &state) { return state.escalations; }
  using Get = KQ_RECORDS_OF(KQGETESCALATION);
  using Set = KQ_RECORDS_OF(KQSETESCALATION);
  using Create = KQ_RECORDS_OF(KQCREATEESCALATION);
  using Delete = KQ_RECORDS_OF(KQDELETEESCALATION);
  using List = KQ_RECORDS_OF(KQGETLISTESCALATION);
  using Multiple = KQ_RECORDS_OF(KQGETMULTIPLEESCALATIONS);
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

  // The escalation's time is its one part beyond the common ones.
  static void Take(WorkflowObject &object, const auto &args, uint32_t mask) {
    if (mask & KQ_ESCALATION_SET_TIME) object.time = args.time;
  }
  // The time is given whatever the mask, so mask and reply are unused.
  static void Give(const WorkflowObject &object, auto &result, uint32_t, ReplyParts &) {
    result.time = object.time;
  }
};

struct ActiveLinkRows {
  static auto &Objects(State &state) { return state.activeLinks; }
  using Get = KQ_RECORDS_OF(KQGETACTIVELINK);
  using Set = KQ_RECORDS_OF(KQSETACTIVELINK);
  using Create = KQ_RECORDS_OF(KQCREATEACTIVELINK);
  using Delete = KQ_RECORDS_OF(KQDELETEACTIVELINK);
  using List = KQ_RECORDS_OF(KQGETLISTACTIVELINK);
  using Multiple = KQ_RECORDS_OF(KQGETMULTIPLEACTIVELINKS);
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

  // Groups are assigned as a list struct; its items stay in the kept request.
  static void Take(WorkflowObject &object, const auto &args, uint32_t mask) {
    if (mask & KQ_ACTIVE_LINK_SET_ORDER) object.order = args.order;
    if (mask & KQ_ACTIVE_LINK_SET_GROUPS) object.groups = args.groups;
    if (mask & KQ_ACTIVE_LINK_SET_EXECUTE_MASK) object.executeMask = args.executeMask;
    if (mask & KQ_ACTIVE_LINK_SET_CONTROL_FIELD) object.controlField = args.controlField;
    if (mask & KQ_ACTIVE_LINK_SET_FOCUS_FIELD) object.focusField = args.focusField;
    // Only layouts that have errorHandler carry error options and error name.
    if constexpr (requires { args.errorHandler; }) {
      if (mask & KQ_ACTIVE_LINK_SET_ERROR_OPTIONS) object.errorOptions = args.errorOptions;
      if (mask & KQ_ACTIVE_LINK_SET_ERROR_NAME) object.errorName = TextOf(args.errorHandler);
    }
  }
  // Order, execute mask, control field and focus field come in every reply; groups and the error
  // parts follow the mask.
  static void Give(const WorkflowObject &object, auto &result, uint32_t mask, ReplyParts &reply) {
    result.order = object.order;
    result.executeMask = object.executeMask;
    result.controlField = object.controlField;
    result.focusField = object.focusField;
    if (mask & KQ_ACTIVE_LINK_GET_GROUPS) result.groups = object.groups;
    if constexpr (requires { result.errorHandler; }) {
      if (mask & KQ_ACTIVE_LINK_GET_ERROR_OPTIONS) result.errorOptions = object.errorOptions;
      if (mask & KQ_ACTIVE_LINK_GET_ERROR_NAME) Put(reply, result.errorHandler, object.errorName);
    }
  }
};

// Forms, query and actions are taken as pointers into args, which is why Set and Create keep their
// requests; the texts are copied.
template <class Rows>
void TakeCommon(WorkflowObject &object, const auto &args, uint32_t mask) {
  if (mask & Rows::kSetForms) object.forms.Take(args.forms);
  if (mask & Rows::kSetEnable) object.enable = args.enable;
  if (mask & Rows::kSetQuery) object.query.Take(args.query);
  if (mask & Rows::kSetIf) object.ifActions.Take(args.ifActions);
  if (mask & Rows::kSetElse) object.elseActions.Take(args.elseActions);
  if (mask & Rows::kSetHelp) object.help = TextOf(args.helpText);
  if (mask & Rows::kSetOwner) object.owner = TextOf(args.owner);
  if (mask & Rows::kSetDiary) object.diary = TextOf(args.changeDiary);
  if (mask & Rows::kSetProperties) object.properties = args.properties;
}

// The get mask comes from args.number and chooses the optional parts; forms and enable are always
// given.
template <class Rows>
accept_stat Get(State &state, const ReceivedCall &call, Results &results) {
  using Records = typename Rows::Get;
  return ServeVersioned<Records>(
      state, call, results, [&](const auto &args, auto &result, ReplyParts &reply) {
        const uint32_t mask = args.number;
        // Recorded before the lookup, so LastMask reports the mask even when the name is missing.
        state.masks[Records::procedure] = mask;
        auto &objects = Rows::Objects(state);
        auto found = objects.find(TextOf(args.name));
        // A missing name adds an error and leaves the reply's other members as they were.
        if (found == objects.end()) return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        const WorkflowObject &object = found->second;
        // Given only when the stored forms have the reply's layout.
        object.forms.GiveTo(result.forms);
        result.enable = object.enable;
        if (mask & Rows::kGetQuery) object.query.GiveTo(result.query);
        if (mask & Rows::kGetIf) object.ifActions.GiveTo(result.ifActions);
        if (mask & Rows::kGetElse) object.elseActions.GiveTo(result.elseActions);
        if (mask & Rows::kGetHelp)
          PutCounted(reply, object.help, result.helpText, result.helpTextLength);
        if (mask & Rows::kGetDiary)
          PutCounted(reply, object.diary, result.changeDiary, result.changeDiaryLength);
        if (mask & Rows::kGetProperties) result.properties = object.properties;
        if (mask & Rows::kGetOwner) Put(reply, result.owner, object.owner);
        // Set to 7 in every successful get reply.
        result.changed = 7;
        // The family's own parts come last; Rows::Give may add its own error-name text to reply.
        Rows::Give(object, result, mask, reply);
      });
}

// Changes an existing object in place, one part per bit of givenParts, and then renames it when
// the name bit is set.
template <class Rows>
accept_stat Set(State &state, const ReceivedCall &call, Results &results) {
  using Records = typename Rows::Set;
  return ServeVersioned<Records, true>(
      state, call, results, [&](const auto &args, auto &, ReplyParts &reply) {
        const uint32_t mask = args.givenParts;
        state.masks[Records::procedure] = mask;
        // The enable word is recorded as sent whether or not its bit is set and whether or not the
        // object exists, so SentEnable can check what a client sends when it does not mean to
        // change it.
        state.sentEnable[Records::procedure] = args.enable;
        auto &objects = Rows::Objects(state);
        auto found = objects.find(TextOf(args.name));
        if (found == objects.end()) return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        WorkflowObject &object = found->second;
        // Common parts first, then the family's own, both on the object still under its old name.
        TakeCommon<Rows>(object, args, mask);
        Rows::Take(object, args, mask);
        // Rename comes last because it erases found; nothing may use found or object after it.
        if (mask & Rows::kSetName) Rename(objects, found, TextOf(args.newName));
      });
}

// Adds a new object with every part taken from the request.
template <class Rows>
accept_stat Create(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<typename Rows::Create, true>(
      state, call, results, [&](const auto &args, auto &, ReplyParts &reply) {
        auto &objects = Rows::Objects(state);
        const std::string name = TextOf(args.name);
        // A duplicate name leaves the stored object unchanged; the request is still kept because
        // Serve keeps it regardless of the answer.
        if (objects.count(name) != 0) return reply.Error(kWorkflowObjectExists, name);
        // operator[] default-constructs the entry, and the ~0u mask below fills every part the
        // layout has.
        WorkflowObject &object = objects[name];
        TakeCommon<Rows>(object, args, ~0u);
        Rows::Take(object, args, ~0u);
      });
}

// Removes the named object; its kept request stays in State::kept.
template <class Rows>
accept_stat Delete(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<typename Rows::Delete>(
      state, call, results, [&](const auto &args, auto &, ReplyParts &reply) {
        // erase returns the count removed, so zero means the name was not stored.
        if (Rows::Objects(state).erase(TextOf(args.name)) == 0)
          reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
      });
}

// Whether a stored object names a form.
bool NamesForm(const WorkflowObject &object, const std::string &form) {
  // An empty form name matches every object, so a list request without a form lists them all.
  if (form.empty()) return true;
  // An object whose form list is not a name list matches no non-empty form.
  const std::vector<std::string> names = FormListNames(object.forms);
  return std::find(names.begin(), names.end(), form) != names.end();
}

// Lists the names of the family's objects that name the requested form, in map order.
template <class Rows>
accept_stat List(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<typename Rows::List>(
      state, call, results, [&](const auto &args, auto &result, ReplyParts &reply) {
        std::vector<std::string> names;
        for (const auto &[name, object] : Rows::Objects(state))
          if (NamesForm(object, TextOf(args.formName))) names.push_back(name);
        PutNames(reply, result.names, names);
      });
}

// A few of the lists of a get-several reply: existence, names, forms,
// enable flags, if actions and help texts (as many as the tests read).
template <class Rows>
accept_stat Multiple(State &state, const ReceivedCall &call, Results &results) {
  using Records = typename Rows::Multiple;
  return ServeVersioned<Records>(
      state, call, results, [&](const auto &args, auto &result, ReplyParts &reply) {
        // The mask chooses which per-object lists are allocated and filled; exists is always
        // given.
        const uint32_t mask = args.wantedMask;
        state.masks[Records::procedure] = mask;
        auto &objects = Rows::Objects(state);
        // An empty name list means every stored object, in map order.
        std::vector<std::string> names = NamesOf(args.names);
        if (names.empty())
          for (const auto &entry : objects) names.push_back(entry.first);
        const size_t count = names.size();
        // Every list is allocated with one slot per requested name, so slot i of each list belongs
        // to names[i].
        result.exists = reply.ListOf<decltype(result.exists)>(count);
        if (mask & Rows::kMultipleNames) result.names = reply.ListOf<decltype(result.names)>(count);
        if (mask & Rows::kMultipleForms) result.forms = reply.ListOf<decltype(result.forms)>(count);
        if (mask & Rows::kMultipleEnables) result.enables = reply.ListOf<KQUnsignedIntList>(count);
        if (mask & Rows::kMultipleIf)
          result.ifActions = reply.ListOf<decltype(result.ifActions)>(count);
        if (mask & Rows::kMultipleHelp) result.helpTexts = reply.ListOf<KQCountedStringList>(count);
        for (size_t i = 0; i < count; ++i) {
          auto found = objects.find(names[i]);
          const bool exists = found != objects.end();
          // For names ["A","B"] with only "B" stored, exists is [0,1].
          result.exists.items[i] = exists ? 1 : 0;
          // Names are echoed even for missing objects, so a client can line up the slots.
          if (mask & Rows::kMultipleNames) Put(reply, result.names.items[i], names[i]);
          // A missing object's slots in the other lists stay as ListOf made them.
          if (!exists) continue;
          const WorkflowObject &object = found->second;
          // Given only when the stored forms have the reply list's item type.
          if (mask & Rows::kMultipleForms) object.forms.GiveTo(result.forms.items[i]);
          if (mask & Rows::kMultipleEnables) result.enables.items[i] = object.enable;
          if (mask & Rows::kMultipleIf) object.ifActions.GiveTo(result.ifActions.items[i]);
          // Each help text is copied into reply so the list does not point into the store.
          if (mask & Rows::kMultipleHelp) result.helpTexts.items[i] = reply.Counted(object.help);
        }
      });
}

// ------------------------------------------------------------ character menus

accept_stat GetMenu(State &state, const ReceivedCall &call, Results &results) {
  // Gives a menu's refresh code always and its other parts as the mask asks.
  return ServeVersioned<KQ_RECORDS_OF(KQGETCHARMENU)>(
      state, call, results, [&](const auto &args, auto &result, ReplyParts &reply) {
        const uint32_t mask = args.number;
        // Keyed by the procedure constant, so LastMask(KQGETCHARMENU) reads it even when the menu
        // is missing.
        state.masks[KQGETCHARMENU] = mask;
        auto found = state.menus.find(TextOf(args.name));
        if (found == state.menus.end())
          return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        const Menu &menu = found->second;
        result.refreshCode = menu.refreshCode;
        if (mask & KQ_CHARMENU_GET_MENU) menu.menu.GiveTo(result.menu);
        if (mask & KQ_CHARMENU_GET_HELP)
          PutCounted(reply, menu.help, result.helpText, result.helpTextLength);
        if (mask & KQ_CHARMENU_GET_DIARY)
          PutCounted(reply, menu.diary, result.changeDiary, result.changeDiaryLength);
        if (mask & KQ_CHARMENU_GET_PROPERTIES) result.properties = menu.properties;
        if (mask & KQ_CHARMENU_GET_OWNER) Put(reply, result.owner, menu.owner);
        // Set to 11 in every successful menu get.
        result.changed = 11;
      });
}

// The definition is taken as a pointer into args, so the requests that call this are kept.
void TakeMenu(Menu &menu, const auto &args, uint32_t mask) {
  if (mask & KQ_CHARMENU_SET_REFRESH) menu.refreshCode = args.refreshCode;
  if (mask & KQ_CHARMENU_SET_MENU) menu.menu.Take(args.menu);
  if (mask & KQ_CHARMENU_SET_HELP) menu.help = TextOf(args.helpText);
  if (mask & KQ_CHARMENU_SET_OWNER) menu.owner = TextOf(args.owner);
  if (mask & KQ_CHARMENU_SET_DIARY) menu.diary = TextOf(args.changeDiary);
  if (mask & KQ_CHARMENU_SET_PROPERTIES) menu.properties = args.properties;
}

// Changes a stored menu in place and renames it last when the name bit is set.
accept_stat SetMenu(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<KQ_RECORDS_OF(KQSETCHARMENU), true>(
      state, call, results, [&](const auto &args, auto &, ReplyParts &reply) {
        // Recorded before the lookup, so a missing menu still leaves its mask.
        state.masks[KQSETCHARMENU] = args.givenMask;
        auto found = state.menus.find(TextOf(args.name));
        if (found == state.menus.end())
          return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        TakeMenu(found->second, args, args.givenMask);
        // Rename erases found, so it comes after TakeMenu has finished with the menu.
        if (args.givenMask & KQ_CHARMENU_SET_NAME) Rename(state.menus, found, TextOf(args.newName));
      });
}

// Creates a menu with every part from the request, refusing a name already stored.
accept_stat CreateMenu(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<KQ_RECORDS_OF(KQCREATECHARMENU), true>(
      state, call, results, [&](const auto &args, auto &, ReplyParts &reply) {
        const std::string name = TextOf(args.name);
        if (state.menus.count(name) != 0) return reply.Error(kWorkflowObjectExists, name);
        // operator[] adds the default menu, which ~0u then fills completely.
        TakeMenu(state.menus[name], args, ~0u);
      });
}

// Removes the named menu; its kept request stays.
accept_stat DeleteMenu(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<KQ_RECORDS_OF(KQDELETECHARMENU)>(
      state, call, results, [&](const auto &args, auto &, ReplyParts &reply) {
        if (state.menus.erase(TextOf(args.name)) == 0)
          reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
      });
}

// Every menu's name (the request's name lists are not looked at).
accept_stat ListMenus(State &state, const ReceivedCall &call, Results &results) {
  return ServeVersioned<KQ_RECORDS_OF(KQGETLISTCHARMENU)>(
      state, call, results, [&](const auto &, auto &result, ReplyParts &reply) {
        std::vector<std::string> names;
        // The names come sorted, since menus is an ordered map.
        for (const auto &entry : state.menus) names.push_back(entry.first);
        PutNames(reply, result.names, names);
      });
}

// Support files of the workflow objects, uploaded in chunks and served back
// in one.
accept_stat SetSupportFile(State &state, const ReceivedCall &call, Results &results) {
  // Not kept: the chunk's bytes are copied into the stored string, so nothing points into the
  // request.
  return Serve<SupportFileArgs, StatusResult>(
      state, call, results, Filter(xdr_SupportFileArgs), Filter(xdr_StatusResult), false,
      [&](SupportFileArgs &args, StatusResult &result, ReplyParts &) {
        // operator[] creates an empty file for a new name and id pair, so a first chunk with a
        // non-zero transfer id still starts a file.
        std::string &file = state.files[{TextOf(args.formName), args.fileId}];
        // Transfer id 0 starts the file over and logs it once; any other id appends. Chunks "ab"
        // with id 0 then "cd" with id 77 store "abcd" and log one line.
        if (args.control.transferId == 0) {
          file.clear();
          state.fileLog.push_back("set " + TextOf(args.formName) + " " +
                                  std::to_string(args.fileId));
        }
        // The length is passed with the data, so bytes after an embedded zero are kept.
        file.append(args.data != nullptr ? args.data : "", args.dataLength);
        // Every chunk's reply carries transfer id 77; the handler itself compares later chunks'
        // ids only with 0.
        result.control.transferId = 77;
      });
}

// Sends back a stored support file whole, in a single reply.
accept_stat GetSupportFile(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetSupportFileArgs, GetSupportFileResult>(
      state, call, results, Filter(xdr_GetSupportFileArgs), Filter(xdr_GetSupportFileResult), false,
      [&](GetSupportFileArgs &args, GetSupportFileResult &result, ReplyParts &reply) {
        auto found = state.files.find({TextOf(args.formName), args.fileId});
        if (found == state.files.end())
          return reply.Error(kNoSuchWorkflowObject, std::to_string(args.fileId));
        // The whole file always goes in one reply, so it is always the last chunk.
        result.control.lastChunk = 1;
        // A request with wantFile 0 succeeds with no data, which shows only that the file exists.
        if (args.wantFile != 0) {
          result.data = reply.Text(found->second);
          // The length is the stored size, with no terminator counted.
          result.dataLength = static_cast<uint32_t>(found->second.size());
        }
      });
}

// Deletes a support file and logs it; a missing file is logged too and gives no error.
accept_stat DeleteSupportFile(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteSupportFileArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteSupportFileArgs), Filter(xdr_StatusResult), false,
      [&](DeleteSupportFileArgs &args, StatusResult &, ReplyParts &) {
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

// Gives a stored container's parts as the wanted mask asks.
accept_stat GetContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetContainerArgs, GetContainerResult>(
      state, call, results, Filter(xdr_GetContainerArgs), Filter(xdr_GetContainerResult), false,
      [&](GetContainerArgs &args, GetContainerResult &result, ReplyParts &reply) {
        const uint32_t mask = args.wantedParts;
        // Keyed by the literal 74 rather than a procedure constant, so LastMask(74) reads it, even
        // when the name is missing.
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
          // The length counts the terminating zero: a label "Tools" gives 6.
          result.labelLength = static_cast<uint32_t>(container.label.size() + 1);
        }
        if (mask & KQ_CONTAINER_GET_TYPE) result.type = container.type;
        if (mask & KQ_CONTAINER_GET_REFERENCES) result.references = container.references;
        // The owner goes into a fixed-size name member, not into a counted string.
        if (mask & KQ_CONTAINER_GET_OWNER) PutFixed(result.owner, container.owner);
        // Set to 9 in every successful container get.
        result.changed = 9;
      });
}

// Changes a container in place and renames it last when the name bit is set.
accept_stat SetContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetContainerArgs, StatusResult>(
      state, call, results, Filter(xdr_SetContainerArgs), Filter(xdr_StatusResult), true,
      [&](SetContainerArgs &args, StatusResult &, ReplyParts &reply) {
        // Kept under the literal 75 before the lookup.
        state.masks[75] = args.givenParts;
        auto found = state.containers.find(TextOf(args.name));
        if (found == state.containers.end())
          return reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
        TakeContainer(found->second, args, args.givenParts);
        // Rename erases found, so TakeContainer must finish first.
        if (args.givenParts & KQ_CONTAINER_SET_NAME)
          Rename(state.containers, found, TextOf(args.newName));
      });
}

// Kept so the lists the new container takes stay valid.
accept_stat CreateContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateContainerArgs, StatusResult>(
      state, call, results, Filter(xdr_CreateContainerArgs), Filter(xdr_StatusResult), true,
      [&](CreateContainerArgs &args, StatusResult &, ReplyParts &reply) {
        const std::string name = TextOf(args.name);
        // A duplicate name leaves the stored container unchanged.
        if (state.containers.count(name) != 0) return reply.Error(kWorkflowObjectExists, name);
        TakeContainer(state.containers[name], args, ~0u);
      });
}

// Not kept: a delete takes nothing from the request after it returns.
accept_stat DeleteContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<DeleteObjectArgs, StatusResult>(
      state, call, results, Filter(xdr_DeleteObjectArgs), Filter(xdr_StatusResult), false,
      [&](DeleteObjectArgs &args, StatusResult &, ReplyParts &reply) {
        if (state.containers.erase(TextOf(args.name)) == 0)
          reply.Error(kNoSuchWorkflowObject, TextOf(args.name));
      });
}

// Gives every container's name, type and owner objects, in name order.
accept_stat GetListContainer(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetListContainerArgs, GetListContainerResult>(
      state, call, results, Filter(xdr_GetListContainerArgs), Filter(xdr_GetListContainerResult),
      false, [&](GetListContainerArgs &, GetListContainerResult &result, ReplyParts &reply) {
        // The list is sized from the map before the walk, so i never passes its end.
        result.containers = reply.ListOf<KQContainerInfoList>(state.containers.size());
        size_t i = 0;
        for (const auto &[name, container] : state.containers) {
          PutFixed(result.containers.items[i].name, name);
          result.containers.items[i].type = container.type;
          // i is incremented only after the last member of slot i is filled.
          result.containers.items[i++].owners = container.ownerObjects;
        }
      });
}

// Per-name lists of containers, in the order asked, or of every container in map order when no
// names are given.
accept_stat GetMultipleContainers(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetMultipleContainersArgs, GetMultipleContainersResult>(
      state, call, results, Filter(xdr_GetMultipleContainersArgs),
      Filter(xdr_GetMultipleContainersResult), false,
      [&](GetMultipleContainersArgs &args, GetMultipleContainersResult &result, ReplyParts &reply) {
        const uint32_t mask = args.wantedParts;
        // Kept under the literal 85.
        state.masks[85] = mask;
        std::vector<std::string> names;
        // Each requested item is copied into a std::string before any lookup.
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
          // Slot i of exists is 1 only when names[i] is stored.
          result.exists.items[i] = found != state.containers.end() ? 1 : 0;
          if (mask & KQ_CONTAINER_MULTIPLE_NAMES) PutFixed(result.names.items[i], names[i]);
          // A missing container's label and type slots stay as ListOf made them.
          if (found == state.containers.end()) continue;
          if (mask & KQ_CONTAINER_MULTIPLE_LABELS)
            result.labels.items[i] = reply.Counted(found->second.label);
          if (mask & KQ_CONTAINER_MULTIPLE_TYPES) result.types.items[i] = found->second.type;
        }
      });
}

// ---------------------------------------------- one-exchange definitions

accept_stat ListStates(State &state, const ReceivedCall &call, Results &results) {
  // Always the same two state names, whatever applicationStates holds.
  return Serve<ControlArgs, NameListResult>(
      state, call, results, Filter(xdr_ControlArgs), Filter(xdr_NameListResult), false,
      [&](ControlArgs &, NameListResult &result, ReplyParts &reply) {
        result.names = reply.ListOf<KQNameListV8>(2);
        PutFixed(result.names.items[0], "Active");
        PutFixed(result.names.items[1], "Retired");
      });
}

accept_stat GetState(State &state, const ReceivedCall &call, Results &results) {
  return Serve<FixedNameArgs, GetApplicationStateResult>(
      state, call, results, Filter(xdr_FixedNameArgs), Filter(xdr_GetApplicationStateResult), false,
      [&](FixedNameArgs &args, GetApplicationStateResult &result, ReplyParts &) {
        // operator[] adds an empty state for an unknown name, so an unknown name gets an empty
        // state and afterwards appears in the map.
        PutFixed(result.state, state.applicationStates[args.name]);
      });
}

accept_stat SetState(State &state, const ReceivedCall &call, Results &results) {
  return Serve<SetApplicationStateArgs, StatusResult>(
      state, call, results, Filter(xdr_SetApplicationStateArgs), Filter(xdr_StatusResult), false,
      [&](SetApplicationStateArgs &args, StatusResult &, ReplyParts &) {
        // Replaces any earlier state under the same name; no error is reported for an unknown
        // name.
        state.applicationStates[args.name] = args.state;
      });
}

// An overlay is named after its object with the mark "__o".
accept_stat CreateOverlay(State &state, const ReceivedCall &call, Results &results) {
  return Serve<CreateOverlayArgs, OverlayResult>(
      state, call, results, Filter(xdr_CreateOverlayArgs), Filter(xdr_OverlayResult), false,
      [&](CreateOverlayArgs &args, OverlayResult &result, ReplyParts &reply) {
        // The object "Orders" gets the overlay name "Orders__o"; nothing is stored, so the same
        // request always gets the same answer.
        result.name = reply.Text(TextOf(args.object.name) + "__o");
        // The id echoes the object's type.
        result.id = args.object.objectType;
      });
}

// Two changed menus and no guides; the counts are the request's times.
accept_stat ValidateFormCache(State &state, const ReceivedCall &call, Results &results) {
  return Serve<ValidateFormCacheArgs, ValidateFormCacheResult>(
      state, call, results, Filter(xdr_ValidateFormCacheArgs), Filter(xdr_ValidateFormCacheResult),
      false, [&](ValidateFormCacheArgs &args, ValidateFormCacheResult &result, ReplyParts &reply) {
        // Derived from the request so a test can check which time went where: a first cache time
        // of 100 gives formChanged 101.
        result.formChanged = args.firstCacheTime + 1;
        // The second and third times are cast to the signed counts with no range check.
        result.activeLinkCount = static_cast<int32_t>(args.secondCacheTime);
        result.changedActiveLinkCount = static_cast<int32_t>(args.thirdCacheTime);
        // Two changed menus and one changed guide in every reply, whatever is stored.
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
      [&](GetCacheEventArgs &args, GetCacheEventResult &result, ReplyParts &) {
        // The reply's list is the request's list struct, so it points into the decoded request,
        // which lives until Serve has encoded the reply.
        result.eventIds = args.eventIds;
        // The count always equals the number of ids asked for.
        result.number = args.eventIds.numItems;
      });
}

// One entry point per container, its label its display label.
accept_stat GetMultipleEntryPoints(State &state, const ReceivedCall &call, Results &results) {
  return Serve<GetMultipleEntryPointsArgs, GetMultipleEntryPointsResult>(
      state, call, results, Filter(xdr_GetMultipleEntryPointsArgs),
      Filter(xdr_GetMultipleEntryPointsResult), false,
      [&](GetMultipleEntryPointsArgs &args, GetMultipleEntryPointsResult &result,
          ReplyParts &reply) {
        // Kept under the literal 125.
        state.masks[125] = args.wanted;
        const size_t count = state.containers.size();
        // The name and type lists are always given; the display labels only when asked for.
        result.names = reply.ListOf<KQNameList>(count);
        result.types = reply.ListOf<KQUnsignedIntList>(count);
        if (args.wanted & KQ_ENTRY_POINT_WANT_DISPLAY_LABEL)
          result.displayLabels = reply.ListOf<KQCountedStringList>(count);
        size_t i = 0;
        for (const auto &[name, container] : state.containers) {
          PutFixed(result.names.items[i], name);
          result.types.items[i] = container.type;
          if (args.wanted & KQ_ENTRY_POINT_WANT_DISPLAY_LABEL)
            result.displayLabels.items[i] = reply.Counted(container.label);
          // i moves once per container, after every slot i has been filled.
          ++i;
        }
      });
}

using StoreHandler = accept_stat (*)(State &, const ReceivedCall &, Results &);

// Pairs each of a family's six procedures with its handler, so the three families are registered
// the same way.
template <class Rows>
std::vector<std::pair<uint32_t, StoreHandler>> Procedures() {
  return {{Rows::Get::procedure, Get<Rows>},       {Rows::Set::procedure, Set<Rows>},
          {Rows::Create::procedure, Create<Rows>}, {Rows::Delete::procedure, Delete<Rows>},
          {Rows::List::procedure, List<Rows>},     {Rows::Multiple::procedure, Multiple<Rows>}};
}

}  // namespace

// state_ is the only owning reference the store holds; the handlers below get only weak ones.
WorkflowStore::WorkflowStore(FirstContactServer &server) : state_(std::make_shared<State>()) {
  // A weak pointer keeps the registered handlers from holding State alive after the store is
  // destroyed.
  std::weak_ptr<State> weak = state_;
  // Served in the records of every version.
  auto versioned = Procedures<FilterRows>();
  // Escalation and active-link rows are appended after the filter rows into one list that is
  // registered the same way.
  for (const auto &row : Procedures<EscalationRows>()) versioned.push_back(row);
  for (const auto &row : Procedures<ActiveLinkRows>()) versioned.push_back(row);
  versioned.push_back({KQGETCHARMENU, GetMenu});
  versioned.push_back({KQSETCHARMENU, SetMenu});
  versioned.push_back({KQCREATECHARMENU, CreateMenu});
  versioned.push_back({KQDELETECHARMENU, DeleteMenu});
  versioned.push_back({KQGETLISTCHARMENU, ListMenus});
  for (const auto &[procedure, handler] : versioned) {
    // The handler's function pointer is copied into the lambda, so the lambda does not depend on
    // versioned outliving this loop.
    server.Serve(procedure, [weak, handler = handler](const ReceivedCall &call, Results &results) {
      auto state = weak.lock();
      // Once the store is gone every call gets SYSTEM_ERR instead of touching freed state.
      return state ? handler(*state, call, results) : SYSTEM_ERR;
    });
  }
  // Served only where the records are the newest ones.
  const std::pair<uint32_t, StoreHandler> newest[] = {
      {KQGETSUPPORTFILE, GetSupportFile},
      {KQGETCONTAINER, GetContainer},
      {KQSETCONTAINER, SetContainer},
      {KQCREATECONTAINER, CreateContainer},
      {KQDELETECONTAINER, DeleteContainer},
      {KQGETLISTCONTAINER, GetListContainer},
      {KQGETMULTIPLECONTAINERS, GetMultipleContainers},
      {KQGETLISTAPPLICATIONSTATE, ListStates},
      {KQGETAPPLICATIONSTATE, GetState},
      {KQSETAPPLICATIONSTATE, SetState},
      {KQCREATEOVERLAY, CreateOverlay},
      {KQVALIDATEFORMCACHE, ValidateFormCache},
      {KQGETCACHEEVENT, GetCacheEvent},
      {KQGETMULTIPLEENTRYPOINTS, GetMultipleEntryPoints},
      {KQSETSUPPORTFILE, SetSupportFile},
      {KQDELETESUPPORTFILE, DeleteSupportFile},
  };
  // These handlers decode only the newest records, so the version is checked before any decoding.
  for (const auto &[procedure, handler] : newest) {
    server.Serve(procedure, [weak, procedure = procedure, handler = handler](
                                const ReceivedCall &call, Results &results) {
      auto state = weak.lock();
      if (!state) return SYSTEM_ERR;
      // A call whose version uses other records than the newest gets PROC_UNAVAIL, and nothing is
      // decoded or recorded.
      if (!SameRecordsAsNewest(procedure, call.version)) return PROC_UNAVAIL;
      return handler(*state, call, results);
    });
  }
}

// Destroying the store drops state_; handlers still registered with the server then answer
// SYSTEM_ERR.
WorkflowStore::~WorkflowStore() = default;

// Gives the last mask recorded for this procedure number, or nothing if no call has recorded one.
std::optional<uint32_t> WorkflowStore::LastMask(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->masks.find(procedure);
  if (found == state_->masks.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> WorkflowStore::SupportFileLog() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  // A copy, so the caller may read it while further calls are served.
  return state_->fileLog;
}

// Gives the bytes stored under the name and file id pair; after a delete it gives nothing.
std::optional<std::string> WorkflowStore::SupportFile(const std::string &name,
                                                      uint32_t fileId) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->files.find({name, fileId});
  if (found == state_->files.end()) return std::nullopt;
  return found->second;
}

// Gathers texts from the named active link's if actions and then its else actions, in order, when
// they are held as KQActiveLinkActionList; other layouts and unknown names give an empty vector.
std::vector<std::string> WorkflowStore::ActiveLinkTexts(const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<std::string> texts;
  auto found = state_->activeLinks.find(name);
  if (found == state_->activeLinks.end()) return texts;
  for (const Held *held : {&found->second.ifActions, &found->second.elseActions}) {
    const auto *list = held->As<KQActiveLinkActionList>();
    // The null check is in the loop condition, so an action list of another type is skipped
    // without an inner if.
    for (uint32_t i = 0; list != nullptr && i < list->numItems; ++i) {
      const KQActiveLinkActionStruct &action = list->items[i];
      // Actions tagged 1 give their macro text and actions tagged 10 their dialog's report string;
      // actions with other tags add nothing.
      if (action.action == 1) texts.push_back(TextOf(action.u.macro.macroText));
      if (action.action == 10) texts.push_back(TextOf(action.u.openDialog.reportString));
    }
  }
  return texts;
}

// Gives the enable word of the last change request of that procedure, recorded whether or not the
// change applied.
std::optional<uint32_t> WorkflowStore::SentEnable(uint32_t procedure) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->sentEnable.find(procedure);
  if (found == state_->sentEnable.end()) return std::nullopt;
  return found->second;
}

// Filters are searched first, then escalations, then active links, and the first family holding
// the name wins.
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

// Gives each form name of the named object with the length it was sent with; the lengths are as
// sent, so a test can check how a client counted them.
std::optional<std::vector<std::pair<uint32_t, std::string>>> WorkflowStore::FormNames(
    const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const Held *held = nullptr;
  // Unlike Enable, each later family overwrites held, so a name stored in several families takes
  // its active link's forms over an escalation's, and an escalation's over a filter's.
  if (auto found = state_->filters.find(name); found != state_->filters.end())
    held = &found->second.forms;
  if (auto found = state_->escalations.find(name); found != state_->escalations.end())
    held = &found->second.forms;
  if (auto found = state_->activeLinks.find(name); found != state_->activeLinks.end())
    held = &found->second.forms;
  // Only the WorkflowConnectWire layout is read; forms held as WorkflowConnectWireV7 give nothing.
  const auto *forms = held != nullptr ? held->As<WorkflowConnectWire>() : nullptr;
  // Nothing is also given when the discriminant is not 1 or the list pointer is null.
  if (forms == nullptr || forms->type != 1 || forms->u.schemaList == nullptr) return std::nullopt;
  std::vector<std::pair<uint32_t, std::string>> names;
  const KQCountedStringList &list = *forms->u.schemaList;
  for (uint32_t i = 0; i < list.numItems; ++i)
    names.emplace_back(list.items[i].length, TextOf(list.items[i].text));
  return names;
}

// Gives the interval of the named escalation only when its time has escalationTmType 1; any other
// type, or a missing escalation, gives nothing.
std::optional<int32_t> WorkflowStore::Interval(const std::string &name) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  auto found = state_->escalations.find(name);
  if (found == state_->escalations.end() || found->second.time.escalationTmType != 1)
    return std::nullopt;
  return found->second.time.u.interval;
}

}  // namespace kq::test
