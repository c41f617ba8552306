// The calls on escalations: read, change, create and delete one escalation,
// list the escalations of a form and read several at once.
#include "api/definition/workflow_family.h"
#include "kq/workflow.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// What a change sends for a time it does not give: an interval of 300.
constexpr int32_t kNeutralInterval = 300;

}  // namespace

extern "C" {

// Reads one escalation named by `name`; only the outputs passed are asked for, through the
// wanted-output mask built from GetEscalationOutputs.
KQ_API int KQGetEscalation(KQControlStruct *control, const char *name, KQEscalationTmStruct *time,
                           KQWorkflowConnectStruct *forms, unsigned int *enable,
                           KQQualifierStruct *query, KQFilterActionList *ifActions,
                           KQFilterActionList *elseActions, char **helpText, KQTimestamp *timestamp,
                           char *owner, char *lastChanged, char **changeDiary,
                           KQPropList *properties, KQStatusList *status) {
  // Aggregate order decides which part each pointer fills, so it must follow the table's member
  // order.
  const GetEscalationOutputs outputs{time,      forms,       enable,      query,
                                     ifActions, elseActions, helpText,    timestamp,
                                     owner,     lastChanged, changeDiary, properties};
  // ReadOne clears the outputs before any check, so a call that fails its checks still leaves them
  // empty.
  return ReadOne<calls::KQGetEscalation>(control, status, outputs, name);
}

// Changes one escalation by name; newName and objectText go to ChangeOne beside the optional
// parts.
KQ_API int KQSetEscalation(KQControlStruct *control, const char *name, const char *newName,
                           KQEscalationTmStruct *time, KQWorkflowConnectStruct *forms,
                           unsigned int *enable, KQQualifierStruct *query,
                           KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                           const char *helpText, const char *owner, const char *changeDiary,
                           KQPropList *properties, const char *objectText, KQStatusList *status) {
  // enable is a pointer here, so it is one of the optional parts, unlike in the create call.
  const SetEscalationParts parts{time,        forms,    enable, query,       ifActions,
                                 elseActions, helpText, owner,  changeDiary, properties};
  // ChangeOne gets a recorder of every argument, an extra check that always passes (returns 0),
  // and a filler for request members the part table leaves to the call.
  return ChangeOne<calls::KQSetEscalation, EscalationTraits>(
      control, status, name, newName, objectText, parts,
      [&](auto &call) {
        call.Record(name, newName, time, forms, enable, query, ifActions, elseActions, helpText,
                    owner, changeDiary, properties, objectText);
      },
      [] { return 0; },
      [&](SetEscalationArgs &request) {
        // A change without a time would otherwise send the zeroed time; it is sent as an interval
        // of 300 instead.
        if (time == nullptr) {
          request.time.escalationTmType = KQ_ESCALATION_TIME_INTERVAL;
          request.time.u.interval = kNeutralInterval;
        }
      });
}

// Creates one escalation; enable comes by value, so it is always sent, and the options mark the
// time as required.
KQ_API int KQCreateEscalation(KQControlStruct *control, const char *name,
                              KQEscalationTmStruct *time, KQWorkflowConnectStruct *forms,
                              unsigned int enable, KQQualifierStruct *query,
                              KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                              const char *helpText, const char *owner, const char *changeDiary,
                              KQPropList *properties, const char *objectText,
                              KQStatusList *status) {
  const CreateEscalationParts parts{time,     forms, query,       ifActions, elseActions,
                                    helpText, owner, changeDiary, properties};
  // The option block points at the local copy of enable, which lives until CreateOne returns.
  return CreateOne<calls::KQCreateEscalation, EscalationTraits>(
      control, status, name, objectText, parts, {.timeRequired = true, .enable = &enable},
      [&](auto &call) {
        // enable is recorded by value, not as a pointer.
        call.Record(name, time, forms, enable, query, ifActions, elseActions, helpText, owner,
                    changeDiary, properties, objectText);
      },
      [] { return 0; }, [&](CreateEscalationArgs &request) { request.enable = enable; });
}

KQ_API int KQDeleteEscalation(KQControlStruct *control, const char *name, unsigned int deleteOption,
                              const char *objectText, KQStatusList *status) {
  // deleteOption and objectText fill the request's deleteOption and objectText members through the
  // DeleteObjectArgs overload of Address.
  return DeleteOne<calls::KQDeleteEscalation>(control, status, name, deleteOption, objectText);
}

KQ_API int KQGetListEscalation(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                               KQPropList *properties, KQNameList *names, KQStatusList *status) {
  // ListNames gets the form, the time and property filters, the output list and the label for the
  // results section.
  return ListNames<calls::KQGetListEscalation>(control, status, form, changedSince, properties,
                                               names, "Escalation List:");
}

KQ_API int KQGetMultipleEscalations(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names, KQBooleanList *exists,
    KQNameList *escalationNames, KQEscalationTmList *times, KQWorkflowConnectList *forms,
    KQUnsignedIntList *enables, KQQualifierList *queries, KQFilterActionListList *ifActions,
    KQFilterActionListList *elseActions, KQTextStringList *helpTexts, KQTimestampList *timestamps,
    KQNameList *owners, KQNameList *lastChanged, KQTextStringList *changeDiaries,
    KQPropListList *properties, KQStatusList *status) {
  // Fourteen output lists, each optional; their order must follow the generated table's members.
  const GetMultipleEscalationsOutputs outputs{
      exists,      escalationNames, times,      forms,  enables,     queries,       ifActions,
      elseActions, helpTexts,       timestamps, owners, lastChanged, changeDiaries, properties};
  // A null or empty names list reads all escalations, since ReadSeveral sends an empty list;
  // changedSince is sent as given.
  return ReadSeveral<calls::KQGetMultipleEscalations>(control, status, outputs, changedSince,
                                                      names);
}

}  // extern "C"
