"""Forms: what kind of form a definition is (regular, join, view, dialog or
vendor, with the data the kind needs), its inheritance entries, and the
records of the form procedures: get one form, change one, create one, list
forms and get several.

The layouts grew by protocol version: 8 brought 255-character names, the
default view name and the get-several procedure; 10 inheritance lists,
archive settings and the current index layout (the change request also
gained its trailing number); 11 and 12 new control records, 12 also
2048-character table names, audit settings and 255-character owners; 14 the
current audit layout; 15 a second permission list in the replies, string
names and the two trailing texts of the change and create requests; 17 the
trailing number of the list request."""
from wire_model import (noted, codes, counted, list_of, ptr, rawcvec, ref, string, struct, u32, union,
                        variant, variant_union, with_control)

SCHEMA = codes('KQ_SCHEMA_', 'Kinds of form (KQCompoundSchema.schemaType).',
               NONE=0, REGULAR=1, JOIN=2, VIEW=3, DIALOG=4, VENDOR=5)
CODES = [SCHEMA]
# Bits of the get request's wanted-output mask; the inheritance list, the
# default view name and the last update time come back always.
_GET_BITS = [('KQ_SCHEMA_GET_COMPOUND', 1), ('KQ_SCHEMA_GET_PERMISSIONS', 2),
             ('KQ_SCHEMA_GET_SUB_ADMIN_GROUPS', 4), ('KQ_SCHEMA_GET_ENTRY_LIST_FIELDS', 8),
             ('KQ_SCHEMA_GET_SORT', 16), ('KQ_SCHEMA_GET_INDEXES', 32),
             ('KQ_SCHEMA_GET_HELP', 64), ('KQ_SCHEMA_GET_DIARY', 128),
             ('KQ_SCHEMA_GET_PROPERTIES', 256), ('KQ_SCHEMA_GET_ARCHIVE', 512),
             ('KQ_SCHEMA_GET_AUDIT', 1024), ('KQ_SCHEMA_GET_OWNER', 2048),
             ('KQ_SCHEMA_GET_LAST_CHANGER', 4096), ('KQ_SCHEMA_GET_SECOND_PERMISSIONS', 8192)]
# Bits of the change request's given-parts mask.
_SET_BITS = [('KQ_SCHEMA_SET_NAME', 1), ('KQ_SCHEMA_SET_COMPOUND', 2),
             ('KQ_SCHEMA_SET_PERMISSIONS', 4), ('KQ_SCHEMA_SET_SUB_ADMIN_GROUPS', 8),
             ('KQ_SCHEMA_SET_ENTRY_LIST_FIELDS', 16), ('KQ_SCHEMA_SET_SORT', 32),
             ('KQ_SCHEMA_SET_INDEXES', 64), ('KQ_SCHEMA_SET_HELP', 128),
             ('KQ_SCHEMA_SET_OWNER', 256), ('KQ_SCHEMA_SET_DIARY', 512),
             ('KQ_SCHEMA_SET_PROPERTIES', 1024), ('KQ_SCHEMA_SET_DEFAULT_VIEW', 2048),
             ('KQ_SCHEMA_SET_ARCHIVE', 4096), ('KQ_SCHEMA_SET_AUDIT', 8192)]
# Bits of the get-several request's wanted-output mask, one per list; the
# inheritance lists come back always.
_MULTIPLE_BITS = [('KQ_SCHEMA_MULTIPLE_EXISTS', 1), ('KQ_SCHEMA_MULTIPLE_NAMES', 2),
                  ('KQ_SCHEMA_MULTIPLE_COMPOUND', 4), ('KQ_SCHEMA_MULTIPLE_PERMISSIONS', 8),
                  ('KQ_SCHEMA_MULTIPLE_SUB_ADMIN_GROUPS', 16),
                  ('KQ_SCHEMA_MULTIPLE_ENTRY_LIST_FIELDS', 32), ('KQ_SCHEMA_MULTIPLE_SORT', 64),
                  ('KQ_SCHEMA_MULTIPLE_INDEXES', 128), ('KQ_SCHEMA_MULTIPLE_DEFAULT_VIEWS', 256),
                  ('KQ_SCHEMA_MULTIPLE_HELP', 512), ('KQ_SCHEMA_MULTIPLE_CHANGE_TIMES', 1024),
                  ('KQ_SCHEMA_MULTIPLE_OWNERS', 2048), ('KQ_SCHEMA_MULTIPLE_LAST_CHANGERS', 4096),
                  ('KQ_SCHEMA_MULTIPLE_DIARIES', 8192), ('KQ_SCHEMA_MULTIPLE_PROPERTIES', 0x4000),
                  ('KQ_SCHEMA_MULTIPLE_ARCHIVE', 0x8000), ('KQ_SCHEMA_MULTIPLE_AUDIT', 0x10000),
                  ('KQ_SCHEMA_MULTIPLE_SECOND_PERMISSIONS', 0x20000)]

