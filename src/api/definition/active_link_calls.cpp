// The calls on active links: read, change, create and delete one active
// link, list the active links of a form and read several at once. A create
// or change also keeps the active link's report files (report_files.h).
#include "api/definition/report_files.h"
#include "api/definition/workflow_family.h"
#include "api/library_settings.h"
#include "kq/workflow.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// The report files once the server has answered the change: kept in step
// with the server when it took the change (the caller's texts are given
// back in any case, by the ReportFiles). The call's result then follows the
// first status, with the warnings the files added.
auto FinishReports(ReportFiles &reports, KQControlStruct *control, const char *name,
                   KQStatusList *status) {
  // The lambda holds the ReportFiles by reference, so the object declared in the calling function
  // must stay alive until ChangeOne or CreateOne has run it. It takes the call's result so far and
  // returns the result the call ends with.
  return [&reports, control, name, status](int result) {
    // Any result at or above KQ_MESSAGE_ERROR passes through untouched and no sync happens. The
    // same is true when Rewrite collected no references, for example when a change gave neither
    // action list. A warning below error still goes on to the sync.
    if (result >= KQ_MESSAGE_ERROR || reports.references().empty()) return result;
    // Sync is addressed by the name argument, which in a change is the old name, not newName. It
    // may add its own entries to the status list.
    reports.Sync(control, name, api::ReportFolder(), status);
    // The value Sync returns is dropped. The result is read back from the status list instead, so
    // an entry Sync added before the first one would change what the caller gets.
    return FirstStatusType(status);
  };
}

// Rewriting the report references once the control record is built; a
// failure ends the call with the caller's texts back in place.
int RewriteReports(ReportFiles &reports, KQActiveLinkActionList *ifActions,
                   KQActiveLinkActionList *elseActions, KQStatusList *status) {
  // In a create this runs even with both lists null, so Rewrite must accept null for either list.
  const int result = reports.Rewrite(ifActions, elseActions);
  // A non-zero code from Rewrite becomes an error status with that number and no text. Whatever
  // KQAddStatus returns is the step's result. Zero lets the call go on.
  return result != 0 ? KQAddStatus(status, KQ_MESSAGE_ERROR, result, nullptr) : 0;
}

}  // namespace

