"""Fields: how a field maps onto the member forms of a join or the columns
of a view or vendor table, and the records of the field procedures: get one
field, change one, create one, list the fields of a form, delete one, delete
several (version 7) and get several. Some of these records also serve the
view procedures and the support-file list.

The layouts grew by protocol version: 8 brought 255-character names, the
vendor mapping and the mapping in the change request; 10 the fifth mapping
kind; 11 and 12 new control records, 12 also the bit option and new field
limits; 14 and 15 newer field limits, 15 string names and a second
permission list in the replies; 16 object properties; 17 two more members
of the list request."""
from wire_model import (noted, codes, counted, list_of, ref, string, struct, u32, union, variant,
                        variant_union, with_control)

# Kind 5 is carried as it comes: its role is the server's.
FIELD_MAPPING = codes('KQ_FIELD_MAPPING_', 'Kinds of field mapping '
                      '(KQFieldMappingStruct.fieldType).',
                      NONE=0, REGULAR=1, JOIN=2, VIEW=3, VENDOR=4)
CODES = [FIELD_MAPPING]
# Bits of the get request's wanted-output mask; the name, data type,
# options, create mode and last update time come back always.
_GET_BITS = [('KQ_FIELD_GET_MAPPING', 1), ('KQ_FIELD_GET_DEFAULT', 2),
             ('KQ_FIELD_GET_SECOND_PERMISSIONS', 4), ('KQ_FIELD_GET_LIMITS', 8),
             ('KQ_FIELD_GET_DISPLAY', 16), ('KQ_FIELD_GET_HELP', 32),
             ('KQ_FIELD_GET_DIARY', 64), ('KQ_FIELD_GET_OWNER', 128),
             ('KQ_FIELD_GET_LAST_CHANGER', 256), ('KQ_FIELD_GET_PERMISSIONS', 512),
             ('KQ_FIELD_GET_PROPERTIES', 1024)]
# Bits of the change request's given-parts mask. The two option bits carry
# the two low bits of the exported call's option flags.
_SET_BITS = [('KQ_FIELD_SET_NAME', 1), ('KQ_FIELD_SET_OPTION', 2),
             ('KQ_FIELD_SET_CREATE_MODE', 4), ('KQ_FIELD_SET_DEFAULT', 8),
             ('KQ_FIELD_SET_PERMISSIONS', 16), ('KQ_FIELD_SET_LIMITS', 32),
             ('KQ_FIELD_SET_DISPLAY', 64), ('KQ_FIELD_SET_HELP', 128),
             ('KQ_FIELD_SET_OWNER', 256), ('KQ_FIELD_SET_DIARY', 512),
             ('KQ_FIELD_SET_MAPPING', 1024), ('KQ_FIELD_SET_BIT_OPTION', 2048),
             ('KQ_FIELD_SET_OPTION_FLAG_1', 0x1000), ('KQ_FIELD_SET_OPTION_FLAG_2', 0x2000),
             ('KQ_FIELD_SET_PROPERTIES', 0x4000)]
# Bits of the get-several request's wanted-output mask, one per list; the
# existence flags come back always.
_MULTIPLE_BITS = [('KQ_FIELD_MULTIPLE_IDS', 1), ('KQ_FIELD_MULTIPLE_NAMES', 2),
                  ('KQ_FIELD_MULTIPLE_MAPPINGS', 4), ('KQ_FIELD_MULTIPLE_DATA_TYPES', 8),
                  ('KQ_FIELD_MULTIPLE_OPTIONS', 16), ('KQ_FIELD_MULTIPLE_CREATE_MODES', 32),
                  ('KQ_FIELD_MULTIPLE_DEFAULTS', 64), ('KQ_FIELD_MULTIPLE_PERMISSIONS', 128),
                  ('KQ_FIELD_MULTIPLE_LIMITS', 256), ('KQ_FIELD_MULTIPLE_DISPLAY', 512),
                  ('KQ_FIELD_MULTIPLE_HELP', 1024), ('KQ_FIELD_MULTIPLE_CHANGE_TIMES', 2048),
                  ('KQ_FIELD_MULTIPLE_OWNERS', 4096), ('KQ_FIELD_MULTIPLE_LAST_CHANGERS', 8192),
                  ('KQ_FIELD_MULTIPLE_DIARIES', 0x4000), ('KQ_FIELD_MULTIPLE_BIT_OPTIONS', 0x8000),
                  ('KQ_FIELD_MULTIPLE_SECOND_PERMISSIONS', 0x10000),
                  ('KQ_FIELD_MULTIPLE_PROPERTIES', 0x20000)]

CONSTANTS = _GET_BITS + _SET_BITS + _MULTIPLE_BITS
CONSTANTS_DOC = 'Mask bits of the field calls: wanted outputs and given parts.'


