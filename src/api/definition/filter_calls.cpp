// The calls on filters: read, change, create and delete one filter, list the
// filters of a form and read several at once.
#include "api/definition/workflow_family.h"
#include "kq/workflow.h"

using namespace kq;
using namespace kq::api::definition;

extern "C" {

// Puts the fifteen output pointers into one GetFilterOutputs and hands them, with the filter's
// name, to ReadOne for the KQGetFilter call. This function itself checks and fills nothing.
KQ_API int KQGetFilter(KQControlStruct *control, const char *name, unsigned int *order,
                       KQWorkflowConnectStruct *forms, unsigned int *operationMask,
                       unsigned int *enable, KQQualifierStruct *query,
                       KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                       char **helpText, KQTimestamp *timestamp, char *owner, char *lastChanged,
                       char **changeDiary, KQPropList *properties, unsigned int *errorOptions,
                       char *errorName, KQStatusList *status) {
  // Aggregate initialisation binds by position, so this list must follow GetFilterOutputs' member
  // order. owner and lastChanged are both char *, so swapping them would still compile and fill
  // the wrong output.
  const GetFilterOutputs outputs{order,       forms,       operationMask, enable,       query,
                                 ifActions,   elseActions, helpText,      timestamp,    owner,
                                 lastChanged, changeDiary, properties,    errorOptions, errorName};
  return ReadOne<calls::KQGetFilter>(control, status, outputs, name);
}

// Passes ChangeOne the parts, a recorder of every argument, an extra check that always returns 0
// and a request filler that adds nothing. So a filter change has no check or request field of its
// own here.
KQ_API int KQSetFilter(KQControlStruct *control, const char *name, const char *newName,
                       unsigned int *order, KQWorkflowConnectStruct *forms,
                       unsigned int *operationMask, unsigned int *enable, KQQualifierStruct *query,
                       KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                       const char *helpText, const char *owner, const char *changeDiary,
                       KQPropList *properties, unsigned int *errorOptions, const char *errorName,
                       const char *objectText, KQStatusList *status) {
  // Follows SetFilterParts' member order, not the argument order: operationMask comes after
  // properties here. newName and objectText are not parts; ChangeOne gets them as separate
  // arguments.
  const SetFilterParts parts{order,         forms,        enable,   query,       ifActions,
                             elseActions,   helpText,     owner,    changeDiary, properties,
                             operationMask, errorOptions, errorName};
  return ChangeOne<calls::KQSetFilter, FilterTraits>(
      control, status, name, newName, objectText, parts,
      [&](auto &call) {
        // Records the arguments in the call's own order, newName and objectText included.
        call.Record(name, newName, order, forms, operationMask, enable, query, ifActions,
                    elseActions, helpText, owner, changeDiary, properties, errorOptions, errorName,
                    objectText);
      },
      [] { return 0; }, [](SetFilterArgs &) {});
}

// Unlike KQSetFilter, order, operationMask, enable and errorOptions arrive by value. CreateOne
// gets the first three by address, and the request filler below copies all four into the request.
KQ_API int KQCreateFilter(KQControlStruct *control, const char *name, unsigned int order,
                          KQWorkflowConnectStruct *forms, unsigned int operationMask,
                          unsigned int enable, KQQualifierStruct *query,
                          KQFilterActionList *ifActions, KQFilterActionList *elseActions,
                          const char *helpText, const char *owner, const char *changeDiary,
                          KQPropList *properties, unsigned int errorOptions, const char *errorName,
                          const char *objectText, KQStatusList *status) {
  const CreateFilterParts parts{forms, query,       ifActions,  elseActions, helpText,
                                owner, changeDiary, properties, errorName};
  // The designated initialiser holds addresses of this function's own parameters. They stay valid
  // because CreateOne has finished before KQCreateFilter returns.
  return CreateOne<calls::KQCreateFilter, FilterTraits>(
      control, status, name, objectText, parts,
      {.order = &order, .operationMask = &operationMask, .enable = &enable},
      [&](auto &call) {
        // Example for the error-filter check below: errorOptions 3 with an empty errorName fails
        // with KQ_ERROR_ERROR_HANDLER_MISSING. errorOptions 2 with an empty name passes, since bit
        // 0 is clear.
        call.Record(name, order, forms, operationMask, enable, query, ifActions, elseActions,
                    helpText, owner, changeDiary, properties, errorOptions, errorName, objectText);
      },
      [&] {
        // Bit 0 of the options names an error filter, which must then be given.
        return (errorOptions & 1u) != 0 && checks::IsEmpty(errorName)
                   ? checks::Fail(status, KQ_ERROR_ERROR_HANDLER_MISSING)
                   : 0;
      },
      [&](CreateFilterArgs &request) {
        // errorOptions reaches the request only here; it is not among the numbers whose addresses
        // CreateOne was given above.
        request.order = order;
        request.operationMask = operationMask;
        request.enable = enable;
        request.errorOptions = errorOptions;
      });
}

KQ_API int KQDeleteFilter(KQControlStruct *control, const char *name, unsigned int deleteOption,
                          const char *objectText, KQStatusList *status) {
  // DeleteOne gets the name, deleteOption and objectText as given; no filter-specific check runs
  // here.
  return DeleteOne<calls::KQDeleteFilter>(control, status, name, deleteOption, objectText);
}

KQ_API int KQGetListFilter(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                           KQPropList *properties, KQNameList *names, KQStatusList *status) {
  // The last argument is the label ListNames is given for the list of names.
  return ListNames<calls::KQGetListFilter>(control, status, form, changedSince, properties, names,
                                           "Filter List:");
}

// names is the request's list of filters to read. filterNames and every list after it are outputs,
// gathered below and handed to ReadSeveral together with changedSince and names.
KQ_API int KQGetMultipleFilters(KQControlStruct *control, KQTimestamp changedSince,
                                KQNameList *names, KQBooleanList *exists, KQNameList *filterNames,
                                KQUnsignedIntList *orders, KQWorkflowConnectList *forms,
                                KQUnsignedIntList *operationMasks, KQUnsignedIntList *enables,
                                KQQualifierList *queries, KQFilterActionListList *ifActions,
                                KQFilterActionListList *elseActions, KQTextStringList *helpTexts,
                                KQTimestampList *timestamps, KQNameList *owners,
                                KQNameList *lastChanged, KQTextStringList *changeDiaries,
                                KQPropListList *properties, KQUnsignedIntList *errorOptions,
                                KQNameList *errorNames, KQStatusList *status) {
  // Binds by position: these seventeen pointers must follow GetMultipleFiltersOutputs' member
  // order, exists first.
  const GetMultipleFiltersOutputs outputs{
      exists,      filterNames,   orders,      forms,        operationMasks, enables,
      queries,     ifActions,     elseActions, helpTexts,    timestamps,     owners,
      lastChanged, changeDiaries, properties,  errorOptions, errorNames};
  return ReadSeveral<calls::KQGetMultipleFilters>(control, status, outputs, changedSince, names);
}

}  // extern "C"
