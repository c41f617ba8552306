/* Definitions: the forms (the interface says "schema"), their fields and
 * views (the interface says "VUI"), and tasks with their checkpoints, which
 * group definition changes so that they can be committed or rolled back
 * together.
 *
 * Every call takes the caller's control record first and a status list last
 * and returns the message type of the first status (0 success or notes
 * only, 1 warning, 2 error, 3 no valid session, 4 no status list).
 *
 * Reads (Get, GetMultiple): pass a pointer for each part wanted, NULL for the
 * rest; the server sends only what was asked for. Name outputs are buffers
 * of 255 bytes (a view's locale 65) that receive at most 254 characters and
 * a NUL. Outputs are cleared when the call starts, without releasing what
 * they held; lists and texts handed back are the caller's, released with the
 * release function of their type (FreeKQ...) or KQFree for a text. The
 * get-several calls return one element per object in each list.
 *
 * Changes (Set): pass the parts to change, NULL for the parts to keep. A
 * change that names nothing to change returns 1 with warning 54 and sends
 * nothing. Creates send NULL parts empty. The caller's arguments are never
 * changed (create calls write the new object's id through their id
 * argument).
 *
 * Option words, form types, the reserved-id flags and the trailing texts of
 * the form calls travel to the server as given. */
#ifndef KQ_DEFINITIONS_H
#define KQ_DEFINITIONS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

KQ_BEGIN_DECLS

/* ---------------------------------------------------------------- forms */

/* The parts of one form. Archive settings come back with their type as
 * set: destination bits 0x1, 0x2, 0x4, 0x8 and source bits 0x20, 0x40. */
KQ_API int KQGetSchema(KQControlStruct *control, const char *name, KQCompoundSchema *schema,
                       KQSchemaInheritanceList *inheritance, KQPermissionList *assignedGroups,
                       KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                       KQEntryListFieldList *entryListFields, KQSortList *sortList,
                       KQIndexList *indexes, KQArchiveInfoStruct *archive, KQAuditInfoStruct *audit,
                       char *defaultView, char **helpText, KQTimestamp *timestamp, char *owner,
                       char *lastChanged, char **changeDiary, KQPropList *properties,
                       KQStatusList *status);

/* Changes a form. A new name equal to the form's (or empty) renames nothing;
 * the inheritance list is never sent. */
KQ_API int KQSetSchema(KQControlStruct *control, const char *name, const char *newName,
                       KQCompoundSchema *schema, KQSchemaInheritanceList *inheritance,
                       KQPermissionList *groups, KQInternalIdList *subAdminGroups,
                       KQEntryListFieldList *entryListFields, KQSortList *sortList,
                       KQIndexList *indexes, KQArchiveInfoStruct *archive, KQAuditInfoStruct *audit,
                       const char *defaultView, const char *helpText, const char *owner,
                       const char *changeDiary, KQPropList *properties, unsigned int setOption,
                       const char *objectText, KQStatusList *status);

KQ_API int KQCreateSchema(KQControlStruct *control, const char *name, KQCompoundSchema *schema,
                          KQSchemaInheritanceList *inheritance, KQPermissionList *groups,
                          KQInternalIdList *subAdminGroups, KQEntryListFieldList *entryListFields,
                          KQSortList *sortList, KQIndexList *indexes, KQArchiveInfoStruct *archive,
                          KQAuditInfoStruct *audit, const char *defaultView, const char *helpText,
                          const char *owner, const char *changeDiary, KQPropList *properties,
                          const char *objectText, KQStatusList *status);

KQ_API int KQDeleteSchema(KQControlStruct *control, const char *name, unsigned int deleteOption,
                          const char *objectText, KQStatusList *status);

/* The names of the forms changed since a time (0: all) of a form type:
 * the server's number for the kinds of form listed, sent as given, with
 * KQ_SCHEMA_LIST_HIDDEN added for hidden forms too. The name (NULL: none) is
 * sent whatever the type; the recording keeps it for types 4 and 5 only. */