# ------------------------------------------------------------ field mappings
_VIEW_MAPPING = struct('KQViewMappingStruct', [
    noted(ref('fieldName', 'KQNameTypeV8'), '1 to 254 bytes (272 for a view, 8727 for a vendor '
          'form)')],
                       doc='the column of the view or vendor table')

_MAPPING = union('KQFieldMappingStruct', 'fieldType', [
    ((0, 1), None),
    ((2,), ref('u.join', 'KQJoinMappingStruct')),
    ((3, 4), ref('u.view', 'KQViewMappingStruct')),
    ((5,), ref('u.type5', 'KQFieldMappingType5Struct')),
], doc='0 none, 1 regular, 2 join, 3 view, 4 vendor, 5 a kind carried as it comes; a call '
       'refuses 5 and above (273), and none where it needs a mapping (270)',
   codes=FIELD_MAPPING, unnamed=(5,))

MAPPING_TYPES = [
    struct('KQJoinMappingStruct', [noted(u32('schemaIndex'), '0 or 1 (271)'),
                                   ref('fieldId', 'KQInternalId')],
           doc='the member form of the join (by its index) and the field in it'),
    _VIEW_MAPPING,
    variant(_VIEW_MAPPING, 'KQViewMappingStructV7',
            {'fieldName': ref('fieldName', 'KQAccessNameType')}),
    # The library carries these members as they come.
    struct('KQFieldMappingType5Struct', [ref('name', 'KQNameTypeV8'), u32('word2'),
                                         u32('word3')]),
    _MAPPING,
    variant_union(_MAPPING, 'KQFieldMappingStructV8', drop_codes=(5,)),
    variant_union(_MAPPING, 'KQFieldMappingStructV7', {3: ref('u.view', 'KQViewMappingStructV7')},
                  drop_codes=(4, 5)),
    list_of('KQFieldMappingList', 'KQFieldMappingStruct'),
    list_of('KQFieldMappingListV8', 'KQFieldMappingStructV8'),
    list_of('KQFieldMappingListV7', 'KQFieldMappingStructV7'),
]


# ------------------------------------------------------------ get one field, delete one
# The last word is the get call's wanted-output mask, the delete option of
# a delete, or the view call's own mask.
_FIELD_ID = struct('FieldIdArgs', [ref('control', 'RPCControlStruct'),
                                   string('formName', 255),
                                   ref('id', 'KQInternalId'),
                                   u32('number')])
_FIELD_ID_V8 = with_control(_FIELD_ID, 'FieldIdArgsV8', 'RPCControlStructV7')

_GET = struct('GetFieldResult', [
    ref('control', 'RPCControlStruct'),
    ref('fieldName', 'KQNameType'),
    ref('mapping', 'KQFieldMappingStruct'),
    u32('dataType'),
    u32('option'),
    u32('createMode'),
    u32('bitOption'),
    ref('defaultValue', 'KQValueStruct'),
    ref('permissions', 'KQPermissionList'),
    ref('secondPermissions', 'KQPermissionList'),
    ref('limit', 'KQFieldLimitStruct'),
    ref('display', 'KQDisplayInstanceList'),
    counted('helpText', 'helpTextLength'),
    ref('lastUpdate', 'KQTimestamp'),
    ref('owner', 'KQNameType'),
    ref('lastChanger', 'KQNameType'),
    counted('changeDiary', 'changeDiaryLength'),
    ref('properties', 'KQPropList'),
    ref('status', 'KQStatusList')])
_GET_V15 = variant(_GET, 'GetFieldResultV15', drop=('properties',))
_GET_V14 = variant(_GET_V15, 'GetFieldResultV14', {
    'limit': ref('limit', 'KQFieldLimitStructV14'),
    'fieldName': ref('fieldName', 'KQNameTypeV8'),
    'owner': ref('owner', 'KQNameTypeV8'),
    'lastChanger': ref('lastChanger', 'KQNameTypeV8')}, drop=('secondPermissions',))
_GET_V12 = variant(_GET_V14, 'GetFieldResultV12', {'limit': ref('limit', 'KQFieldLimitStructV12')})
_GET_V11 = variant(_GET_V12, 'GetFieldResultV11', {
    'control': ref('control', 'RPCControlStructV11'),
    'limit': ref('limit', 'KQFieldLimitStructV10'),
    'owner': ref('owner', 'KQAccessNameType'),
    'lastChanger': ref('lastChanger', 'KQAccessNameType')}, drop=('bitOption',))
_GET_V10 = with_control(_GET_V11, 'GetFieldResultV10', 'RPCControlStructV7')
_GET_V8 = variant(_GET_V10, 'GetFieldResultV8', {
    'mapping': ref('mapping', 'KQFieldMappingStructV8'),
    'limit': ref('limit', 'KQFieldLimitStructV8')})
