"""What structure memory adds to the wire schema: the exported names of the
release and copy functions, the shell a release leaves when its flag is
false, list capacities, null handling and the status numbers of the copies.
Which members a type has, and what they own, comes from the schema alone:
gen_memory.py releases and copies every member it finds there.

Defaults of a release whose flag is false: a list is left empty (count 0,
no array); a union gets tag 0 and a zeroed member (but those of
UNION_KEEPS_TAG); a structure keeps every member but the pointers it
released (now NULL) and the counts of the arrays it released (now 0). The
shell rules below add to that:
  'clear'              the whole record zeroed
  ('zero', member)     a number, fixed name or record zeroed
  ('set', member, v)   a number set
  ('keep', member)     the member keeps what it held before (a pointer or a
                       count of released memory: the caller must not use it)
"""

# ------------------------------------------------------------ release
# Shell rules by C type: they hold wherever the type is released, also as a
# member of another.
_CLEARED = [
    'KQCurrencyLimitsStruct', 'KQCharMenuItemStruct', 'KQCallGuideStruct', 'KQOpenDialogStruct',
    'BulkEntryReturn', 'KQBulkEntryReturn', 'KQReferenceStruct', 'KQDataMappingInfoStruct',
    'KQWfdLocationStruct',
    'KQArchiveInfoStruct', 'KQAuditInfoStruct', 'KQSchemaInheritanceStruct',
    # Every multi-form record but the qualifier and the field/function value.
    'KQMultiSchemaRelOpStruct', 'KQMultiSchemaFuncRelOpStruct', 'KQMultiSchemaQueryFromStruct',
    'KQMultiSchemaFuncQueryFromStruct', 'KQMultiSchemaValueSetQueryStruct',
    'KQMultiSchemaValueSetFuncQueryStruct', 'KQMultiSchemaRecursiveQueryStruct',
    'KQMultiSchemaRecursiveFuncQueryStruct', 'KQMultiSchemaFieldValueStruct',
]
SHELL = dict({name: 'clear' for name in _CLEARED}, **{
    'KQQualifierList': [('keep', 'numItems'), ('keep', 'items')],
    'KQAttachStruct': [('zero', 'origSize'), ('zero', 'compSize')],
    # A plain field id, not "no field".
    'KQAssignFieldStruct': [('set', 'dataField.tag', 1)],
    'KQAssignSQLStruct': [('zero', 'server')],
    'KQSQLStruct': [('zero', 'server')],
    'KQAssignFilterApiStruct': [('zero', 'serviceName'), ('zero', 'valueIndex')],
    'KQMultiSchemaFieldFuncValueStruct': [('zero', 'fieldFunc')],
    'KQCOMMethodParmStruct': [('zero', 'parmType')],
})

# Unions that keep their tag and what they hold in place when released with
# the flag false: an operand stays the operand it was (field id, status
# history, variable), only what it owned reads empty (a value, a list, a
# pointer now NULL). The field side of an assignment keeps its field id;
# its shell rule then makes it name a plain field.
UNION_KEEPS_TAG = {'KQFieldValueOrArithStruct', 'KQAssignFieldDataStruct'}

# Lists that free their array whenever they have one, whatever the count says.
FREE_ARRAY_WITHOUT_COUNT = {'KQQualifierList', 'KQPushFieldsList'}