KQ_API int KQGetListSchema(KQControlStruct *control, KQTimestamp changedSince,
                           unsigned int formType, const char *name, KQInternalIdList *fieldIds,
                           KQPropList *properties, KQNameList *names, KQStatusList *status);

/* The same with the forms' aliases (NULL aliases: not wanted). */
KQ_API int KQGetListSchemaWithAlias(KQControlStruct *control, KQTimestamp changedSince,
                                    unsigned int formType, const char *name,
                                    KQInternalIdList *fieldIds, const char *aliasName,
                                    KQPropList *properties, KQNameList *names, KQNameList *aliases,
                                    KQStatusList *status);

/* Several forms (all for a NULL or empty name list). */
KQ_API int KQGetMultipleSchemas(
    KQControlStruct *control, KQTimestamp changedSince, KQUnsignedIntList *formTypes,
    KQNameList *formNames, KQInternalIdList *fieldIds, KQBooleanList *exists, KQNameList *names,
    KQCompoundSchemaList *schemas, KQSchemaInheritanceListList *inheritances,
    KQPermissionListList *assignedGroups, KQPermissionListList *groups,
    KQInternalIdListList *subAdminGroups, KQEntryListFieldListList *entryListFields,
    KQSortListList *sortLists, KQIndexListList *indexes, KQArchiveInfoList *archives,
    KQAuditInfoList *audits, KQNameList *defaultViews, KQTextStringList *helpTexts,
    KQTimestampList *timestamps, KQNameList *owners, KQNameList *lastChanged,
    KQTextStringList *changeDiaries, KQPropListList *properties, KQStatusList *status);

/* --------------------------------------------------------------- fields */

/* The parts of one field; an unnamed field's name reads as its id. */
KQ_API int KQGetField(KQControlStruct *control, const char *form, KQInternalId fieldId,
                      char *fieldName, KQFieldMappingStruct *mapping, unsigned int *dataType,
                      unsigned int *option, unsigned int *createMode, unsigned int *bitOption,
                      KQValueStruct *defaultValue, KQPermissionList *permissions,
                      KQPermissionList *fullPermissions, KQFieldLimitStruct *limit,
                      KQDisplayInstanceList *display, char **helpText, KQTimestamp *timestamp,
                      char *owner, char *lastChanged, char **changeDiary, KQPropList *properties,
                      KQStatusList *status);

/* Changes a field. Bits 0x1 and 0x2 of setFieldOptions travel with the
 * change; both together are refused (182). A server of protocol version 7
 * takes no mapping in a change: a mapping of any type but
 * KQ_FIELD_MAPPING_NONE, even the one KQGetField returned, is refused (288)
 * before anything is sent, so a field read from such a server is changed
 * with a NULL mapping. */
KQ_API int KQSetField(KQControlStruct *control, const char *form, KQInternalId fieldId,
                      const char *newName, KQFieldMappingStruct *mapping, unsigned int *option,
                      unsigned int *createMode, unsigned int *bitOption,
                      KQValueStruct *defaultValue, KQPermissionList *permissions,
                      KQFieldLimitStruct *limit, KQDisplayInstanceList *display,
                      const char *helpText, const char *owner, const char *changeDiary,
                      unsigned int setFieldOptions, KQPropList *properties, KQStatusList *status);

/* Creates a field with the id *fieldId asks for (0: the server's choice);
 * *fieldId receives the new field's id. */
KQ_API int KQCreateField(KQControlStruct *control, const char *form, KQInternalId *fieldId,
                         KQBoolean reservedId, const char *fieldName, KQFieldMappingStruct *mapping,
                         unsigned int dataType, unsigned int option, unsigned int createMode,
                         unsigned int bitOption, KQValueStruct *defaultValue,
                         KQPermissionList *permissions, KQFieldLimitStruct *limit,
                         KQDisplayInstanceList *display, const char *helpText, const char *owner,
                         const char *changeDiary, KQPropList *properties, KQStatusList *status);

KQ_API int KQDeleteField(KQControlStruct *control, const char *form, KQInternalId fieldId,
                         unsigned int deleteOption, KQStatusList *status);

