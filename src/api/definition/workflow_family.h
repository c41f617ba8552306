// The workflow objects (filters and escalations) as one template: their
// calls differ only by their family's traits (the action-list type and its
// check, which parts the family has) and by their generated part tables.
//
// Extending to another workflow family: a traits struct with `Actions` and
// `CheckActions`, its Read and Change rows in tools/definitions, and its
// exported calls, each a short function over the templates below.
#ifndef KQ_API_DEFINITION_WORKFLOW_FAMILY_H
#define KQ_API_DEFINITION_WORKFLOW_FAMILY_H

#include <cstring>

#include "api/definition/definition_family.h"
#include "checks/list_checks.h"
#include "checks/qualifier_checks.h"
#include "checks/value_checks.h"
#include "checks/workflow_action_checks.h"

namespace kq::api::definition {

// The longest error-handler name a create or change accepts, in bytes as
// given: the request's text member holds up to 255.
inline constexpr std::size_t kLongestErrorHandlerName = 255;
// An order runs from 0 to this.
inline constexpr unsigned int kHighestOrder = 1000;
// Operation masks hold seven bits.
inline constexpr unsigned int kOperationMaskLimit = 128;

struct FilterTraits {
  using Actions = KQFilterActionList;
  static constexpr uint32_t kRename = KQ_FILTER_SET_NAME;
  static int CheckActions(Actions *list, bool elseList, const checks::TextMeasure &measure,
                          KQStatusList *status) {
    return checks::CheckFilterActionLists(list, {false, elseList}, measure, status);
  }
};

struct EscalationTraits {
  using Actions = KQFilterActionList;
  static constexpr uint32_t kRename = KQ_ESCALATION_SET_NAME;
  static int CheckActions(Actions *list, bool elseList, const checks::TextMeasure &measure,
                          KQStatusList *status) {
    return checks::CheckFilterActionLists(list, {true, elseList}, measure, status);
  }
};

struct ActiveLinkTraits {
  using Actions = KQActiveLinkActionList;
  static constexpr uint32_t kRename = KQ_ACTIVE_LINK_SET_NAME;
  static int CheckActions(Actions *list, bool, const checks::TextMeasure &measure,
                          KQStatusList *status) {
    return checks::CheckActiveLinkActionLists(list, measure, status);
  }
};

// The highest execute mask of an active link.
inline constexpr unsigned int kHighestExecuteMask = 0x1fffffff;

// A change renames only with a new name that is not empty and not the old
// one byte for byte.
inline bool Renames(const char *name, const char *newName) {
  return !checks::IsEmpty(newName) && std::strcmp(newName, name) != 0;
}

// A form list given as type 0 names no forms: it changes nothing by itself.
inline KQWorkflowConnectStruct *GivenForms(KQWorkflowConnectStruct *forms) {
  return forms != nullptr && forms->type == 0 ? nullptr : forms;
}

// The form list a create or change sends: the caller's form list packed
// into counted names, held until the call returns.
class PackedForms {
 public:
  PackedForms() = default;
  ~PackedForms() { ReleasePackedWorkflowConnect(&wire_); }
  PackedForms(const PackedForms &) = delete;
  PackedForms &operator=(const PackedForms &) = delete;

  // 0, or the error added for a failure (154), which ends the call.
  int Pack(const KQWorkflowConnectStruct *forms, KQStatusList *status) {
    const int result = PackWorkflowConnectNames(forms, &wire_);
    return result != 0 ? KQAddStatus(status, KQ_MESSAGE_ERROR, result, nullptr) : 0;
  }
  // The packed list for the request, which borrows it.
  const WorkflowConnectWire &wire() const { return wire_; }

