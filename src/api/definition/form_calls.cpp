// The form calls: read, change, create and delete one form, list the names
// of forms (with or without their aliases) and read several forms at once.
#include <cstring>

#include "api/definition/definition_family.h"
#include "checks/form_field_checks.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"
#include "kq/definitions.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// A form's checks after its name: the parts a change and a create share.
template <class Call>
bool FormPartChecks(api::Frame<Call> &call, KQCompoundSchema *schema, bool schemaMayBeMissing,
                    KQSchemaInheritanceList *inheritance, KQPermissionList *groups,
                    KQInternalIdList *subAdminGroups, KQEntryListFieldList *entryListFields,
                    KQSortList *sortList, KQIndexList *indexes, KQArchiveInfoStruct *archive,
                    const char *owner) {
  // Runs nine checks in the order listed; each lambda captures status and the one measure computed
  // here. The result is call.Checks' answer, which both callers treat as true when the call must
  // stop and return call.result(). KQSetSchema passes true for schemaMayBeMissing and
  // KQCreateSchema passes false.
  KQStatusList *status = call.status();
  const checks::TextMeasure measure = MeasureOf(call);
  return call.Checks(
      [&] { return checks::CheckCompoundSchema(schema, schemaMayBeMissing, measure, status); },
      [&] { return checks::CheckListArray(inheritance, status); },
      [&] { return checks::CheckPermissionList(groups, true, status); },
      [&] { return checks::CheckCountedArray(subAdminGroups, status); },
      [&] { return checks::CheckEntryListFieldList(entryListFields, measure, status); },
      [&] { return checks::CheckSortList(sortList, status); },
      [&] { return checks::CheckIndexList(indexes, status); },
      [&] { return checks::CheckArchiveInfo(archive, status); },
      [&] { return checks::CheckName(owner, true, measure, status); });
}

// Returns the status Fail yields for KQ_ERROR_OUTPUT_MISSING when output is null, else 0. The two
// list calls use it as their last check, on names only.
int MissingOutput(const void *output, KQStatusList *status) {
  return output == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
}

}  // namespace

extern "C" {

// Puts the seventeen outputs into one GetSchemaOutputs, by position in its member order. It passes
// them with the form's name to ReadOne for KQGetSchema.
KQ_API int KQGetSchema(KQControlStruct *control, const char *name, KQCompoundSchema *schema,
                       KQSchemaInheritanceList *inheritance, KQPermissionList *assignedGroups,
                       KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                       KQEntryListFieldList *entryListFields, KQSortList *sortList,
                       KQIndexList *indexes, KQArchiveInfoStruct *archive, KQAuditInfoStruct *audit,
                       char *defaultView, char **helpText, KQTimestamp *timestamp, char *owner,
                       char *lastChanged, char **changeDiary, KQPropList *properties,
                       KQStatusList *status) {
  const GetSchemaOutputs outputs{
      schema,    inheritance, assignedGroups, groups,      subAdminGroups, entryListFields,
      sortList,  indexes,     archive,        audit,       defaultView,    helpText,
      timestamp, owner,       lastChanged,    changeDiary, properties};
  return ReadOne<calls::KQGetSchema>(control, status, outputs, name);
}

// Steps in order: control and both names, then the nothing-to-change test, then the part and
// property checks, then Record, then the exchange. Because the names are checked first,
// NothingToChange is reached only with names that passed.
KQ_API int KQSetSchema(KQControlStruct *control, const char *name, const char *newName,
                       KQCompoundSchema *schema, KQSchemaInheritanceList *inheritance,
                       KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                       KQEntryListFieldList *entryListFields, KQSortList *sortList,
                       KQIndexList *indexes, KQArchiveInfoStruct *archive, KQAuditInfoStruct *audit,
                       const char *defaultView, const char *helpText, const char *owner,
                       const char *changeDiary, KQPropList *properties, unsigned int setOption,
                       const char *objectText, KQStatusList *status) {
  // inheritance and setOption are not among the parts. inheritance is checked and recorded;
  // setOption goes straight into the request.
  const SetSchemaParts parts{schema,  groups,      subAdminGroups, entryListFields, sortList,
                             indexes, archive,     audit,          defaultView,     helpText,
                             owner,   changeDiary, properties};
  return api::RunCall<calls::KQSetSchema>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndNames(call.texts(), name, newName, status); }))
      return call.result();
    // A new name renames only when it is not the form's own (byte for byte).
    const bool renames = !checks::IsEmpty(newName) && std::strcmp(newName, name) != 0;
    // Example: name "Orders" with newName "Orders" does not rename, and if every part is also null
    // the call ends here without running the part checks. newName "orders" differs under strcmp,
    // so it renames and goes on even with no parts.
    if (!renames && NothingGiven(parts)) return NothingToChange(status);
    // || short-circuits, so the property check runs only when every part check has passed. A
    // change passes true for schemaMayBeMissing.
    if (FormPartChecks(call, schema, true, inheritance, groups, subAdminGroups, entryListFields,
                       sortList, indexes, archive, owner) ||
        call.Checks(
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); }))
      return call.result();
    // Reached only after every check has passed, so Record is never called for a refused call.
    call.Record(name, newName, schema, inheritance, groups, subAdminGroups, entryListFields,
                sortList, indexes, archive, audit, defaultView, helpText, owner, changeDiary,
                properties, setOption, objectText);
    // FillParts' return becomes the mask of parts given. The rename bit is OR-ed in only when
    // renames is true, so a newName equal to name is never sent. setOption travels in
    // request.number. The request's string fields are char *, hence the casts of the caller's
    // const strings.
    return Exchange(call, [&](SetSchemaArgs &request) {
      request.name = const_cast<char *>(name);
      request.givenMask = FillParts(request, parts);
      if (renames) {
        request.newName = const_cast<char *>(newName);
        request.givenMask |= KQ_SCHEMA_SET_NAME;
      }
      request.number = setOption;
      request.objectText = const_cast<char *>(objectText);
    });
  });
}