/* The ids of a form's fields of the kinds the mask selects: bits the server
 * defines, sent as given (KQLoadKQQualifierStruct reads a form's fields with
 * the mask 1). */
KQ_API int KQGetListField(KQControlStruct *control, const char *form, unsigned int fieldTypes,
                          KQTimestamp changedSince, KQPropList *properties,
                          KQInternalIdList *fieldIds, KQStatusList *status);

/* The names of the fields whose properties hold the values given. */
KQ_API int KQGetListNameByValues(KQControlStruct *control, const char *form, KQPropList *properties,
                                 KQNameList *names, KQStatusList *status);

/* Several fields of a form (all for a NULL or empty id list); the exists
 * list is required (292). */
KQ_API int KQGetMultipleFields(
    KQControlStruct *control, const char *form, KQInternalIdList *fieldIds, KQBooleanList *exists,
    KQInternalIdList *ids, KQNameList *names, KQFieldMappingList *mappings,
    KQUnsignedIntList *dataTypes, KQUnsignedIntList *options, KQUnsignedIntList *createModes,
    KQUnsignedIntList *bitOptions, KQValueList *defaultValues, KQPermissionListList *permissions,
    KQPermissionListList *fullPermissions, KQFieldLimitList *limits,
    KQDisplayInstanceListList *displays, KQTextStringList *helpTexts, KQTimestampList *timestamps,
    KQNameList *owners, KQNameList *lastChanged, KQTextStringList *changeDiaries,
    KQPropListList *properties, KQStatusList *status);

KQ_API int KQDeleteMultipleFields(KQControlStruct *control, const char *form,
                                  KQInternalIdList *fieldIds, unsigned int deleteOption,
                                  KQStatusList *status);

/* Creates several fields: element i of each list belongs to field i (a NULL
 * element pointer: that part not given). On success *fieldIds receives the
 * server's list of the new ids (the caller's array is not released). */
KQ_API int KQCreateMultipleFields(
    KQControlStruct *control, const char *form, KQInternalIdList *fieldIds,
    KQBooleanList *reservedIds, KQNamePtrList *fieldNames, KQFieldMappingList *mappings,
    KQUnsignedIntList *dataTypes, KQUnsignedIntList *options, KQUnsignedIntList *createModes,
    KQUnsignedIntList *bitOptions, KQValuePtrList *defaultValues,
    KQPermissionListPtrList *permissions, KQFieldLimitPtrList *limits,
    KQDisplayInstanceListPtrList *displays, KQTextStringList *helpTexts, KQNamePtrList *owners,
    KQTextStringList *changeDiaries, KQPropListList *properties, KQStatusList *status);

/* Changes several fields; *fieldStatus receives one status list per field
 * (FreeKQStatusListList). */
KQ_API int KQSetMultipleFields(KQControlStruct *control, const char *form,
                               KQInternalIdList *fieldIds, KQNamePtrList *newNames,
                               KQFieldMappingPtrList *mappings, KQUnsignedIntPtrList *options,
                               KQUnsignedIntPtrList *createModes, KQUnsignedIntPtrList *bitOptions,
                               KQValuePtrList *defaultValues, KQPermissionListPtrList *permissions,
                               KQFieldLimitPtrList *limits, KQDisplayInstanceListPtrList *displays,
                               KQTextStringList *helpTexts, KQNamePtrList *owners,
                               KQTextStringList *changeDiaries, KQUnsignedIntList *setFieldOptions,
                               KQPropListList *properties, KQStatusListList *fieldStatus,
                               KQStatusList *status);

/* ---------------------------------------------------------------- views */

KQ_API int KQGetVUI(KQControlStruct *control, const char *form, KQInternalId viewId, char *name,
                    char *locale, unsigned int *vuiType, KQPropList *displayProperties,
                    char **helpText, KQTimestamp *timestamp, char *owner, char *lastChanged,
                    char **changeDiary, KQPropList *properties, KQStatusList *status);

KQ_API int KQSetVUI(KQControlStruct *control, const char *form, KQInternalId viewId,
                    const char *newName, const char *locale, unsigned int *vuiType,
                    KQPropList *displayProperties, const char *helpText, const char *owner,
                    const char *changeDiary, KQPropList *properties, KQStatusList *status);

