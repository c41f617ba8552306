"""Public types that calls assemble from several replies, or that callers
hand in, rather than records of one procedure: field and view definitions,
support files, images, entry blocks, diaries and status histories, lists of
lists, and the pointer lists whose elements are allocated one by one. They
are coded here too, so that every public type has a layout, a sample and a
filter (the filter also frees what a decoder would allocate)."""
from wire_model import (bytes_, fixed, list_of, ptr_list_of, raw_counted, ref, string, struct,
                        typedef, u32)

_FIELD_INFO_HEAD = [
    ref('fieldId', 'KQInternalId'), ref('fieldName', 'KQNameType'),
    ref('timestamp', 'KQTimestamp'), ref('fieldMap', 'KQFieldMappingStruct'),
    u32('dataType'), u32('option'), u32('createMode'), u32('fieldOption'),
    ref('defaultVal', 'KQValueStruct'), ref('permList', 'KQPermissionList')]
_FIELD_INFO_TAIL = [
    ref('limit', 'KQFieldLimitStruct'), ref('dInstanceList', 'KQDisplayInstanceList'),
    ref('owner', 'KQNameType'), ref('lastChanged', 'KQNameType'), string('helpText'),
    string('changeDiary'), ref('objPropList', 'KQPropList')]

TYPES = [
    # Pointer lists: element i belongs to object i of a parallel list; a
    # null element is a part not given for that object.
    ptr_list_of('KQTextStringList', 'string'),
    ptr_list_of('KQNamePtrList', 'KQNameType'),
    ptr_list_of('KQAccessNamePtrList', 'KQAccessNameType'),
    ptr_list_of('KQUnsignedIntPtrList', 'uint32'),
    ptr_list_of('KQFieldMappingPtrList', 'KQFieldMappingStruct'),
    ptr_list_of('KQValuePtrList', 'KQValueStruct'),
    ptr_list_of('KQPermissionListPtrList', 'KQPermissionList'),
    ptr_list_of('KQFieldLimitPtrList', 'KQFieldLimitStruct'),
    ptr_list_of('KQDisplayInstanceListPtrList', 'KQDisplayInstanceList'),

    list_of('KQBooleanListList', 'KQBooleanList'),
    list_of('KQPropListList', 'KQPropList'),
    fixed('KQLocaleType', 65, doc='a locale name: at most 64 characters and NUL'),
    list_of('KQLocaleList', 'KQLocaleType'),
    typedef('KQFullTextInfoRequestList', 'KQUnsignedIntList'),

    struct('KQStatusHistoryStruct', [ref('user', 'KQNameType'), u32('timeVal')],
           doc='who set the status field to one state, and when (empty: never)'),
    list_of('KQStatusHistoryList', 'KQStatusHistoryStruct', doc='one item per state, in order'),
    struct('KQDiaryStruct', [ref('user', 'KQNameType'), u32('timeVal'), string('value')],
           doc='one entry of a diary field'),
    list_of('KQDiaryList', 'KQDiaryStruct'),

    struct('KQImageDataStruct', raw_counted('bytes', 'numItems'), doc='the bytes of an image'),
    list_of('KQImageDataList', 'KQImageDataStruct'),
    struct('KQEntryBlockStruct', [bytes_('blockPtr', 'blockSize')],
           doc='one compressed block of entries'),
    list_of('KQEntryBlockList', 'KQEntryBlockStruct'),
    struct('KQSupportFileInfoStruct', [bytes_('buffer', 'bufferSize')],
           doc='the contents of one support file'),
    list_of('KQSupportFileInfoList', 'KQSupportFileInfoStruct'),

    struct('KQFieldInfoStruct', _FIELD_INFO_HEAD + _FIELD_INFO_TAIL, doc='a field definition'),
    list_of('KQFieldInfoList', 'KQFieldInfoStruct'),
    # The XML companion's layout: one more list after the permission list.
    struct('KQExportFieldInfoStruct',
           _FIELD_INFO_HEAD + [ref('extraPermList', 'KQPermissionList')] + _FIELD_INFO_TAIL,
           doc='a field definition in the layout of the XML companion library'),
    list_of('KQExportFieldInfoList', 'KQExportFieldInfoStruct'),
    struct('KQVuiInfoStruct', [
        ref('vuiId', 'KQInternalId'), ref('vuiName', 'KQNameType'), ref('props', 'KQPropList'),
        string('helpText'), string('changeDiary'), ref('objPropList', 'KQPropList')],
        doc='a view definition'),
    list_of('KQVuiInfoList', 'KQVuiInfoStruct'),

    # A field of one source of a multi-form query, with its value.
    struct('KQMultiSchemaFieldValueStruct', [ref('fieldId', 'KQMultiSchemaFieldIdStruct'),
                                             ref('value', 'KQValueStruct')]),
    list_of('KQMultiSchemaFieldValueList', 'KQMultiSchemaFieldValueStruct'),
    list_of('KQMultiSchemaFieldValueListList', 'KQMultiSchemaFieldValueList'),
]