# Added to the form type of a form list: hidden forms are listed too.
_LIST_BITS = [('KQ_SCHEMA_LIST_HIDDEN', 1024)]

CONSTANTS = _GET_BITS + _SET_BITS + _MULTIPLE_BITS + _LIST_BITS
CONSTANTS_DOC = ('Mask bits of the form calls: wanted outputs and given parts; and the bit '
                 'added to the form type of KQGetListSchema, KQGetListSchemaWithAlias and '
                 'KQGetMultipleSchemas for hidden forms too.')


# ------------------------------------------------------------ kinds of form
_JOIN = struct('KQJoinSchema', [
    noted(ref('memberA', 'KQNameTypeV8'), 'at most 254 bytes, as memberB (266)'),
    ref('memberB', 'KQNameTypeV8'),
    noted(ref('joinQual', 'KQQualifierStruct'), 'a valid condition, or none (267)'), u32('option')],
    doc='a join of two member forms under a condition')

# The table names of the view and vendor kinds before version 12: 256
# characters sent one by one and never converted.
_VIEW_V8 = struct('KQViewSchemaV8', [rawcvec('viewTableName', 256), ref('name', 'KQNameTypeV8')])
_VENDOR_V8 = struct('KQVendorSchemaV8', [ref('vendorName', 'KQNameTypeV8'),
                                         rawcvec('vendorTableName', 256)])

_COMPOUND = union('KQCompoundSchema', 'schemaType', [
    ((0, 1, 4), None),
    ((2,), ref('u.join', 'KQJoinSchema')),
    ((3,), ref('u.view', 'KQViewSchema')),
    ((5,), ref('u.vendor', 'KQVendorSchema')),
], doc='the kind of form: 0 none, 1 regular, 2 join, 3 view, 4 dialog, 5 vendor; '
       'a call refuses none where it needs a kind (265), and 7 and above (269)',
   codes=SCHEMA)

# An inheritance entry and its data mappings: the library carries their
# members as they come.
_DATA_MAPPING = struct('KQDataMappingInfoStruct', [
    u32('word1'), ref('name1', 'KQNameTypeV8'), ref('name2', 'KQNameTypeV8'),
    ref('ids', 'KQInternalIdList'), u32('word5'), u32('word6'), u32('word7')])
_INHERITANCE = struct('KQSchemaInheritanceStruct', [
    ref('name', 'KQNameTypeV8'), ref('flag', 'KQBoolean'), u32('number'),
    ref('dataMappings', 'KQDataMappingInfoList')])

KIND_TYPES = [
    _JOIN,
    variant(_JOIN, 'KQJoinSchemaV7', {
        'memberA': ref('memberA', 'KQAccessNameType'),
        'memberB': ref('memberB', 'KQAccessNameType'),
        'joinQual': ref('joinQual', 'KQQualifierStructV7')}),
    _VIEW_V8,
    # The second name and the text of the oldest view kind are carried as
    # they come.
    struct('KQViewSchemaV7', [rawcvec('viewTableName', 256), ref('name', 'KQAccessNameType'),
                              string('text')]),
    _VENDOR_V8,
    variant(_VENDOR_V8, 'KQVendorSchemaV7', {'vendorName': ref('vendorName', 'KQAccessNameType')}),
    _COMPOUND,
    variant_union(_COMPOUND, 'KQCompoundSchemaV8', {
        3: ref('u.view', 'KQViewSchemaV8'),
        5: ref('u.vendor', 'KQVendorSchemaV8')}),
    variant_union(_COMPOUND, 'KQCompoundSchemaV7', {
        2: ref('u.join', 'KQJoinSchemaV7'),
        3: ref('u.view', 'KQViewSchemaV7'),
        5: ref('u.vendor', 'KQVendorSchemaV7')}),
    list_of('KQCompoundSchemaList', 'KQCompoundSchema'),
    list_of('KQCompoundSchemaListV8', 'KQCompoundSchemaV8'),

    _DATA_MAPPING,
    list_of('KQDataMappingInfoList', 'KQDataMappingInfoStruct'),
    _INHERITANCE,
    list_of('KQSchemaInheritanceList', 'KQSchemaInheritanceStruct'),
    list_of('KQSchemaInheritanceListList', 'KQSchemaInheritanceList',
            doc='one inheritance list per form'),
]


