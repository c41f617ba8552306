// Printers of the parts of definitions: character menus, the parts of a
// form (compound form, archive and audit settings, indexes, entry-list
// fields, permissions, field mapping, field limits, display properties) and
// the contents of containers. Each takes its prefix first and the structure
// last.
#ifndef KQ_RECORDING_PRINT_DEFINITIONS_H
#define KQ_RECORDING_PRINT_DEFINITIONS_H

#include "kqapi.h"
#include "recording/print_scalars.h"
#include "recording/regular_printers.h"

namespace kq::recording {

void PrintCharMenuStruct(Out &out, const char *prefix, const KQCharMenuStruct *menu);
void PrintCharMenuList(Out &out, const char *prefix, const KQCharMenuList *list);
void PrintCharMenuItemStruct(Out &out, const char *prefix, const KQCharMenuItemStruct *item);
void PrintCharMenuSSStruct(Out &out, const char *prefix, const KQCharMenuSSStruct *serverSide);
void PrintCharMenuDDStruct(Out &out, const char *prefix, const KQCharMenuDDStruct *dictionary);

void PrintCompoundSchema(Out &out, const char *prefix, const KQCompoundSchema *schema);
void PrintArchiveInfoStruct(Out &out, const char *prefix, const KQArchiveInfoStruct *archive);
void PrintAuditInfoStruct(Out &out, const char *prefix, const KQAuditInfoStruct *audit);
void PrintIndexList(Out &out, const char *prefix, const KQIndexList *list);
void PrintIndexStruct(Out &out, const char *prefix, const KQIndexStruct *index);
void PrintEntryListFieldList(Out &out, const char *prefix, const KQEntryListFieldList *list);
// The prefix also serves callers as a marker in front of every line.
void PrintPermissionList(Out &out, const char *prefix, const KQPermissionList *list);
void PrintPermissionStruct(Out &out, const char *prefix, const KQPermissionStruct *permission);
void PrintFieldMappingStruct(Out &out, const char *prefix, const KQFieldMappingStruct *mapping);
void PrintFieldLimitStruct(Out &out, const char *prefix, const KQFieldLimitStruct *limit);
void PrintEnumQueryStruct(Out &out, const char *label, const char *prefix,
                          const KQEnumQueryStruct *query);
void PrintDisplayInstanceList(Out &out, const char *prefix, const KQDisplayInstanceList *list);

void PrintContainerInfoList(Out &out, const KQContainerInfoList *list);
void PrintContainerInfo(Out &out, const char *prefix, const KQContainerInfo *container);
void PrintContainerOwnerObjList(Out &out, const char *prefix, const KQContainerOwnerObjList *list);
void PrintContainerOwnerObj(Out &out, const char *prefix, const KQContainerOwnerObj *owner);
void PrintReferenceList(Out &out, const char *prefix, const KQReferenceList *list);
void PrintReferenceStruct(Out &out, const char *prefix, const KQReferenceStruct *reference);
void PrintExtReferenceStruct(Out &out, const char *label, const char *prefix,
                             const KQExtReferenceStruct *reference);

}  // namespace kq::recording

#endif