// Differs from KQSetSchema in several ways: one name checked with CheckControlAndName, and
// schemaMayBeMissing false. Properties go through CheckPropListWhenGiven, and there is no
// nothing-to-change test and no given mask.
KQ_API int KQCreateSchema(KQControlStruct *control, const char *name, KQCompoundSchema *schema,
                          KQSchemaInheritanceList *inheritance, KQPermissionList *groups,
                          KQInternalIdList *subAdminGroups, KQEntryListFieldList *entryListFields,
                          KQSortList *sortList, KQIndexList *indexes, KQArchiveInfoStruct *archive,
                          KQAuditInfoStruct *audit, const char *defaultView, const char *helpText,
                          const char *owner, const char *changeDiary, KQPropList *properties,
                          const char *objectText, KQStatusList *status) {
  const CreateSchemaParts parts{schema,  groups,      subAdminGroups, entryListFields, sortList,
                                indexes, archive,     audit,          defaultView,     helpText,
                                owner,   changeDiary, properties};
  return api::RunCall<calls::KQCreateSchema>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), name, false, status); }) ||
        FormPartChecks(call, schema, false, inheritance, groups, subAdminGroups, entryListFields,
                       sortList, indexes, archive, owner))
      return call.result();
    // A second Checks call after the part checks, so properties are checked only once the name and
    // every part have passed.
    if (call.Checks(
            [&] { return checks::CheckPropListWhenGiven(properties, MeasureOf(call), status); }))
      return call.result();
    call.Record(name, schema, inheritance, groups, subAdminGroups, entryListFields, sortList,
                indexes, archive, audit, defaultView, helpText, owner, changeDiary, properties,
                objectText);
    // FillParts' return value is not used here, unlike in KQSetSchema where it becomes the given
    // mask.
    return Exchange(call, [&](CreateSchemaArgs &request) {
      request.name = const_cast<char *>(name);
      FillParts(request, parts);
      request.objectText = const_cast<char *>(objectText);
    });
  });
}

KQ_API int KQDeleteSchema(KQControlStruct *control, const char *name, unsigned int deleteOption,
                          const char *objectText, KQStatusList *status) {
  // Handed straight to DeleteOne, as KQDeleteFilter is.
  return DeleteOne<calls::KQDeleteSchema>(control, status, name, deleteOption, objectText);
}

// Clears names before RunCall, so a non-null list is cleared even when a check then refuses the
// call. Among the checks, names is required through MissingOutput.
KQ_API int KQGetListSchema(KQControlStruct *control, KQTimestamp changedSince,
                           unsigned int formType, const char *name, KQInternalIdList *fieldIds,
                           KQPropList *properties, KQNameList *names, KQStatusList *status) {
  if (names != nullptr) ClearList(*names);
  return api::RunCall<calls::KQGetListSchema>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckIdList(fieldIds, status); },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); },
            [&] { return MissingOutput(names, status); }))
      return call.result();
    call.Record(changedSince, formType, name, fieldIds, properties);
    // Print gets the label and the names list before the exchange fills it; the cast passes the
    // list as const.
    call.Print("Schema List:", static_cast<const KQNameList *>(names));
    // The first lambda fills the request and the second passes the reply's names to TakeNames for
    // the caller's list.
    return Exchange(
        call,
        [&](GetListSchemaArgs &request) {
          // formType travels in the request's number field, and fieldIds and properties go through
          // OrEmpty.
          request.changedSince = changedSince;
          request.name = const_cast<char *>(name);
          request.number = formType;
          request.ids = OrEmpty(fieldIds);
          request.properties = OrEmpty(properties);
        },
        [&](auto &, ObjectNameListResult &reply) { TakeNames(reply.names, names, status); });
  });
}