 private:
  WorkflowConnectWire wire_{};
};

// The form list: only type 1 (8923); its names as a name list is checked.
int CheckFormList(const KQWorkflowConnectStruct *forms, const checks::TextMeasure &measure,
                  KQStatusList *status);
// The escalation time as a status (null passes).
int CheckTime(const KQEscalationTmStruct *time, KQStatusList *status);

// The parts of a workflow object that a create or change checks, in the
// order they are checked; null members are not given (or not the family's).
template <class Traits>
struct WorkflowChecked {
  const unsigned int *order = nullptr;
  const KQEscalationTmStruct *time = nullptr;
  bool timeRequired = false;  // an escalation's create: null gives 247
  const KQWorkflowConnectStruct *forms = nullptr;
  const unsigned int *operationMask = nullptr;
  const KQInternalIdList *groups = nullptr;  // an active link's groups
  bool emptyGroups = false;                  // an active link's group list empty: warning 71
  const unsigned int *executeMask = nullptr;
  const unsigned int *enable = nullptr;
  KQQualifierStruct *query = nullptr;
  typename Traits::Actions *ifActions = nullptr;
  bool ifActionsRequired = false;  // a create's: checked even when null
  typename Traits::Actions *elseActions = nullptr;
  const char *owner = nullptr;
  KQPropList *properties = nullptr;
  const char *errorName = nullptr;
};

// The checks a create and a change share, stopping at the first failure.
// True when the call must end.
template <class Traits, class Call>
bool WorkflowChecks(Frame<Call> &call, const WorkflowChecked<Traits> &p) {
  KQStatusList *status = call.status();
  const checks::TextMeasure measure = MeasureOf(call);
  return call.Checks(
      [&] {
        return p.order != nullptr && *p.order > kHighestOrder
                   ? checks::Fail(status, KQ_ERROR_BAD_WORKFLOW_ORDER)
                   : 0;
      },
      [&] {
        return p.timeRequired && p.time == nullptr
                   ? checks::Fail(status, KQ_ERROR_BAD_ESCALATION_INTERVAL)
                   : CheckTime(p.time, status);
      },
      [&] { return CheckFormList(p.forms, measure, status); },
      [&] {
        return p.operationMask != nullptr && *p.operationMask >= kOperationMaskLimit
                   ? checks::Fail(status, KQ_ERROR_BAD_OPERATION_MASK)
                   : 0;
      },
      [&] { return checks::CheckIdList(p.groups, status); },
      [&] {
        // An active link no group may run is allowed, with a warning.
        if (p.emptyGroups) KQAddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_NO_GROUPS, nullptr);
        return p.executeMask != nullptr && *p.executeMask > kHighestExecuteMask
                   ? checks::Fail(status, KQ_ERROR_BAD_EXECUTE_MASK)
                   : 0;
      },
      [&] {
        return p.enable != nullptr && *p.enable > 1 ? checks::Fail(status, KQ_ERROR_BAD_ENABLE_FLAG)
                                                    : 0;
      },
      [&] { return checks::CheckQualifier(p.query, true, measure, status); },
      [&] {
        return p.ifActions != nullptr || p.ifActionsRequired
                   ? Traits::CheckActions(p.ifActions, false, measure, status)
                   : 0;
      },
      [&] {
        return p.elseActions != nullptr && p.elseActions->numItems > 0
                   ? Traits::CheckActions(p.elseActions, true, measure, status)
                   : 0;
      },
      [&] { return checks::CheckName(p.owner, true, measure, status); },
      [&] { return checks::CheckPropList(p.properties, true, measure, status); },
      [&] {
        return p.errorName != nullptr &&
                       strnlen(p.errorName, kLongestErrorHandlerName + 1) > kLongestErrorHandlerName
                   ? checks::FailWithText(status, KQ_ERROR_ERROR_HANDLER_NAME_TOO_LONG, p.errorName)
                   : 0;
      });
}

// What a create or change does once the server has taken it, before its
// results section: given the result so far, it returns the call's.
struct KeepResult {
  int operator()(int result) const { return result; }
};

// Steps 7 to 13 with a refusal that needs the built control record first:
// `refuse` returns 0 or ends the call with its result. `finish` runs after
// a reply, with the reply and the call lock released (it may make calls of
// its own), so that the results section tells its outcome too.
template <class Call, class Refuse, class Fill, class Finish>
int ExchangeUnless(Frame<Call> &call, Refuse &&refuse, Fill &&fill, Finish &&finish) {
  auto *request = call.BuildRequest();
  if (request == nullptr) return call.result();
  if (const int refused = refuse(); refused != 0) return refused;
  fill(*request);
  if (call.Send() == nullptr) return call.result();
  const int merged = call.MergeStatus();
  call.exchange().Release();
  return finish(merged);
}

// The parts a create or change checks, taken from its generated parts
// (whichever of them the family has).
template <class Traits, class Parts>
WorkflowChecked<Traits> CheckedOf(const Parts &p) {
  WorkflowChecked<Traits> checked;
  checked.forms = p.forms;
  checked.query = p.query;
  checked.ifActions = p.ifActions;
  checked.elseActions = p.elseActions;
  checked.owner = p.owner;
  checked.properties = p.properties;
  if constexpr (requires { p.order; }) checked.order = p.order;
  if constexpr (requires { p.time; }) checked.time = p.time;
  if constexpr (requires { p.operationMask; }) checked.operationMask = p.operationMask;
  if constexpr (requires { p.enable; }) checked.enable = p.enable;
  if constexpr (requires { p.errorName; }) checked.errorName = p.errorName;
  if constexpr (requires { p.executeMask; }) checked.executeMask = p.executeMask;
  if constexpr (requires { p.groups; }) {
    checked.groups = p.groups;
    checked.emptyGroups = p.groups != nullptr && p.groups->numItems == 0;
  }
  return checked;
}