_GET_V7 = variant(_GET_V8, 'GetFieldResultV7', {
    'mapping': ref('mapping', 'KQFieldMappingStructV7'),
    'limit': ref('limit', 'KQFieldLimitStructV7'),
    'fieldName': ref('fieldName', 'KQAccessNameType')})

# ------------------------------------------------------------ change and create
# Members whose bit of the given-parts mask is clear travel empty. The
# record has no data type.
_SET = struct('SetFieldArgs', [
    ref('control', 'RPCControlStruct'),
    string('formName', 255),
    ref('id', 'KQInternalId'),
    string('newName', 255),
    u32('givenMask'),
    ref('mapping', 'KQFieldMappingStruct'),
    u32('option'),
    u32('createMode'),
    u32('bitOption'),
    ref('defaultValue', 'KQValueStruct'),
    ref('permissions', 'KQPermissionList'),
    ref('limit', 'KQFieldLimitStructV14'),
    ref('display', 'KQDisplayInstanceList'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQPropList')])

# The id is the caller's (the server answers with the new field's id); the
# flag is the exported call's, sent unchanged.
_CREATE = struct('CreateFieldArgs', [
    ref('control', 'RPCControlStruct'),
    string('formName', 255),
    ref('id', 'KQInternalId'),
    ref('flag', 'KQBoolean'),
    string('fieldName', 255),
    ref('mapping', 'KQFieldMappingStruct'),
    u32('dataType'),
    u32('option'),
    u32('createMode'),
    u32('bitOption'),
    ref('defaultValue', 'KQValueStruct'),
    ref('permissions', 'KQPermissionList'),
    ref('limit', 'KQFieldLimitStructV14'),
    ref('display', 'KQDisplayInstanceList'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQPropList')])


def _older_definition(newest, prefix):
    """The layouts of versions 8 to 15 of the change and create requests,
    which drop and swap the same members version by version."""
    v14 = variant(newest, prefix + 'V14', drop=('properties',))
    v12 = variant(v14, prefix + 'V12', {'limit': ref('limit', 'KQFieldLimitStructV12')})
    v11 = variant(v12, prefix + 'V11', {
        'control': ref('control', 'RPCControlStructV11'),
        'limit': ref('limit', 'KQFieldLimitStructV10'),
        'owner': string('owner', 31)}, drop=('bitOption',))
    v10 = with_control(v11, prefix + 'V10', 'RPCControlStructV7')
    v8 = variant(v10, prefix + 'V8', {
        'mapping': ref('mapping', 'KQFieldMappingStructV8'),
        'limit': ref('limit', 'KQFieldLimitStructV8')})
    return [newest, v14, v12, v11, v10, v8]


_SET_LAYOUTS = _older_definition(_SET, 'SetFieldArgs')
_CREATE_LAYOUTS = _older_definition(_CREATE, 'CreateFieldArgs')
# Version 7 sends no mapping in a change: the option follows the mask.
_SET_V7 = variant(_SET_LAYOUTS[-1], 'SetFieldArgsV7', {
    'limit': ref('limit', 'KQFieldLimitStructV7'),
    'formName': string('formName', 31),
    'newName': string('newName', 31)}, drop=('mapping',))
_CREATE_V7 = variant(_CREATE_LAYOUTS[-1], 'CreateFieldArgsV7', {
    'mapping': ref('mapping', 'KQFieldMappingStructV7'),
    'limit': ref('limit', 'KQFieldLimitStructV7'),
    'formName': string('formName', 31),
    'fieldName': string('fieldName', 31)})

# ------------------------------------------------------------ list fields
# The selector and the time stamp are the caller's, sent unchanged; the
# fifth member is always 0.
_LIST = struct('GetListFieldArgs', [
    ref('control', 'RPCControlStruct'),
    string('formName', 255),
    u32('selector'),
    ref('changedSince', 'KQTimestamp'),
    u32('extra'),
    ref('properties', 'KQPropList')])
_LIST_V12 = variant(_LIST, 'GetListFieldArgsV12', drop=('extra', 'properties'))
_LIST_V8 = with_control(_LIST_V12, 'GetListFieldArgsV8', 'RPCControlStructV7')

# ------------------------------------------------------------ shared by fields and views
_ID_LIST_RESULT_V7 = struct('IdListResultV7', [ref('control', 'RPCControlStructV7'),
                                               ref('ids', 'KQInternalIdList'),
                                               ref('status', 'KQStatusList')])
# The ids wanted (for a version-7 delete: the ids to delete); the word after
# them is the wanted-output mask (for a delete: the delete option).
_ID_LIST_ARGS_V8 = struct('IdListArgsV8', [ref('control', 'RPCControlStructV7'),
                                           string('formName', 255),
                                           ref('ids', 'KQInternalIdList'),
                                           u32('wantedMask'),
                                           ref('changedSince', 'KQTimestamp')])

# ------------------------------------------------------------ get several fields
# Parallel lists, one element per field.
_GET_MULTIPLE = struct('GetMultipleFieldsResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('fieldIds', 'KQInternalIdList'),
    ref('names', 'KQNameList'),
    ref('mappings', 'KQFieldMappingList'),
    ref('dataTypes', 'KQUnsignedIntList'),
    ref('options', 'KQUnsignedIntList'),
    ref('createModes', 'KQUnsignedIntList'),
    ref('bitOptions', 'KQUnsignedIntList'),
    ref('defaultValues', 'KQValueList'),
    ref('secondPermissions', 'KQPermissionListList'),
    ref('permissions', 'KQPermissionListList'),
    ref('limits', 'KQFieldLimitList'),
    ref('displays', 'KQDisplayInstanceListList'),
    ref('helpTexts', 'KQCountedStringList'),
    ref('lastUpdates', 'KQTimestampList'),
    ref('owners', 'KQNameList'),
    ref('lastChangers', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'),
    ref('properties', 'KQFieldValueListList'),
    ref('status', 'KQStatusList')])
_GET_MULTIPLE_V15 = variant(_GET_MULTIPLE, 'GetMultipleFieldsResultV15', drop=('properties',))
_GET_MULTIPLE_V14 = variant(_GET_MULTIPLE_V15, 'GetMultipleFieldsResultV14', {
    'limits': ref('limits', 'KQFieldLimitListV14'),
    **{name: ref(name, 'KQNameListV8') for name in ('names', 'owners', 'lastChangers')}},
    drop=('secondPermissions',))
_GET_MULTIPLE_V12 = variant(_GET_MULTIPLE_V14, 'GetMultipleFieldsResultV12',
                            {'limits': ref('limits', 'KQFieldLimitListV12')})
_GET_MULTIPLE_V11 = variant(_GET_MULTIPLE_V12, 'GetMultipleFieldsResultV11', {
    'control': ref('control', 'RPCControlStructV11'),
    'limits': ref('limits', 'KQFieldLimitListV10'),
    'owners': ref('owners', 'KQAccessNameList'),
    'lastChangers': ref('lastChangers', 'KQAccessNameList')}, drop=('bitOptions',))
_GET_MULTIPLE_V10 = with_control(_GET_MULTIPLE_V11, 'GetMultipleFieldsResultV10',
                                 'RPCControlStructV7')
_GET_MULTIPLE_V8 = variant(_GET_MULTIPLE_V10, 'GetMultipleFieldsResultV8', {
    'mappings': ref('mappings', 'KQFieldMappingListV8'),
    'limits': ref('limits', 'KQFieldLimitListV8')})
_GET_MULTIPLE_V7 = variant(_GET_MULTIPLE_V8, 'GetMultipleFieldsResultV7', {
    'names': ref('names', 'KQAccessNameList'),
    'mappings': ref('mappings', 'KQFieldMappingListV7'),
    'limits': ref('limits', 'KQFieldLimitListV7')})

RECORD_TYPES = [
    _FIELD_ID, _FIELD_ID_V8,
    variant(_FIELD_ID_V8, 'FieldIdArgsV7', {'formName': string('formName', 31)}),
    _GET, _GET_V15, _GET_V14, _GET_V12, _GET_V11, _GET_V10, _GET_V8, _GET_V7,

    *_SET_LAYOUTS, _SET_V7,
    *_CREATE_LAYOUTS, _CREATE_V7,
    struct('IdResultV7', [ref('control', 'RPCControlStructV7'), ref('id', 'KQInternalId'),
                          ref('status', 'KQStatusList')]),

    _LIST, _LIST_V12,
    with_control(_LIST_V12, 'GetListFieldArgsV11', 'RPCControlStructV11'),
    _LIST_V8,
    variant(_LIST_V8, 'GetListFieldArgsV7', {'formName': string('formName', 31)}),
    _ID_LIST_RESULT_V7,
    with_control(_ID_LIST_RESULT_V7, 'IdListResultV11', 'RPCControlStructV11'),
    _ID_LIST_ARGS_V8,
    variant(_ID_LIST_ARGS_V8, 'IdListArgsV7', {'formName': string('formName', 31)},
            drop=('changedSince',)),

    _GET_MULTIPLE, _GET_MULTIPLE_V15, _GET_MULTIPLE_V14, _GET_MULTIPLE_V12, _GET_MULTIPLE_V11,
    _GET_MULTIPLE_V10, _GET_MULTIPLE_V8, _GET_MULTIPLE_V7,
]

TYPES = MAPPING_TYPES + RECORD_TYPES
