// The line forms of the command file, one writer per argument type: a list
// is its count and then its elements, a missing list its count 0, a union
// its tag and then the lines of its arm. Every text goes through the line
// writers of command_lines.h, so none can break a record; password field
// values and password server settings are written as "****".
#ifndef KQ_RECORDING_COMMAND_ARGUMENTS_H
#define KQ_RECORDING_COMMAND_ARGUMENTS_H

#include "kqapi.h"
#include "recording/command_lines.h"

namespace kq::recording {

using Cmd = RecordingOutput;

// Lists of names, ids and simple records.
void WriteEntryIdList(Cmd &out, const KQEntryIdList *list);
void WriteEntryIdListList(Cmd &out, const KQEntryIdListList *list);
void WriteInternalIdList(Cmd &out, const KQInternalIdList *list);
void WriteInternalIdList(Cmd &out, const KQUnsignedIntList *list);  // request lists
void WriteInternalIdList(Cmd &out, const KQTimestampList *list);    // times asked for
// Container and reference types asked for.
void WriteInternalIdList(Cmd &out, const KQContainerTypeList *list);
void WriteNameList(Cmd &out, const KQNameList *list);
void WriteBooleanList(Cmd &out, const KQBooleanList *list);
void WriteEnumItemList(Cmd &out, const KQEnumItemList *list);
// The lists that the status-history and diary encoders take: per state the
// user and the time, per diary entry the user, the time and the text.
void WriteStatusHistoryList(Cmd &out, const KQStatusHistoryList *list);
void WriteDiaryList(Cmd &out, const KQDiaryList *list);
void WriteSortList(Cmd &out, const KQSortList *list);
void WriteEntryListFieldList(Cmd &out, const KQEntryListFieldList *list);
void WritePermissionList(Cmd &out, const KQPermissionList *list);
void WriteIndexList(Cmd &out, const KQIndexList *list);
void WriteContainerOwnerObjList(Cmd &out, const KQContainerOwnerObjList *list);
void WriteCoordList(Cmd &out, const KQCoordList *list);
void WriteByteList(Cmd &out, const KQByteList *list);
// An image's bytes: the size, then one hexadecimal line per byte and an
// empty line; nothing for a missing image.
void WriteImageDataStruct(Cmd &out, const KQImageDataStruct *image);

// Values: WriteTypedValue writes the data type and then the data (nothing
// for a missing value), WriteValueStruct the data alone.
void WriteTypedValue(Cmd &out, const KQValueStruct *value);
void WriteValueStruct(Cmd &out, const KQValueStruct *value);
void WriteValueList(Cmd &out, const KQValueList *list);
void WritePropList(Cmd &out, const KQPropList *list);
void WriteFieldValueList(Cmd &out, const KQFieldValueList *list);

// Qualifiers, written depth first; a missing one is the line "0".
void WriteQualifierStruct(Cmd &out, const KQQualifierStruct *qualifier);
void WriteQualifierList(Cmd &out, const KQQualifierList *list);
void WriteFieldValueOrArithStruct(Cmd &out, const KQFieldValueOrArithStruct *operand);

// Assignments and the actions built from them.
void WriteAssignStruct(Cmd &out, const KQAssignStruct *assign);
void WriteAssignFieldStruct(Cmd &out, const KQAssignFieldStruct *field);
void WriteFieldAssignList(Cmd &out, const KQFieldAssignList *list);
void WriteSetFieldsActionStruct(Cmd &out, const KQSetFieldsActionStruct *action);
void WritePushFieldsList(Cmd &out, const KQPushFieldsList *list);
void WritePushFieldsActionStruct(Cmd &out, const KQPushFieldsActionStruct *action);
void WriteDDEStruct(Cmd &out, const KQDDEStruct *dde);
void WriteFilterActionStruct(Cmd &out, const KQFilterActionStruct *action);
void WriteFilterActionList(Cmd &out, const KQFilterActionList *list);
void WriteActiveLinkActionStruct(Cmd &out, const KQActiveLinkActionStruct *action);
void WriteActiveLinkActionList(Cmd &out, const KQActiveLinkActionList *list);

// Definitions. WriteFieldLimitStruct writes the data type first when asked.
void WriteFieldLimitStruct(Cmd &out, const KQFieldLimitStruct *limit, bool withDataType);
void WriteCharMenuStruct(Cmd &out, const KQCharMenuStruct *menu);
void WriteCharMenuSSStruct(Cmd &out, const KQCharMenuSSStruct *menu);
void WriteCompoundSchema(Cmd &out, const KQCompoundSchema *schema);
void WriteArchiveInfoStruct(Cmd &out, const KQArchiveInfoStruct *archive);
void WriteAuditInfoStruct(Cmd &out, const KQAuditInfoStruct *audit);
void WriteDisplayInstanceList(Cmd &out, const KQDisplayInstanceList *list);
void WriteFieldMappingStruct(Cmd &out, const KQFieldMappingStruct *mapping);
void WriteFieldMappingList(Cmd &out, const KQFieldMappingList *list);
void WriteWorkflowConnectStruct(Cmd &out, const KQWorkflowConnectStruct *connect);
void WriteEscalationTime(Cmd &out, const KQEscalationTmStruct *time);
void WriteReferenceStruct(Cmd &out, const KQReferenceStruct *reference);
void WriteReferenceList(Cmd &out, const KQReferenceList *list);

// Server settings, export, overlays and the rest.
void WriteServerInfoList(Cmd &out, const KQServerInfoList *list);
void WriteFullTextInfoList(Cmd &out, const KQFullTextInfoList *list);
void WriteStructItemList(Cmd &out, const KQStructItemList *list);
void WriteExportControlStruct(Cmd &out, const KQExportControlStruct *control);
void WriteLocalizedRequestStruct(Cmd &out, const KQLocalizedRequestStruct *request);
void WriteOverlayObjectTypeFirst(Cmd &out, const KQOverlayObjectStruct *object);
void WriteOverlayObjectNameFirst(Cmd &out, const KQOverlayObjectStruct *object);
void WriteLocStruct(Cmd &out, const KQLocStruct *locator);
void WriteSignalList(Cmd &out, const KQSignalList *list);

}  // namespace kq::recording

#endif