/* Creates a view with the id *viewId asks for; *viewId receives its id. */
KQ_API int KQCreateVUI(KQControlStruct *control, const char *form, KQInternalId *viewId,
                       const char *name, const char *locale, unsigned int vuiType,
                       KQPropList *displayProperties, const char *helpText, const char *owner,
                       const char *changeDiary, KQPropList *properties, KQStatusList *status);

KQ_API int KQDeleteVUI(KQControlStruct *control, const char *form, KQInternalId viewId,
                       KQStatusList *status);

KQ_API int KQGetListVUI(KQControlStruct *control, const char *form, KQTimestamp changedSince,
                        KQPropList *properties, KQInternalIdList *viewIds, KQStatusList *status);

/* Several views of a form (all for a NULL view id list). */
KQ_API int KQGetMultipleVUIs(KQControlStruct *control, const char *form, KQInternalIdList *viewIds,
                             KQTimestamp changedSince, KQBooleanList *exists, KQInternalIdList *ids,
                             KQNameList *names, KQLocaleList *locales, KQUnsignedIntList *vuiTypes,
                             KQPropListList *displayProperties, KQTextStringList *helpTexts,
                             KQTimestampList *timestamps, KQNameList *owners,
                             KQNameList *lastChanged, KQTextStringList *changeDiaries,
                             KQPropListList *properties, KQStatusList *status);

/* ---------------------------------------------------- tasks, checkpoints
 * Servers of protocol 15 on. Names are at most 254 characters. */

KQ_API int KQCreateTask(KQControlStruct *control, const char *task, const char *text,
                        KQPropList *properties, KQTaskObjectList *objects, KQStatusList *status);

/* Renames a task (a new name equal to the old one renames nothing) and
 * changes its text, owner and properties. */
KQ_API int KQSetTask(KQControlStruct *control, const char *task, const char *newName,
                     const char *text, const char *owner, KQPropList *properties,
                     KQStatusList *status);

KQ_API int KQDeleteTask(KQControlStruct *control, const char *task, KQStatusList *status);
KQ_API int KQCommitTask(KQControlStruct *control, const char *task, const char *text,
                        KQStatusList *status);
KQ_API int KQRollbackTask(KQControlStruct *control, const char *task, const char *text,
                          KQStatusList *status);
KQ_API int KQCreateCheckpoint(KQControlStruct *control, const char *task, const char *checkpoint,
                              const char *text, KQPropList *properties, KQStatusList *status);
KQ_API int KQDeleteCheckpoint(KQControlStruct *control, const char *task, const char *checkpoint,
                              KQStatusList *status);
KQ_API int KQRollbackToCheckpoint(KQControlStruct *control, const char *task,
                                  const char *checkpoint, const char *text, KQStatusList *status);
KQ_API int KQAddObjects(KQControlStruct *control, const char *task, KQTaskObjectList *objects,
                        KQStatusList *status);
KQ_API int KQRemoveObjects(KQControlStruct *control, const char *task, KQTaskObjectList *objects,
                           KQStatusList *status);

/* The detail of a task into *detail (required, 105), released with
 * FreeKQTaskDetailStruct. */
KQ_API int KQGetTask(KQControlStruct *control, const char *task, unsigned int option,
                     KQTaskDetailStruct *detail, KQStatusList *status);

/* The tasks (and a task's checkpoints) the server lists for the arguments
 * given; the list, when asked for, is released with FreeKQTaskInfoList (or
 * FreeKQCheckpointInfoList). */
KQ_API int KQGetListTask(KQControlStruct *control, const char *name, KQTimestamp changedSince,
                         int number, unsigned int secondNumber, KQTaskInfoList *tasks,
                         KQStatusList *status);
KQ_API int KQGetListCheckpoint(KQControlStruct *control, const char *task, KQTimestamp changedSince,
                               unsigned int number, KQCheckpointInfoList *checkpoints,
                               KQStatusList *status);

KQ_END_DECLS

#endif