// A change of one workflow object: its name (and new name) checked, the
// order refused before a change of nothing is noticed (a form list of type
// 0 names nothing), the parts checked, recorded by `record`, and sent with
// the given-part mask. `refuse` may end the call once the control record is
// built. An enable flag not given travels as 1; `fill` puts in what else
// the family sends; `finish` what it does once the server took the change.
template <class Call, class Traits, class Parts, class Record, class Refuse, class Fill,
          class Finish = KeepResult>
int ChangeOne(KQControlStruct *control, KQStatusList *status, const char *name, const char *newName,
              const char *objectText, const Parts &parts, Record &&record, Refuse &&refuse,
              Fill &&fill, Finish &&finish = {}) {
  return RunCall<Call>(control, status, [&](Frame<Call> &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndNames(call.texts(), name, newName, status); }))
      return call.result();
    const bool renames = Renames(name, newName);
    if constexpr (requires { parts.order; }) {
      if (parts.order != nullptr && *parts.order > kHighestOrder)
        return checks::Fail(status, KQ_ERROR_BAD_WORKFLOW_ORDER);
    }
    Parts given = parts;
    given.forms = GivenForms(parts.forms);
    if (!renames && NothingGiven(given)) return NothingToChange(status);
    if (WorkflowChecks<Traits>(call, CheckedOf<Traits>(parts))) return call.result();
    record(call);
    PackedForms forms;
    auto packThenRefuse = [&] {
      const int packed = forms.Pack(parts.forms, status);
      return packed != 0 ? packed : refuse();
    };
    return ExchangeUnless(
        call, packThenRefuse,
        [&](auto &request) {
          request.name = const_cast<char *>(name);
          request.givenParts = FillParts(request, parts);
          request.forms = forms.wire();
          if (renames) {
            request.newName = const_cast<char *>(newName);
            request.givenParts |= Traits::kRename;
          }
          if (parts.enable == nullptr) request.enable = 1;
          request.objectText = const_cast<char *>(objectText);
          fill(request);
        },
        finish);
  });
}

// A create of one workflow object: `checked` holds what the family takes by
// value or requires beyond its parts; `refuse` may end the call once the
// control record is built; `fill` puts in the numbers taken by value;
// `finish` what it does once the server took the create.
template <class Call, class Traits, class Parts, class Record, class Refuse, class Fill,
          class Finish = KeepResult>
int CreateOne(KQControlStruct *control, KQStatusList *status, const char *name,
              const char *objectText, const Parts &parts, WorkflowChecked<Traits> checked,
              Record &&record, Refuse &&refuse, Fill &&fill, Finish &&finish = {}) {
  const WorkflowChecked<Traits> fromParts = CheckedOf<Traits>(parts);
  checked.forms = fromParts.forms;
  checked.query = fromParts.query;
  checked.ifActions = fromParts.ifActions;
  checked.ifActionsRequired = true;
  checked.elseActions = fromParts.elseActions;
  checked.owner = fromParts.owner;
  checked.properties = fromParts.properties;
  if (checked.time == nullptr) checked.time = fromParts.time;
  if (checked.errorName == nullptr) checked.errorName = fromParts.errorName;
  checked.groups = fromParts.groups;
  if constexpr (requires { parts.groups; })
    checked.emptyGroups = parts.groups == nullptr || parts.groups->numItems == 0;
  return RunCall<Call>(control, status, [&](Frame<Call> &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), name, false, status); }) ||
        WorkflowChecks<Traits>(call, checked))
      return call.result();
    record(call);
    PackedForms forms;
    auto packThenRefuse = [&] {
      const int packed = forms.Pack(parts.forms, status);
      return packed != 0 ? packed : refuse();
    };
    return ExchangeUnless(
        call, packThenRefuse,
        [&](auto &request) {
          request.name = const_cast<char *>(name);
          FillParts(request, parts);
          request.forms = forms.wire();
          request.objectText = const_cast<char *>(objectText);
          fill(request);
        },
        finish);
  });
}

// The names of a family's objects that belong to a form (all for a null or
// empty form name).
template <class Call>
int ListNames(KQControlStruct *control, KQStatusList *status, const char *form,
              KQTimestamp changedSince, KQPropList *properties, KQNameList *names,
              const char *label) {
  if (names != nullptr) ClearList(*names);
  return RunCall<Call>(control, status, [&](Frame<Call> &call) {
    if (call.Checks(
            [&] {
              return checks::CheckControlAndOptionalName(call.texts(), form, names == nullptr,
                                                         status);
            },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); }))
      return call.result();
    call.Record(form, changedSince, properties);
    call.Print(label, static_cast<const KQNameList *>(names));
    return Exchange(
        call,
        [&](GetListWorkflowArgs &request) {
          request.formName = const_cast<char *>(form);
          request.changedSince = changedSince;
          request.properties = OrEmpty(properties);
        },
        [&](auto &, ObjectNameListResult &reply) { TakeNames(reply.names, names, status); });
  });
}

}  // namespace kq::api::definition

#endif