# The exported release functions: FreeKQ<name> releases KQ<name> unless
# RELEASE_TYPES names another type.
RELEASES = '''
    AccessNameList AccessNamePtrList ActiveLinkActionListList ActiveLinkActionList
    ActiveLinkActionStruct ArchiveInfoList ArchiveInfoStruct ArithOpAssignStruct ArithOpStruct
    AssignFieldStruct AssignSQLStruct AssignStruct AttachStruct AuditInfoList AuditInfoStruct
    BooleanListList BooleanList BufStruct BulkEntryReturnList BulkEntryReturn ByteList
    COMMethodList COMMethodParmList COMValueStruct CharMenuItemStruct CharMenuList
    CharMenuSSStruct CharMenuStructList CharMenuStruct CompoundSchemaList CompoundSchema
    ContainerInfoList ContainerOwnerObjListList ContainerOwnerObjList ContainerTypeList CoordList
    DDEStruct DataMappingInfoList DataMappingInfoStruct DiaryList DisplayInstanceListList DisplayList
    DisplayInstanceListPtrList DisplayInstanceList DisplayInstanceStruct
    EntryBlockList EntryBlockStruct EntryIdListList EntryIdList EntryListFieldListList
    EntryListFieldList EntryListFieldValueList EntryListFieldValueStruct EntryListList
    EnumItemList ExportFieldInfoList ExportFieldInfoStruct FieldAssignList FieldAssignStruct
    FieldInfoList FieldInfoStruct FieldLimitList FieldLimitPtrList FieldLimitStruct
    FieldMappingList FieldMappingPtrList FieldValueListList FieldValueList FieldValueOrArithStruct
    FieldValueStruct FilterActionListList FilterActionList FilterActionStruct FullTextInfoList
    FullTextInfoRequestList FunctionAssignStruct GroupInfoList HostIDTypeList ImageDataList
    ImageDataStruct
    IndexListList IndexList InternalIdListList InternalIdList LocStruct LocaleList
    LocalizedRequestList MacroParmList MultiSchemaArithOpStruct MultiSchemaFieldFuncList
    MultiSchemaFieldFuncValueListList MultiSchemaFieldFuncValueList MultiSchemaFieldFuncValueStruct
    MultiSchemaFieldIdList MultiSchemaFieldValueListList MultiSchemaFieldValueList
    MultiSchemaFieldValueOrArithStruct MultiSchemaFieldValueStruct MultiSchemaFuncArithOpStruct
    MultiSchemaFuncQualifierStruct MultiSchemaFuncQueryFromList MultiSchemaFuncQueryFromStruct
    MultiSchemaFuncRelOpStruct MultiSchemaQualifierStruct MultiSchemaQueryFromList
    MultiSchemaQueryFromStruct MultiSchemaRecursiveFuncQueryStruct MultiSchemaRecursiveQueryStruct
    MultiSchemaRelOpStruct MultiSchemaSortList MultiSchemaValueSetFuncQueryStruct
    MultiSchemaValueSetQueryStruct NameList NamePtrList PermissionListList PermissionListPtrList
    PermissionList PropListList PropList PropStruct PushFieldsList QualifierList QualifierStruct
    ReferenceListList ReferenceList ReferenceStruct ReferenceTypeList RelOpStruct RoleInfoList
    SQLStruct SchemaInheritanceListList SchemaInheritanceList SchemaInheritanceStruct
    ServerInfoList ServerInfoRequestList ServerNameList SignalList SortListList SortList
    StatisticsResultList StatusHistoryList StatusListList StatusList StructItemList
    SupportFileInfoList TaskDetailStruct TaskInfoList CheckpointInfoList TextStringList
    TimestampList UnsignedIntList UnsignedIntPtrList
    UserInfoList ValueListList ValueList ValuePtrList ValueStruct VuiInfoList WfdCurrentLocation
    WorkflowConnectList WorkflowConnectStruct
'''.split()
RELEASE_TYPES = {'WfdCurrentLocation': 'KQWfdLocationStruct'}

# Shell rules of one exported name beyond those of its type.
RELEASE_SHELL = {
    'PropStruct': [('zero', 'fieldId')],
    'ReferenceTypeList': [('keep', 'numItems'), ('keep', 'items')],
    'ContainerOwnerObjListList': [('keep', 'numItems'), ('keep', 'items')],
}

# Written by hand (src/memory/irregular_memory.cpp): C prototypes.
HAND_RELEASES = [
    'void FreeKQFilterActionNotifyAdvanced(KQFilterActionNotifyAdvanced **advanced, '
    'KQBoolean freeStruct)',
    'void FreeListKQCharMenuStruct(KQCharMenuStruct *menu, KQBoolean freeStruct)',
]

# ------------------------------------------------------------ copies
# Capacity of the lists that the exported copies round up (items per step).
ROUNDED_LISTS = {'KQNameList': 10, 'KQInternalIdList': 100, 'KQStructItemList': 10}