# ------------------------------------------------------------ get one form
_GET = struct('GetSchemaResult', [
    ref('control', 'RPCControlStruct'),
    ref('schema', 'KQCompoundSchema'),
    ref('inheritance', 'KQSchemaInheritanceList'),
    ref('secondPermissions', 'KQPermissionList'),
    ref('permissions', 'KQPermissionList'),
    ref('subAdminGroups', 'KQInternalIdList'),
    ref('entryListFields', 'KQEntryListFieldList'),
    ref('sortList', 'KQSortList'),
    ref('indexes', 'KQIndexList'),
    ref('archive', 'KQArchiveInfoStruct'),
    ref('audit', 'KQAuditInfoStruct'),
    ref('defaultView', 'KQNameType'),
    counted('helpText', 'helpTextLength'),
    ref('lastUpdate', 'KQTimestamp'),
    ref('owner', 'KQNameType'),
    ref('lastChanger', 'KQNameType'),
    counted('changeDiary', 'changeDiaryLength'),
    ref('properties', 'KQPropList'),
    ref('status', 'KQStatusList')])
_GET_V14 = variant(_GET, 'GetSchemaResultV14', {
    'defaultView': ref('defaultView', 'KQNameTypeV8'),
    'owner': ref('owner', 'KQNameTypeV8'),
    'lastChanger': ref('lastChanger', 'KQNameTypeV8')}, drop=('secondPermissions',))
_GET_V12 = variant(_GET_V14, 'GetSchemaResultV12', {'audit': ref('audit', 'KQAuditInfoStructV12')})
_GET_V11 = variant(_GET_V12, 'GetSchemaResultV11', {
    'control': ref('control', 'RPCControlStructV11'),
    'schema': ref('schema', 'KQCompoundSchemaV8'),
    'owner': ref('owner', 'KQAccessNameType'),
    'lastChanger': ref('lastChanger', 'KQAccessNameType')}, drop=('audit',))
_GET_V10 = with_control(_GET_V11, 'GetSchemaResultV10', 'RPCControlStructV7')
_GET_V8 = variant(_GET_V10, 'GetSchemaResultV8', {'indexes': ref('indexes', 'KQIndexListV7')},
                  drop=('inheritance', 'archive'))
_GET_V7 = variant(_GET_V8, 'GetSchemaResultV7', {'schema': ref('schema', 'KQCompoundSchemaV7')},
                  drop=('defaultView',))

# ------------------------------------------------------------ get several forms
# The time stamp, the list of codes and the optional id list are the
# caller's, sent unchanged.
_GET_MULTIPLE_ARGS = struct('GetMultipleSchemasArgs', [
    ref('control', 'RPCControlStruct'),
    ref('names', 'KQNameList'),
    u32('wantedMask'),
    ref('changedSince', 'KQTimestamp'),
    ref('codes', 'KQUnsignedIntList'),
    ptr('ids', 'KQInternalIdList')])
_GET_MULTIPLE_ARGS_V12 = variant(_GET_MULTIPLE_ARGS, 'GetMultipleSchemasArgsV12',
                                 {'names': ref('names', 'KQNameListV8')})

# Parallel lists, one element per form.
_GET_MULTIPLE = struct('GetMultipleSchemasResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('names', 'KQNameList'),
    ref('schemas', 'KQCompoundSchemaList'),
    ref('inheritances', 'KQSchemaInheritanceListList'),
    ref('secondPermissions', 'KQPermissionListList'),
    ref('permissions', 'KQPermissionListList'),
    ref('subAdminGroups', 'KQInternalIdListList'),
    ref('entryListFields', 'KQEntryListFieldListList'),
    ref('sortLists', 'KQSortListList'),
    ref('indexes', 'KQIndexListList'),
    ref('archives', 'KQArchiveInfoList'),
    ref('audits', 'KQAuditInfoList'),
    ref('defaultViews', 'KQNameList'),
    ref('helpTexts', 'KQCountedStringList'),
    ref('lastUpdates', 'KQTimestampList'),
    ref('owners', 'KQNameList'),
    ref('lastChangers', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'),
    ref('properties', 'KQFieldValueListList'),
    ref('status', 'KQStatusList')])
_GET_MULTIPLE_V14 = variant(_GET_MULTIPLE, 'GetMultipleSchemasResultV14', {
    name: ref(name, 'KQNameListV8') for name in ('names', 'defaultViews', 'owners', 'lastChangers')},
    drop=('secondPermissions',))
_GET_MULTIPLE_V12 = variant(_GET_MULTIPLE_V14, 'GetMultipleSchemasResultV12',
                            {'audits': ref('audits', 'KQAuditInfoListV12')})
_GET_MULTIPLE_V11 = variant(_GET_MULTIPLE_V12, 'GetMultipleSchemasResultV11', {
    'control': ref('control', 'RPCControlStructV11'),
    'schemas': ref('schemas', 'KQCompoundSchemaListV8'),
    'owners': ref('owners', 'KQAccessNameList'),
    'lastChangers': ref('lastChangers', 'KQAccessNameList')}, drop=('audits',))