// Like KQGetListSchema with an alias filter and an alias output added. names is required and
// aliases optional, both are cleared before RunCall, and name is checked here with CheckName.
KQ_API int KQGetListSchemaWithAlias(KQControlStruct *control, KQTimestamp changedSince,
                                    unsigned int formType, const char *name,
                                    KQInternalIdList *fieldIds, const char *aliasName,
                                    KQPropList *properties, KQNameList *names, KQNameList *aliases,
                                    KQStatusList *status) {
  if (names != nullptr) ClearList(*names);
  if (aliases != nullptr) ClearList(*aliases);
  return api::RunCall<calls::KQGetListSchemaWithAlias>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckName(name, true, MeasureOf(call), status); },
            [&] { return checks::CheckIdList(fieldIds, status); },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); },
            [&] { return MissingOutput(names, status); }))
      return call.result();
    call.Record(changedSince, formType, name, fieldIds, aliasName, properties);
    call.Print("Schema List:", static_cast<const KQNameList *>(names));
    call.Print("Alias List:", static_cast<const KQNameList *>(aliases));
    return Exchange(
        call,
        [&](GetListSchemaWithAliasArgs &request) {
          request.changedSince = changedSince;
          request.name = const_cast<char *>(name);
          request.number = formType;
          request.ids = OrEmpty(fieldIds);
          // aliasName travels as aliasText.
          request.aliasText = const_cast<char *>(aliasName);
          request.properties = OrEmpty(properties);
        },
        [&](auto &, GetListSchemaWithAliasResult &reply) {
          // formNames always goes to names, which has passed MissingOutput.
          TakeNames(reply.formNames, names, status);
          // Aliases not asked for stay in the reply, which the frame releases.
          if (aliases != nullptr) TakeNames(reply.aliasNames, aliases, status);
        });
  });
}

// Clears every output and builds the printed view before RunCall, so both happen even when a check
// then refuses the call.
KQ_API int KQGetMultipleSchemas(
    KQControlStruct *control, KQTimestamp changedSince, KQUnsignedIntList *formTypes,
    KQNameList *formNames, KQInternalIdList *fieldIds, KQBooleanList *exists, KQNameList *names,
    KQCompoundSchemaList *schemas, KQSchemaInheritanceListList *inheritances,
    KQPermissionListList *assignedGroups, KQPermissionListList *groups,
    KQInternalIdListList *subAdminGroups, KQEntryListFieldListList *entryListFields,
    KQSortListList *sortLists, KQIndexListList *indexes, KQArchiveInfoList *archives,
    KQAuditInfoList *audits, KQNameList *defaultViews, KQTextStringList *helpTexts,
    KQTimestampList *timestamps, KQNameList *owners, KQNameList *lastChanged,
    KQTextStringList *changeDiaries, KQPropListList *properties, KQStatusList *status) {
  // Nineteen outputs, bound by position in GetMultipleSchemasOutputs' member order.
  const GetMultipleSchemasOutputs outputs{
      exists,   names,          schemas,         inheritances, assignedGroups,
      groups,   subAdminGroups, entryListFields, sortLists,    indexes,
      archives, audits,         defaultViews,    helpTexts,    timestamps,
      owners,   lastChanged,    changeDiaries,   properties};
  ClearOutputs(outputs);
  // What the results section prints object by object (alive until the
  // call returns, when the section is written).
  const auto recorded = RecordedOutputs(formNames, outputs);
  // several points into recorded's storage, so recorded must stay unchanged while several is in
  // use. Both are locals alive until KQGetMultipleSchemas returns.
  const SeveralOutputs several{recorded.data(), recorded.size()};
  return api::RunCall<calls::KQGetMultipleSchemas>(control, status, [&](auto &call) {
    // Empty name and type lists ask for every form and travel empty.
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckNameList(formNames, true, MeasureOf(call), status); },
                    [&] { return checks::CheckListArray(formTypes, status); },
                    [&] { return checks::CheckIdList(fieldIds, status); }))
      return call.result();
    call.Record(changedSince, formTypes, formNames, fieldIds);
    // The qualified name calls FrameCore's Print directly, not any Print the frame itself
    // declares.
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    return Exchange(
        call,
        [&](GetMultipleSchemasArgs &request) {
          request.names = OrEmpty(formNames);
          // WantedMask reads the outputs struct, so what is asked for is derived from the outputs
          // passed.
          request.wantedMask = WantedMask(outputs);
          request.changedSince = changedSince;
          request.codes = OrEmpty(formTypes);
          // Unlike names and codes, ids takes fieldIds as given, without OrEmpty.
          request.ids = fieldIds;
        },
        [&](auto &request, GetMultipleSchemasResult &reply) {
          // HandOver gets the sent request as well as the reply, the outputs and status.
          HandOver(request, reply, outputs, status);
        });
  });
}

}  // extern "C"
