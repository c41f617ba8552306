"""Containers and references: their types, and the records of the container
procedures: get one container, change one, create one, list them and get
several.

The layouts grew by protocol version: 8 turned the single owner into a list
of owner objects, grew owner, reference and container names from 31 to 255
characters and brought the get-several procedure; 10 a property list in the
list request; 11 and 12 new control records (12 also owner and last-changer
names of 255); 15 a second permission list leading both get replies, string
names in them and two trailing texts in the change and create requests; 17
a trailing word in the list request."""
from wire_model import (codes, counted, i32, list_of, ref, string, struct, typedef, u32, union,
                        variant, variant_union, with_control)

# Bits of the get request's wanted-output mask; the change time always
# comes back.
_GET_PARTS = ('PERMISSIONS', 'SUBADMINS', 'OWNER_OBJECTS', 'LABEL', 'DESCRIPTION', 'TYPE',
              'REFERENCES', 'HELP', 'DIARY', 'PROPERTIES', 'OWNER', 'LAST_CHANGER',
              'SECOND_PERMISSIONS')
# Bits of the get-several request's wanted-output mask, one per list.
_MULTIPLE_PARTS = ('EXISTS', 'NAMES', 'PERMISSIONS', 'SUBADMINS', 'OWNER_OBJECTS', 'LABELS',
                   'DESCRIPTIONS', 'TYPES', 'REFERENCES', 'HELP', 'CHANGE_TIMES', 'OWNERS',
                   'LAST_CHANGERS', 'DIARIES', 'PROPERTIES', 'SECOND_PERMISSIONS')
# Bits of the change request's given-parts mask.
_SET_PARTS = ('NAME', 'PERMISSIONS', 'SUBADMINS', 'OWNER_OBJECTS', 'TYPE', 'REFERENCES', 'LABEL',
              'DESCRIPTION', 'HELP', 'OWNER', 'DIARY', 'PROPERTIES')

CONSTANTS = ([('KQ_CONTAINER_GET_' + part, 1 << bit) for bit, part in enumerate(_GET_PARTS)] +
             [('KQ_CONTAINER_MULTIPLE_' + part, 1 << bit)
              for bit, part in enumerate(_MULTIPLE_PARTS)] +
             [('KQ_CONTAINER_SET_' + part, 1 << bit) for bit, part in enumerate(_SET_PARTS)])
CONSTANTS_DOC = 'Mask bits of the container calls: wanted outputs and given parts.'
REFERENCE_DATA = codes('KQ_REFERENCE_DATA_', 'What a container reference names '
                       '(KQReferenceDataStruct.dataType): an object of the server, or '
                       'something outside it.', NAME=0, EXTERNAL=1)
CODES = [REFERENCE_DATA]

# ------------------------------------------------------------ types
_REFERENCE_DATA = union('KQReferenceDataStruct', 'dataType', [
    ((0,), ref('u.name', 'KQNameTypeV8')),
    ((1,), ref('u.external', 'KQExtReferenceStruct')),
], doc='0: the name of an object of the server; 1: an external reference',
   codes=REFERENCE_DATA)
_REFERENCE = struct('KQReferenceStruct', [
    string('label'), string('description'), u32('type'),
    ref('reference', 'KQReferenceDataStruct')])

TYPES = [
    struct('KQExtReferenceStruct', [ref('groups', 'KQInternalIdList'),
                                    ref('value', 'KQValueStruct')]),
    _REFERENCE_DATA,
    variant_union(_REFERENCE_DATA, 'KQReferenceDataStructV7', {
        0: ref('u.name', 'KQAccessNameType')}),
    _REFERENCE,
    variant(_REFERENCE, 'KQReferenceStructV7', {
        'reference': ref('reference', 'KQReferenceDataStructV7')}),
    list_of('KQReferenceList', 'KQReferenceStruct'),
    list_of('KQReferenceListV7', 'KQReferenceStructV7'),
    list_of('KQReferenceListList', 'KQReferenceList', doc='one reference list per container'),
    # Coded as ints on the wire; the same four bytes as unsigned words.
    list_of('KQContainerTypeList', 'int32'),
    typedef('KQReferenceTypeList', 'KQContainerTypeList'),
    # A type and a 31-byte name: the export item's older layout codes it.
    typedef('KQContainerOwnerObjV7', 'KQStructItemStructV7'),
    list_of('KQContainerOwnerObjList', 'KQContainerOwnerObj'),
    list_of('KQContainerOwnerObjListList', 'KQContainerOwnerObjList'),
    struct('KQContainerInfo', [ref('name', 'KQNameTypeV8'), u32('type'),
                               ref('owners', 'KQContainerOwnerObjList')]),
    list_of('KQContainerInfoList', 'KQContainerInfo'),
    # Where the owners stand later, two members whose roles are the server's.
    struct('KQContainerInfoV7', [ref('name', 'KQAccessNameType'), u32('type'),
                                 ref('extraName', 'KQAccessNameType'), i32('extraWord')]),
    list_of('KQContainerInfoListV7', 'KQContainerInfoV7'),
]