# A union tag outside the schema's arms fails the copy with this status
# (elsewhere the member is taken over by value).
BAD_TAG = {'KQCharMenuStruct': 'KQ_ERROR_BAD_CHAR_MENU_TYPE',
           'KQCharMenuItemDataStruct': 'KQ_ERROR_BAD_CHAR_MENU_ITEM_TYPE'}
# The same, for the converters' copies only.
BAD_TAG_ADAPTER = {'KQCOMValueDataStruct': 'KQ_ERROR_BAD_TYPE'}

# Where the converters' copies report running out of memory as 154
# (KQ_ERROR_OUT_OF_MEMORY) instead of 300: a list's array, or a member's text.
ADAPTER_NO_MEMORY_154 = {'KQFieldAssignList', 'KQMacroParmList', 'KQMacroParmStruct.value',
                         'KQActiveLinkMacroStruct.macroText'}

# Types whose copy is written by hand (src/memory/irregular_memory.cpp).
HAND_COPIES = {'KQLocStruct', 'KQStatusStruct'}

# Null handling of the exported copies:
#   'clear'    a null source empties the destination; a null destination: 0
#   'ignore'   either pointer null: 0, nothing changed
#   'require'  either pointer null: 233
_CLEAR_ON_NULL = '''
    PermissionList NameList NameListExact InternalIdListExact EnumItemList SortList IndexList
    EntryListFieldList EntryIdList ContainerOwnerObjList CurrencyDetailList TextStringList
    CurrencyStruct FieldLimitStruct ArchiveInfoStruct CharMenuItemStruct CharMenuStruct
    WorkflowConnectStruct ActiveLinkActionStruct ActiveLinkActionList ReferenceList
    SupportFileInfoStruct SupportFileInfoList FieldValueList EntryListFieldValueList
'''.split()

# The exported copies: KQCopy<name> copies KQ<name> unless COPY_TYPES says.
COPIES = '''
    AssignFilterApiStruct ValueStruct PermissionList NameList TextStringList InternalIdListExact
    NameListExact EnumItemList FieldLimitStruct CompoundSchema SortList IndexList
    ArchiveInfoStruct EntryListFieldList PropStruct PropList DisplayInstanceStruct
    DisplayInstanceList InternalIdList FilterActionNotify FieldValueList ValueList ArithOpStruct
    QueryValueStruct FieldValueOrArithStruct RelOpStruct QualifierStruct AssignFieldStruct
    FieldAssignStruct ArithOpAssignStruct FunctionAssignStruct DDEStruct AssignSQLStruct
    AssignStruct FieldAssignList PushFieldsStruct PushFieldsList SQLStruct FilterActionStruct
    FilterActionList CharMenuItemStruct CharMenuStruct VuiInfoList VuiInfoStruct FieldInfoList
    FieldInfoStruct WorkflowConnectStruct ActiveLinkActionStruct ActiveLinkActionList
    ContainerOwnerObjList ReferenceList SupportFileInfoStruct SupportFileInfoList StatusStruct
    StatusList StructItemList StructItemStruct CurrencyDetailList CurrencyStruct
    FieldValueStruct EntryIdList EntryListFieldValueList
'''.split()
COPY_TYPES = {'InternalIdListExact': 'KQInternalIdList', 'NameListExact': 'KQNameList'}
COPY_EXACT = {'InternalIdListExact', 'NameListExact'}
COPY_NULLS = dict({name: 'clear' for name in _CLEAR_ON_NULL}, InternalIdList='ignore')

# Internal copies with the exported copies' contract (C++, namespace kq).
LIBRARY_COPIES = {
    'CopyFuncCurrencyStruct': ('KQFuncCurrencyStruct', 'clear'),
    'CopyFuncCurrencyList': ('KQFuncCurrencyList', 'clear'),
    'CopyPermissionListList': ('KQPermissionListList', 'clear'),
    'CopyInternalIdListList': ('KQInternalIdListList', 'ignore'),
    'CopyFixedItemList': ('KQMultiSchemaFieldIdList', 'clear'),
}