extern "C" {

KQ_API int KQGetActiveLink(KQControlStruct *control, const char *name, unsigned int *order,
                           KQWorkflowConnectStruct *forms, KQInternalIdList *assignedGroups,
                           KQInternalIdList *groups, unsigned int *executeMask,
                           KQInternalId *controlField, KQInternalId *focusField,
                           unsigned int *enable, KQQualifierStruct *query,
                           KQActiveLinkActionList *ifActions, KQActiveLinkActionList *elseActions,
                           char **helpText, KQTimestamp *timestamp, char *owner, char *lastChanged,
                           char **changeDiary, KQPropList *properties, unsigned int *errorOptions,
                           char *errorName, KQStatusList *status) {
  // The initialization is positional, so the names must follow the member order of
  // GetActiveLinkOutputs. Swapping two pointers of the same type, such as controlField and
  // focusField, would still compile but fill the wrong outputs.
  const GetActiveLinkOutputs outputs{
      order,       forms,       assignedGroups, groups,       executeMask, controlField, focusField,
      enable,      query,       ifActions,      elseActions,  helpText,    timestamp,    owner,
      lastChanged, changeDiary, properties,     errorOptions, errorName};
  // The name is the only input. Everything else is an output.
  return ReadOne<calls::KQGetActiveLink>(control, status, outputs, name);
}

// Unlike the create, order, executeMask, enable and errorOptions arrive as pointers here, and the
// parts struct takes those pointers as they are.
KQ_API int KQSetActiveLink(KQControlStruct *control, const char *name, const char *newName,
                           unsigned int *order, KQWorkflowConnectStruct *forms,
                           KQInternalIdList *groups, unsigned int *executeMask,
                           KQInternalId *controlField, KQInternalId *focusField,
                           unsigned int *enable, KQQualifierStruct *query,
                           KQActiveLinkActionList *ifActions, KQActiveLinkActionList *elseActions,
                           const char *helpText, const char *owner, const char *changeDiary,
                           KQPropList *properties, unsigned int *errorOptions,
                           const char *errorName, const char *objectText, KQStatusList *status) {
  // Positional again, in SetActiveLinkParts order, which differs from the parameter order (groups
  // and executeMask come before forms). newName and objectText are not in the parts and go to
  // ChangeOne on their own.
  const SetActiveLinkParts parts{order,       groups,      executeMask,  controlField,
                                 focusField,  forms,       enable,       query,
                                 ifActions,   elseActions, helpText,     owner,
                                 changeDiary, properties,  errorOptions, errorName};
  // Declared before both lambdas that capture it, and it lives until ChangeOne returns. Rewrite
  // fills it in the check step and FinishReports reads it at the end.
  ReportFiles reports;
  // The support files are addressed by the name the active link had.
  return ChangeOne<calls::KQSetActiveLink, ActiveLinkTraits>(
      control, status, name, newName, objectText, parts,
      [&](auto &call) {
        // The Record lambda is handed the frame and records every argument in parameter order,
        // including the ones that are null.
        call.Record(name, newName, order, forms, groups, executeMask, controlField, focusField,
                    enable, query, ifActions, elseActions, helpText, owner, changeDiary, properties,
                    errorOptions, errorName, objectText);
      },
      [&] {
        // With both action lists null the step returns 0 without calling Rewrite. reports then has
        // no references, so FinishReports hands the result back unchanged.
        return ifActions != nullptr || elseActions != nullptr
                   ? RewriteReports(reports, ifActions, elseActions, status)
                   : 0;
      },
      [](SetActiveLinkArgs &) {}, FinishReports(reports, control, name, status));
}

// order, executeMask, enable and errorOptions are taken by value here, so every create carries all
// four.
KQ_API int KQCreateActiveLink(KQControlStruct *control, const char *name, unsigned int order,
                              KQWorkflowConnectStruct *forms, KQInternalIdList *groups,
                              unsigned int executeMask, KQInternalId *controlField,
                              KQInternalId *focusField, unsigned int enable,
                              KQQualifierStruct *query, KQActiveLinkActionList *ifActions,
                              KQActiveLinkActionList *elseActions, const char *helpText,
                              const char *owner, const char *changeDiary, KQPropList *properties,
                              unsigned int errorOptions, const char *errorName,
                              const char *objectText, KQStatusList *status) {
  // The four by-value numbers are left out of the parts and reach the call through the designated
  // initializer below and through the request filler.
  const CreateActiveLinkParts parts{groups, controlField, focusField,  forms,
                                    query,  ifActions,    elseActions, helpText,
                                    owner,  changeDiary,  properties,  errorName};
  ReportFiles reports;
  // The designated initializer points at this function's own copies of order, executeMask and
  // enable, which stay valid for the whole CreateOne call. errorOptions is not among them.
  return CreateOne<calls::KQCreateActiveLink, ActiveLinkTraits>(
      control, status, name, objectText, parts,
      {.order = &order, .executeMask = &executeMask, .enable = &enable},
      [&](auto &call) {
        // Records the arguments in the order the create takes them, with order, executeMask,
        // enable and errorOptions as values.
        call.Record(name, order, forms, groups, executeMask, controlField, focusField, enable,
                    query, ifActions, elseActions, helpText, owner, changeDiary, properties,
                    errorOptions, errorName, objectText);
      },
      [&] {
        // Bit 0 of the options names an error active link, which must then
        // be given.
        if ((errorOptions & 1u) != 0 && checks::IsEmpty(errorName))
          return checks::Fail(status, KQ_ERROR_ERROR_HANDLER_MISSING);
        // The error-handler test comes first. With errorOptions 3 and an empty errorName, bit 0 is
        // set and the call fails before any rewrite. With errorOptions 2, bit 0 is clear and the
        // name is not looked at.
        return RewriteReports(reports, ifActions, elseActions, status);
      },
      [&](CreateActiveLinkArgs &request) {
        // The request gets the values themselves. errorOptions reaches the server only through
        // this line.
        request.order = order;
        request.executeMask = executeMask;
        request.enable = enable;
        request.errorOptions = errorOptions;
      },
      FinishReports(reports, control, name, status));
}

KQ_API int KQDeleteActiveLink(KQControlStruct *control, const char *name, unsigned int deleteOption,
                              const char *objectText, KQStatusList *status) {
  // A delete goes straight to DeleteOne, and no report files are involved.
  return DeleteOne<calls::KQDeleteActiveLink>(control, status, name, deleteOption, objectText);
}

KQ_API int KQGetListActiveLink(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                               KQPropList *properties, KQNameList *names, KQStatusList *status) {
  // The text is the label under which the returned names are printed.
  return ListNames<calls::KQGetListActiveLink>(control, status, form, changedSince, properties,
                                               names, "Active Link List:");
}

KQ_API int KQGetMultipleActiveLinks(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names, KQBooleanList *exists,
    KQNameList *activeLinkNames, KQUnsignedIntList *orders, KQWorkflowConnectList *forms,
    KQInternalIdListList *assignedGroups, KQInternalIdListList *groups,
    KQUnsignedIntList *executeMasks, KQInternalIdList *controlFields, KQInternalIdList *focusFields,
    KQUnsignedIntList *enables, KQQualifierList *queries, KQActiveLinkActionListList *ifActions,
    KQActiveLinkActionListList *elseActions, KQTextStringList *helpTexts,
    KQTimestampList *timestamps, KQNameList *owners, KQNameList *lastChanged,
    KQTextStringList *changeDiaries, KQPropListList *properties, KQUnsignedIntList *errorOptions,
    KQNameList *errorNames, KQStatusList *status) {
  // Positional in GetMultipleActiveLinksOutputs order. exists and activeLinkNames come first,
  // ahead of the per-link lists.
  const GetMultipleActiveLinksOutputs outputs{
      exists,       activeLinkNames, orders,      forms,   assignedGroups, groups,
      executeMasks, controlFields,   focusFields, enables, queries,        ifActions,
      elseActions,  helpTexts,       timestamps,  owners,  lastChanged,    changeDiaries,
      properties,   errorOptions,    errorNames};
  // names picks the active links to read and changedSince limits them by change time. All the
  // lists in outputs are filled by ReadSeveral.
  return ReadSeveral<calls::KQGetMultipleActiveLinks>(control, status, outputs, changedSince,
                                                      names);
}

}  // extern "C"
