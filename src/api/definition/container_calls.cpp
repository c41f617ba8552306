// The calls on containers: read, change, create and delete one container,
// list containers by type and owner, and read several at once.
#include <cstring>

#include "api/definition/definition_family.h"
#include "checks/container_checks.h"
#include "checks/form_field_checks.h"
#include "checks/list_checks.h"
#include "checks/value_checks.h"
#include "kq/containers.h"

using namespace kq;
using namespace kq::api::definition;

namespace {

// The parts a create and a change check after the name.
template <class Call>
bool ContainerChecks(api::Frame<Call> &call, KQPermissionList *groups,
                     KQInternalIdList *subAdminGroups, KQContainerOwnerObjList *ownerObjects,
                     KQReferenceList *references, const char *owner, KQPropList *properties) {
  // Shared by the change and the create. It returns true when a check failed, and the callers then
  // return call.result().
  KQStatusList *status = call.status();
  // The text measure is taken once from the call and used by every check below it.
  const checks::TextMeasure measure = MeasureOf(call);
  // The checks run in this order. The owner and the properties are checked with the flag set to
  // true.
  return call.Checks([&] { return checks::CheckPermissionList(groups, true, status); },
                     [&] { return checks::CheckCountedArray(subAdminGroups, status); },
                     [&] { return checks::CheckContainerOwnerList(ownerObjects, measure, status); },
                     [&] { return checks::CheckReferenceList(references, measure, status); },
                     [&] { return checks::CheckName(owner, true, measure, status); },
                     [&] { return checks::CheckPropList(properties, true, measure, status); });
}

}  // namespace

extern "C" {

KQ_API int KQGetContainer(KQControlStruct *control, const char *name,
                          KQReferenceTypeList *referenceTypes, KQPermissionList *assignedGroups,
                          KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                          KQContainerOwnerObjList *ownerObjects, char **label, char **description,
                          unsigned int *type, KQReferenceList *references, char **helpText,
                          char *owner, KQTimestamp *timestamp, char *lastChanged,
                          char **changeDiary, KQPropList *properties, KQStatusList *status) {
  // Positional, in GetContainerOutputs order.
  const GetContainerOutputs outputs{
      assignedGroups, groups,   subAdminGroups, ownerObjects, label,       description, type,
      references,     helpText, owner,          timestamp,    lastChanged, changeDiary, properties};
  // Cleared before the checks, so a refused call leaves every given output empty.
  ClearOutputs(outputs);
  return api::RunCall<calls::KQGetContainer>(control, status, [&](auto &call) {
    // The name is checked together with the control struct. The reference-type list must pass the
    // list-array check.
    if (call.Checks([&] { return checks::CheckControlAndName(call.texts(), name, false, status); },
                    [&] { return checks::CheckListArray(referenceTypes, status); }))
      return call.result();
    call.Record(name, referenceTypes);
    // Registers the given outputs for the results section.
    PrintOutputs(call, outputs);
    return Exchange(
        call,
        [&](GetContainerArgs &request) {
          request.name = const_cast<char *>(name);
          // The server is asked only for the parts whose outputs were given.
          request.wantedParts = WantedMask(outputs);
          request.referenceTypes = OrEmpty(referenceTypes);
        },
        [&](auto &request, GetContainerResult &reply) {
          // HandOver moves each asked-for part from the reply into its output.
          HandOver(request, reply, outputs, status);
        });
  });
}

KQ_API int KQSetContainer(KQControlStruct *control, const char *name, const char *newName,
                          KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                          KQContainerOwnerObjList *ownerObjects, const char *label,
                          const char *description, unsigned int *type, KQReferenceList *references,
                          KQBoolean referencesFlag, const char *helpText, const char *owner,
                          const char *changeDiary, KQPropList *properties, const char *objectText,
                          KQStatusList *status) {
  // newName, referencesFlag and objectText are not parts. They are added to the request separately
  // below.
  const SetContainerParts parts{groups,      subAdminGroups, ownerObjects, label,
                                description, type,           references,   helpText,
                                owner,       changeDiary,    properties};
  return api::RunCall<calls::KQSetContainer>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlAndNames(call.texts(), name, newName, status); }))
      return call.result();
    // Both names have been checked by now. A null or empty newName, or one equal to name, is no
    // rename, while name "A" with newName "B" is one.
    const bool renames = !checks::IsEmpty(newName) && std::strcmp(newName, name) != 0;
    // The references flag and the trailing text change nothing by themselves.
    if (!renames && NothingGiven(parts)) return NothingToChange(status);
    // This runs after the nothing-to-change test, so an empty change is refused before any part is
    // checked.
    if (ContainerChecks(call, groups, subAdminGroups, ownerObjects, references, owner, properties))
      return call.result();
    call.Record(name, newName, groups, subAdminGroups, ownerObjects, label, description, type,
                references, referencesFlag, helpText, owner, changeDiary, properties, objectText);
    return Exchange(call, [&](SetContainerArgs &request) {
      request.name = const_cast<char *>(name);
      // FillParts returns the mask of the parts it filled. The rename bit is added to that mask
      // after it.
      request.givenParts = FillParts(request, parts);
      if (renames) {
        // The new name is sent only when it differs, so passing the current name as newName sends
        // no rename.
        request.newName = const_cast<char *>(newName);
        request.givenParts |= KQ_CONTAINER_SET_NAME;
      }
      // The flag is sent with every change, given parts or not.
      request.flag = referencesFlag;
      request.objectText = const_cast<char *>(objectText);
    });
  });
}