# The converters' copies (C++, namespace kq): exact capacities, 233 for a
# null pointer, 154 and 310 where the tables above say.
ADAPTER_COPIES = {
    'CopyValueStruct': 'KQValueStruct',
    'CopyFieldValueStruct': 'KQFieldValueStruct',
    'CopyQualifierStruct': 'KQQualifierStruct',
    'CopyRelOpStruct': 'KQRelOpStruct',
    'CopyArithOpStruct': 'KQArithOpStruct',
    'CopyFieldValueOrArithStruct': 'KQFieldValueOrArithStruct',
    'CopyAssignStruct': 'KQAssignStruct',
    'CopyAssignFieldStruct': 'KQAssignFieldStruct',
    'CopyArithOpAssignStruct': 'KQArithOpAssignStruct',
    'CopyFunctionAssignStruct': 'KQFunctionAssignStruct',
    'CopyAssignFilterApiStruct': 'KQAssignFilterApiStruct',
    'CopyAssignSQLStruct': 'KQAssignSQLStruct',
    'CopyDDEStruct': 'KQDDEStruct',
    'CopyPushFieldsStruct': 'KQPushFieldsStruct',
    'CopyActiveLinkMacroStruct': 'KQActiveLinkMacroStruct',
    'CopySetFieldsActionStruct': 'KQSetFieldsActionStruct',
    'CopyPushFieldsActionStruct': 'KQPushFieldsActionStruct',
    'CopyMessageStruct': 'KQMessageStruct',
    'CopyFilterStatusStruct': 'KQFilterStatusStruct',
    'CopyCharMenuFileStruct': 'KQCharMenuFileStruct',
    'CopyFieldCharacteristicsStruct': 'KQFieldCharacteristicsStruct',
    'CopySQLStruct': 'KQSQLStruct',
    'CopyAutomationStruct': 'KQAutomationStruct',
    'CopyCOMMethodStruct': 'KQCOMMethodStruct',
    'CopyCOMMethodParmStruct': 'KQCOMMethodParmStruct',
    'CopyCOMValueStruct': 'KQCOMValueStruct',
    'CopyCOMValueDataStruct': 'KQCOMValueDataStruct',
    'CopyOpenDialogStruct': 'KQOpenDialogStruct',
    'CopyCallGuideStruct': 'KQCallGuideStruct',
    'CopyEnumLimitsStruct': 'KQEnumLimitsStructV8',
    'CopyDecimalLimitsStruct': 'KQDecimalLimitsStruct',
    'CopyCurrencyLimitsStruct': 'KQCurrencyLimitsStruct',
    'CopyValueList': 'KQValueList',
    'CopyFieldValueList': 'KQFieldValueList',
    'CopyQualifierList': 'KQQualifierList',
    'CopyAssignList': 'KQAssignList',
    'CopyFieldAssignList': 'KQFieldAssignList',
    'CopyPushFieldsList': 'KQPushFieldsList',
    'CopyCOMMethodParmList': 'KQCOMMethodParmList',
    'CopyCOMMethodList': 'KQCOMMethodList',
    'CopyMacroParmList': 'KQMacroParmList',
    'CopyNameList': 'KQNameList',
    'CopyAccessNameList': 'KQAccessNameList',
    'CopyEnumItemList': 'KQEnumItemList',
    'CopyCurrencyDetailList': 'KQCurrencyDetailList',
    'CopySortList': 'KQSortList',
}

# Converters between two layouts of one record (C++, namespace kq): the
# members of the same name are copied, the others left empty; 0 at once
# when either pointer is null.
CONVERTERS = [
    ('ConvertFieldInfoToExportFieldInfo', 'KQExportFieldInfoStruct', 'KQFieldInfoStruct'),
    ('ConvertExportFieldInfoToFieldInfo', 'KQFieldInfoStruct', 'KQExportFieldInfoStruct'),
]
LIST_CONVERTERS = [
    ('ConvertFieldInfoListToExportFieldInfoList', 'KQExportFieldInfoList', 'KQFieldInfoList',
     'ConvertFieldInfoToExportFieldInfo'),
    ('ConvertExportFieldInfoListToFieldInfoList', 'KQFieldInfoList', 'KQExportFieldInfoList',
     'ConvertExportFieldInfoToFieldInfo'),
]