_GET_MULTIPLE_V10 = with_control(_GET_MULTIPLE_V11, 'GetMultipleSchemasResultV10',
                                 'RPCControlStructV7')
_GET_MULTIPLE_V8 = variant(_GET_MULTIPLE_V10, 'GetMultipleSchemasResultV8',
                           {'indexes': ref('indexes', 'KQIndexListListV8')},
                           drop=('inheritances', 'archives'))

# ------------------------------------------------------------ change and create
# Members whose bit of the given-parts mask is clear travel empty. The
# inheritance list is always sent empty; the number and the two texts at the
# end are the exported call's, sent unchanged.
_SET = struct('SetSchemaArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('givenMask'),
    string('newName', 255),
    ref('schema', 'KQCompoundSchema'),
    ref('inheritance', 'KQSchemaInheritanceList'),
    ref('permissions', 'KQPermissionList'),
    ref('subAdminGroups', 'KQInternalIdList'),
    ref('entryListFields', 'KQEntryListFieldList'),
    ref('sortList', 'KQSortList'),
    ref('indexes', 'KQIndexList'),
    ref('archive', 'KQArchiveInfoStruct'),
    ref('audit', 'KQAuditInfoStruct'),
    string('defaultView', 255),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQPropList'),
    u32('number'),
    string('objectText'),
    string('spareText')])


def _older_definition(newest, prefix):
    """The older layouts of the change and create requests: they drop and
    swap the same members version by version."""
    v14 = variant(newest, prefix + 'V14', drop=('objectText', 'spareText'))
    v12 = variant(v14, prefix + 'V12', {'audit': ref('audit', 'KQAuditInfoStructV12')})
    v11 = variant(v12, prefix + 'V11', {
        'control': ref('control', 'RPCControlStructV11'),
        'schema': ref('schema', 'KQCompoundSchemaV8'),
        'owner': string('owner', 31)}, drop=('audit',))
    v10 = with_control(v11, prefix + 'V10', 'RPCControlStructV7')
    v8 = variant(v10, prefix + 'V8', {'indexes': ref('indexes', 'KQIndexListV7')},
                 drop=('inheritance', 'archive', 'number'))
    v7 = variant(v8, prefix + 'V7', {
        'schema': ref('schema', 'KQCompoundSchemaV7'),
        'name': string('name', 31),
        'newName': string('newName', 31)}, drop=('defaultView',))
    return [newest, v14, v12, v11, v10, v8, v7]


# Texts the caller leaves out are sent empty.
_CREATE = variant(_SET, 'CreateSchemaArgs', drop=('givenMask', 'newName', 'number'))

# ------------------------------------------------------------ list forms
# Every member after the control record is the caller's, sent unchanged; the
# last word is always 0.
_LIST = struct('GetListSchemaArgs', [
    ref('control', 'RPCControlStruct'),
    ref('changedSince', 'KQTimestamp'),
    string('name', 255),
    u32('number'),
    ref('ids', 'KQInternalIdList'),
    ref('properties', 'KQPropList'),
    u32('extra')])
_LIST_V12 = variant(_LIST, 'GetListSchemaArgsV12', drop=('extra',))
_LIST_V10 = with_control(_LIST_V12, 'GetListSchemaArgsV10', 'RPCControlStructV7')
_LIST_V8 = variant(_LIST_V10, 'GetListSchemaArgsV8', drop=('properties',))

RECORD_TYPES = [
    _GET, _GET_V14, _GET_V12, _GET_V11, _GET_V10, _GET_V8, _GET_V7,

    _GET_MULTIPLE_ARGS, _GET_MULTIPLE_ARGS_V12,
    with_control(_GET_MULTIPLE_ARGS_V12, 'GetMultipleSchemasArgsV11', 'RPCControlStructV11'),
    with_control(_GET_MULTIPLE_ARGS_V12, 'GetMultipleSchemasArgsV8', 'RPCControlStructV7'),
    _GET_MULTIPLE, _GET_MULTIPLE_V14, _GET_MULTIPLE_V12, _GET_MULTIPLE_V11, _GET_MULTIPLE_V10,
    _GET_MULTIPLE_V8,

    *_older_definition(_SET, 'SetSchemaArgs'),
    *_older_definition(_CREATE, 'CreateSchemaArgs'),

    _LIST, _LIST_V12,
    with_control(_LIST_V12, 'GetListSchemaArgsV11', 'RPCControlStructV11'),
    _LIST_V10, _LIST_V8,
    variant(_LIST_V8, 'GetListSchemaArgsV7', {'name': string('name', 31)}, drop=('ids',)),
]

TYPES = KIND_TYPES + RECORD_TYPES