_TRAILING_TEXTS = ('objectText', 'spareText')


def _names(layout, names):
    return {name: ref(name, layout) for name in names}


def _v7_containers(base, name, extra=None):
    """A version 7 layout: one owner object and 31-byte reference names."""
    return variant(base, name, {
        'ownerObjects': ref('ownerObjects', 'KQContainerOwnerObjV7'),
        'references': ref('references', 'KQReferenceListV7'),
        **(extra or {})})


# ------------------------------------------------------- get one container
_GET_ARGS = struct('GetContainerArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('wantedParts'),
    ref('referenceTypes', 'KQReferenceTypeList'),
])
_GET_ARGS_V8 = with_control(_GET_ARGS, 'GetContainerArgsV8', 'RPCControlStructV7')

_GET = struct('GetContainerResult', [
    ref('control', 'RPCControlStruct'),
    ref('secondPermissions', 'KQPermissionList'),
    ref('permissions', 'KQPermissionList'),
    ref('subadmins', 'KQInternalIdList'),
    ref('ownerObjects', 'KQContainerOwnerObjList'),
    counted('label', 'labelLength'),
    counted('description', 'descriptionLength'),
    u32('type'),
    ref('references', 'KQReferenceList'),
    counted('helpText', 'helpTextLength'),
    ref('changed', 'KQTimestamp'),
    ref('owner', 'KQNameType'),
    ref('lastChanger', 'KQNameType'),
    counted('changeDiary', 'changeDiaryLength'),
    ref('properties', 'KQFieldValueList'),
    ref('status', 'KQStatusList'),
])
_GET_V12 = variant(_GET, 'GetContainerResultV12', _names('KQNameTypeV8', ('owner', 'lastChanger')),
                   drop=('secondPermissions',))
_GET_V11 = variant(_GET_V12, 'GetContainerResultV11', {
    'control': ref('control', 'RPCControlStructV11'),
    **_names('KQAccessNameType', ('owner', 'lastChanger'))})
_GET_V8 = with_control(_GET_V11, 'GetContainerResultV8', 'RPCControlStructV7')

# ----------------------------------------------------- get several containers
# Lists the caller does not give travel with count 0.
_MULTIPLE_ARGS = struct('GetMultipleContainersArgs', [
    ref('control', 'RPCControlStruct'),
    ref('names', 'KQNameList'),
    u32('wantedParts'),
    ref('time', 'KQTimestamp'),
    ref('containerTypes', 'KQContainerTypeList'),
    u32('typeWord'),
    ref('ownerObjects', 'KQContainerOwnerObjList'),
    ref('referenceTypes', 'KQReferenceTypeList'),
])
_MULTIPLE_ARGS_V12 = variant(_MULTIPLE_ARGS, 'GetMultipleContainersArgsV12',
                             {'names': ref('names', 'KQNameListV8')})

# Parallel lists: element i of each belongs to the i-th container.
_MULTIPLE = struct('GetMultipleContainersResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('names', 'KQNameList'),
    ref('secondPermissions', 'KQPermissionListList'),
    ref('permissions', 'KQPermissionListList'),
    ref('subadmins', 'KQInternalIdListList'),
    ref('ownerObjects', 'KQContainerOwnerObjListList'),
    ref('labels', 'KQCountedStringList'),
    ref('descriptions', 'KQCountedStringList'),
    ref('types', 'KQUnsignedIntList'),
    ref('references', 'KQReferenceListList'),
    ref('helpTexts', 'KQCountedStringList'),
    ref('changed', 'KQTimestampList'),
    ref('owners', 'KQNameList'),
    ref('lastChangers', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'),
    ref('properties', 'KQFieldValueListList'),
    ref('status', 'KQStatusList'),
])
_MULTIPLE_V12 = variant(_MULTIPLE, 'GetMultipleContainersResultV12',
                        _names('KQNameListV8', ('names', 'owners', 'lastChangers')),
                        drop=('secondPermissions',))
_MULTIPLE_V11 = variant(_MULTIPLE_V12, 'GetMultipleContainersResultV11', {
    'control': ref('control', 'RPCControlStructV11'),
    **_names('KQAccessNameList', ('owners', 'lastChangers'))})

