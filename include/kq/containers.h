/* Containers: definitions with their own permissions, sub-administrator
 * groups, owner objects, label, description, type and references.
 *
 * The calls follow the rules of kq/definitions.h: the control record first,
 * the status list last, the message type of the first status returned;
 * reads take a pointer for each part wanted (NULL for the rest), changes a
 * pointer for each part to change (NULL keeps it), and a change that names
 * nothing to change (the references flag and the trailing text do not
 * count) returns 1 with warning 54 and sends nothing. Lists and texts
 * handed back are the caller's (FreeKQ... or KQFree). Container types,
 * reference types, list flags, the references flag and the delete option
 * travel to the server as given. */
#ifndef KQ_CONTAINERS_H
#define KQ_CONTAINERS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* The reference types select the references returned (NULL: all). */
KQ_API int KQGetContainer(KQControlStruct *control, const char *name,
                          KQReferenceTypeList *referenceTypes, KQPermissionList *assignedGroups,
                          KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                          KQContainerOwnerObjList *ownerObjects, char **label, char **description,
                          unsigned int *type, KQReferenceList *references, char **helpText,
                          char *owner, KQTimestamp *timestamp, char *lastChanged,
                          char **changeDiary, KQPropList *properties, KQStatusList *status);

KQ_API int KQSetContainer(KQControlStruct *control, const char *name, const char *newName,
                          KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                          KQContainerOwnerObjList *ownerObjects, const char *label,
                          const char *description, unsigned int *type, KQReferenceList *references,
                          KQBoolean referencesFlag, const char *helpText, const char *owner,
                          const char *changeDiary, KQPropList *properties, const char *objectText,
                          KQStatusList *status);

KQ_API int KQCreateContainer(KQControlStruct *control, const char *name, KQPermissionList *groups,
                             KQInternalIdList *subAdminGroups,
                             KQContainerOwnerObjList *ownerObjects, const char *label,
                             const char *description, unsigned int type,
                             KQReferenceList *references, KQBoolean referencesFlag,
                             const char *helpText, const char *owner, const char *changeDiary,
                             KQPropList *properties, const char *objectText, KQStatusList *status);

KQ_API int KQDeleteContainer(KQControlStruct *control, const char *name, unsigned int deleteOption,
                             const char *objectText, KQStatusList *status);

/* The containers of the types and owners given (the list is required,
 * 105). */
KQ_API int KQGetListContainer(KQControlStruct *control, KQTimestamp changedSince,
                              KQContainerTypeList *containerTypes, unsigned int listFlags,
                              KQContainerOwnerObjList *ownerObjects, KQPropList *properties,
                              KQContainerInfoList *containers, KQStatusList *status);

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
    KQStatusList *status);

KQ_END_DECLS

#endif