KQ_API int KQCreateContainer(KQControlStruct *control, const char *name, KQPermissionList *groups,
                             KQInternalIdList *subAdminGroups,
                             KQContainerOwnerObjList *ownerObjects, const char *label,
                             const char *description, unsigned int type,
                             KQReferenceList *references, KQBoolean referencesFlag,
                             const char *helpText, const char *owner, const char *changeDiary,
                             KQPropList *properties, const char *objectText, KQStatusList *status) {
  const CreateContainerParts parts{groups,      subAdminGroups, ownerObjects, label,
                                   description, references,     helpText,     owner,
                                   changeDiary, properties};
  return api::RunCall<calls::KQCreateContainer>(control, status, [&](auto &call) {
    // Because of the ||, the container checks run only when the control struct and name have
    // passed.
    if (call.Checks(
            [&] { return checks::CheckControlAndName(call.texts(), name, false, status); }) ||
        ContainerChecks(call, groups, subAdminGroups, ownerObjects, references, owner, properties))
      return call.result();
    call.Record(name, groups, subAdminGroups, ownerObjects, label, description, type, references,
                referencesFlag, helpText, owner, changeDiary, properties, objectText);
    return Exchange(call, [&](CreateContainerArgs &request) {
      request.name = const_cast<char *>(name);
      // Here the mask FillParts returns is not stored in the request.
      FillParts(request, parts);
      // type is a value here, so every create sends one.
      request.type = type;
      request.flag = referencesFlag;
      request.objectText = const_cast<char *>(objectText);
    });
  });
}

KQ_API int KQDeleteContainer(KQControlStruct *control, const char *name, unsigned int deleteOption,
                             const char *objectText, KQStatusList *status) {
  // The container's name and the delete option go straight to DeleteOne.
  return DeleteOne<calls::KQDeleteContainer>(control, status, name, deleteOption, objectText);
}