# ------------------------------------------------------- change a container
# A member whose bit of the given-parts mask is clear travels empty: strings
# empty, lists with count 0, the type 0. The flag travels whatever the mask.
_SET = struct('SetContainerArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('givenParts'),
    string('newName', 255),
    ref('permissions', 'KQPermissionList'),
    ref('subadmins', 'KQInternalIdList'),
    ref('ownerObjects', 'KQContainerOwnerObjList'),
    string('label'),
    string('description'),
    u32('type'),
    ref('references', 'KQReferenceList'),
    ref('flag', 'KQBoolean'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQFieldValueList'),
    string('objectText'),
    string('spareText'),
])


def _change_layouts(newest, record):
    """The older layouts of a change or create request, newest first."""
    v12 = variant(newest, record + 'V12', drop=_TRAILING_TEXTS)
    v11 = variant(v12, record + 'V11', {
        'control': ref('control', 'RPCControlStructV11'),
        'owner': string('owner', 31)})
    v8 = with_control(v11, record + 'V8', 'RPCControlStructV7')
    v7 = _v7_containers(v8, record + 'V7', {'name': string('name', 31),
                                            'newName': string('newName', 31)})
    return [newest, v12, v11, v8, v7]


# ------------------------------------------------------- create a container
# The change request with a spare word, always 0, in place of the mask, and
# without the new name.
_CREATE = variant(_SET, 'CreateContainerArgs', {'givenParts': u32('spareWord')},
                  drop=('newName',))

# ------------------------------------------------------------ list containers
_LIST_ARGS = struct('GetListContainerArgs', [
    ref('control', 'RPCControlStruct'),
    ref('time', 'KQTimestamp'),
    ref('containerTypes', 'KQContainerTypeList'),
    u32('typeWord'),
    ref('ownerObjects', 'KQContainerOwnerObjList'),
    ref('properties', 'KQFieldValueList'),
    u32('spareWord'),           # always 0
])
_LIST_ARGS_V12 = variant(_LIST_ARGS, 'GetListContainerArgsV12', drop=('spareWord',))
_LIST_ARGS_V10 = with_control(_LIST_ARGS_V12, 'GetListContainerArgsV10', 'RPCControlStructV7')
_LIST_ARGS_V8 = variant(_LIST_ARGS_V10, 'GetListContainerArgsV8', drop=('properties',))

_LIST = struct('GetListContainerResult', [
    ref('control', 'RPCControlStruct'),
    ref('containers', 'KQContainerInfoList'),
    ref('status', 'KQStatusList'),
])
_LIST_V8 = with_control(_LIST, 'GetListContainerResultV8', 'RPCControlStructV7')

TYPES += [
    _GET_ARGS,
    with_control(_GET_ARGS, 'GetContainerArgsV11', 'RPCControlStructV11'),
    _GET_ARGS_V8,
    variant(_GET_ARGS_V8, 'GetContainerArgsV7', {'name': string('name', 31)}),
    _GET, _GET_V12, _GET_V11, _GET_V8,
    _v7_containers(_GET_V8, 'GetContainerResultV7'),

    _MULTIPLE_ARGS, _MULTIPLE_ARGS_V12,
    with_control(_MULTIPLE_ARGS_V12, 'GetMultipleContainersArgsV11', 'RPCControlStructV11'),
    with_control(_MULTIPLE_ARGS_V12, 'GetMultipleContainersArgsV8', 'RPCControlStructV7'),
    _MULTIPLE, _MULTIPLE_V12, _MULTIPLE_V11,
    with_control(_MULTIPLE_V11, 'GetMultipleContainersResultV8', 'RPCControlStructV7'),

    *_change_layouts(_SET, 'SetContainerArgs'),
    *_change_layouts(_CREATE, 'CreateContainerArgs'),

    _LIST_ARGS, _LIST_ARGS_V12,
    with_control(_LIST_ARGS_V12, 'GetListContainerArgsV11', 'RPCControlStructV11'),
    _LIST_ARGS_V10, _LIST_ARGS_V8,
    variant(_LIST_ARGS_V8, 'GetListContainerArgsV7', {
        'ownerObjects': ref('ownerObjects', 'KQContainerOwnerObjV7')}),
    _LIST,
    with_control(_LIST, 'GetListContainerResultV11', 'RPCControlStructV11'),
    _LIST_V8,
    variant(_LIST_V8, 'GetListContainerResultV7', {
        'containers': ref('containers', 'KQContainerInfoListV7')}),
]