KQ_API int KQGetListContainer(KQControlStruct *control, KQTimestamp changedSince,
                              KQContainerTypeList *containerTypes, unsigned int listFlags,
                              KQContainerOwnerObjList *ownerObjects, KQPropList *properties,
                              KQContainerInfoList *containers, KQStatusList *status) {
  // Cleared before the checks, as in the other list calls.
  if (containers != nullptr) ClearList(*containers);
  return api::RunCall<calls::KQGetListContainer>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckListArray(containerTypes, status); },
            [&] { return checks::CheckContainerOwnerList(ownerObjects, MeasureOf(call), status); },
            [&] { return checks::CheckPropList(properties, true, MeasureOf(call), status); },
            [&] {
              // A missing output is the last check, so earlier failures are reported before it.
              return containers == nullptr ? checks::Fail(status, KQ_ERROR_OUTPUT_MISSING) : 0;
            }))
      return call.result();
    call.Record(changedSince, containerTypes, listFlags, ownerObjects);
    call.Print("", static_cast<const KQContainerInfoList *>(containers));
    return Exchange(
        call,
        [&](GetListContainerArgs &request) {
          request.time = changedSince;
          request.containerTypes = OrEmpty(containerTypes);
          // listFlags travels in the request's typeWord field.
          request.typeWord = listFlags;
          request.ownerObjects = OrEmpty(ownerObjects);
          request.properties = OrEmpty(properties);
        },
        [&](auto &, GetListContainerResult &reply) { Move(*containers, reply.containers); });
  });
}

KQ_API int KQGetMultipleContainers(
    KQControlStruct *control, KQTimestamp changedSince, KQNameList *names,
    KQContainerTypeList *containerTypes, unsigned int listFlags,
    KQContainerOwnerObjList *ownerObjects, KQReferenceTypeList *referenceTypes,
    KQBooleanList *exists, KQNameList *containerNames, KQPermissionListList *assignedGroups,
    KQPermissionListList *groups, KQInternalIdListList *subAdminGroups,
    KQContainerOwnerObjListList *ownerObjectLists, KQTextStringList *labels,
    KQTextStringList *descriptions, KQUnsignedIntList *types, KQReferenceListList *references,
    KQTextStringList *helpTexts, KQNameList *owners, KQTimestampList *timestamps,
    KQNameList *lastChanged, KQTextStringList *changeDiaries, KQPropListList *properties,
    KQStatusList *status) {
  // Positional, in GetMultipleContainersOutputs order.
  const GetMultipleContainersOutputs outputs{
      exists,     containerNames, assignedGroups, groups,     subAdminGroups, ownerObjectLists,
      labels,     descriptions,   types,          references, helpTexts,      owners,
      timestamps, lastChanged,    changeDiaries,  properties};
  ClearOutputs(outputs);
  // What the results section prints container by container (alive until
  // the call returns, when the section is written).
  const auto recorded = RecordedOutputs(names, outputs);
  // several borrows recorded's storage, which must stay unchanged until the call returns.
  const SeveralOutputs several{recorded.data(), recorded.size()};
  return api::RunCall<calls::KQGetMultipleContainers>(control, status, [&](auto &call) {
    if (call.Checks(
            [&] { return checks::CheckControlStruct(call.texts(), status); },
            [&] { return checks::CheckNameListWhenGiven(names, false, MeasureOf(call), status); },
            [&] { return checks::CheckListArray(containerTypes, status); },
            [&] {
              // The owner list is checked only when it has items. A null list or one with zero
              // items passes without CheckContainerOwnerList.
              return ownerObjects != nullptr && ownerObjects->numItems > 0
                         ? checks::CheckContainerOwnerList(ownerObjects, MeasureOf(call), status)
                         : 0;
            },
            [&] { return checks::CheckListArray(referenceTypes, status); }))
      return call.result();
    call.Record(changedSince, names, containerTypes, listFlags, ownerObjects, referenceTypes);
    // Qualified to pick the FrameCore overload for several objects.
    call.FrameCore::Print(SeveralObjectsOutput(&several));
    return Exchange(
        call,
        [&](GetMultipleContainersArgs &request) {
          request.names = OrEmpty(names);
          // The mask comes from which output lists were given.
          request.wantedParts = WantedMask(outputs);
          request.time = changedSince;
          request.containerTypes = OrEmpty(containerTypes);
          request.typeWord = listFlags;
          request.ownerObjects = OrEmpty(ownerObjects);
          // The reference types are sent alongside the names and filters.
          request.referenceTypes = OrEmpty(referenceTypes);
        },
        [&](auto &request, auto &reply) { HandOver(request, reply, outputs, status); });
  });
}

}  // extern "C"
