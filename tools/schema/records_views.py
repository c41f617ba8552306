"""Records of the views (the display layouts of a form): get one, get
several, change, create, delete and list.

Protocol version 8 gave views their locale and type and 255-byte names;
version 12 the 65-byte locale in replies (requests keep 16 characters) and
255-byte owner names; version 15 string names in the get-multiple reply;
version 17 object properties and the extended list request."""
from wire_model import NO_BOUND, counted, ref, string, struct, u32, variant, with_control

CONSTANTS = [
    # Wanted-output mask of the view get call.
    ('KQ_VUI_GET_DISPLAY_PROPS', 0x1),
    ('KQ_VUI_GET_HELP_TEXT', 0x2),
    ('KQ_VUI_GET_CHANGE_DIARY', 0x4),
    ('KQ_VUI_GET_OWNER', 0x8),
    ('KQ_VUI_GET_LAST_CHANGED', 0x10),
    ('KQ_VUI_GET_OBJECT_PROPS', 0x20),
    # Wanted-output mask of the get-multiple call.
    ('KQ_VUI_MULTI_IDS', 0x1),
    ('KQ_VUI_MULTI_NAMES', 0x2),
    ('KQ_VUI_MULTI_LOCALES', 0x4),
    ('KQ_VUI_MULTI_TYPES', 0x8),
    ('KQ_VUI_MULTI_DISPLAY_PROPS', 0x10),
    ('KQ_VUI_MULTI_HELP_TEXTS', 0x20),
    ('KQ_VUI_MULTI_TIMESTAMPS', 0x40),
    ('KQ_VUI_MULTI_OWNERS', 0x80),
    ('KQ_VUI_MULTI_LAST_CHANGED', 0x100),
    ('KQ_VUI_MULTI_CHANGE_DIARIES', 0x200),
    ('KQ_VUI_MULTI_EXISTS', 0x400),
    ('KQ_VUI_MULTI_OBJECT_PROPS', 0x800),
    # Given-parts mask of the view change call.
    ('KQ_VUI_SET_NAME', 0x1),
    ('KQ_VUI_SET_DISPLAY_PROPS', 0x2),
    ('KQ_VUI_SET_HELP_TEXT', 0x4),
    ('KQ_VUI_SET_OWNER', 0x8),
    ('KQ_VUI_SET_CHANGE_DIARY', 0x10),
    ('KQ_VUI_SET_LOCALE', 0x20),
    ('KQ_VUI_SET_TYPE', 0x40),
    ('KQ_VUI_SET_OBJECT_PROPS', 0x80),
]
CONSTANTS_DOC = 'Mask bits of the view calls: wanted outputs and given parts.'

_GET_RESULT = struct('GetVUIResult', [ref('control', 'RPCControlStruct'),
                                      ref('name', 'KQNameTypeV8'),
                                      ref('locale', 'KQServerNameType'),
                                      u32('vuiType'),
                                      ref('displayProperties', 'KQPropList'),
                                      counted('helpText', 'helpTextLength'),
                                      ref('changed', 'KQTimestamp'),
                                      ref('owner', 'KQNameTypeV8'),
                                      ref('lastChanged', 'KQNameTypeV8'),
                                      counted('changeDiary', 'changeDiaryLength'),
                                      ref('objectProperties', 'KQPropList'),
                                      ref('status', 'KQStatusList')])
_GET_RESULT_V12 = variant(_GET_RESULT, 'GetVUIResultV12', drop=('objectProperties',))
_GET_RESULT_V11 = variant(_GET_RESULT_V12, 'GetVUIResultV11',
                          {'control': ref('control', 'RPCControlStructV11'),
                           'locale': ref('locale', 'KQEntryIdType'),
                           'owner': ref('owner', 'KQAccessNameType'),
                           'lastChanged': ref('lastChanged', 'KQAccessNameType')})
_GET_RESULT_V8 = with_control(_GET_RESULT_V11, 'GetVUIResultV8', 'RPCControlStructV7')
_GET_RESULT_V7 = variant(_GET_RESULT_V8, 'GetVUIResultV7',
                         {'name': ref('name', 'KQAccessNameType')}, drop=('locale', 'vuiType'))

# Parallel lists, one element per requested view.
_GET_MULTIPLE = struct('GetMultipleVUIsResult', [ref('control', 'RPCControlStruct'),
                                                 ref('exists', 'KQBooleanList'),
                                                 ref('ids', 'KQInternalIdList'),
                                                 ref('names', 'KQNameList'),
                                                 ref('locales', 'KQServerNameList'),
                                                 ref('vuiTypes', 'KQUnsignedIntList'),
                                                 ref('displayProperties', 'KQFieldValueListList'),
                                                 ref('helpTexts', 'KQCountedStringList'),
                                                 ref('changed', 'KQTimestampList'),
                                                 ref('owners', 'KQNameList'),
                                                 ref('lastChanged', 'KQNameList'),
                                                 ref('changeDiaries', 'KQCountedStringList'),
                                                 ref('objectProperties', 'KQFieldValueListList'),
                                                 ref('status', 'KQStatusList')])
_GET_MULTIPLE_V15 = variant(_GET_MULTIPLE, 'GetMultipleVUIsResultV15', drop=('objectProperties',))
_GET_MULTIPLE_V12 = variant(_GET_MULTIPLE_V15, 'GetMultipleVUIsResultV12',
                            {'names': ref('names', 'KQNameListV8'),
                             'owners': ref('owners', 'KQNameListV8'),
                             'lastChanged': ref('lastChanged', 'KQNameListV8')})
_GET_MULTIPLE_V11 = variant(_GET_MULTIPLE_V12, 'GetMultipleVUIsResultV11',
                            {'control': ref('control', 'RPCControlStructV11'),
                             'locales': ref('locales', 'KQEntryIdList'),
                             'owners': ref('owners', 'KQAccessNameList'),
                             'lastChanged': ref('lastChanged', 'KQAccessNameList')})

# A member whose given-parts bit is clear is sent empty.
_SET_ARGS = struct('SetVUIArgs', [ref('control', 'RPCControlStruct'),
                                  string('formName', 255),
                                  ref('id', 'KQInternalId'),
                                  string('newName', 255),
                                  string('locale', 16),
                                  u32('vuiType'),
                                  u32('givenMask'),
                                  ref('displayProperties', 'KQPropList'),
                                  ref('objectProperties', 'KQPropList'),
                                  string('helpText', NO_BOUND),
                                  string('owner', 255),
                                  string('changeDiary', NO_BOUND)])
_SET_ARGS_V12 = variant(_SET_ARGS, 'SetVUIArgsV12', drop=('objectProperties',))
_SET_ARGS_V11 = variant(_SET_ARGS_V12, 'SetVUIArgsV11',
                        {'control': ref('control', 'RPCControlStructV11'),
                         'owner': string('owner', 31)})
_SET_ARGS_V8 = with_control(_SET_ARGS_V11, 'SetVUIArgsV8', 'RPCControlStructV7')
_SET_ARGS_V7 = variant(_SET_ARGS_V8, 'SetVUIArgsV7',
                       {'formName': string('formName', 31), 'newName': string('newName', 31)},
                       drop=('locale', 'vuiType'))

# The id asked for; the server's id comes back in the id result.
_CREATE_ARGS = struct('CreateVUIArgs', [ref('control', 'RPCControlStruct'),
                                        string('formName', 255),
                                        ref('id', 'KQInternalId'),
                                        string('name', 255),
                                        string('locale', 16),
                                        u32('vuiType'),
                                        ref('displayProperties', 'KQPropList'),
                                        ref('objectProperties', 'KQPropList'),
                                        string('helpText', NO_BOUND),
                                        string('owner', 255),
                                        string('changeDiary', NO_BOUND)])
_CREATE_ARGS_V12 = variant(_CREATE_ARGS, 'CreateVUIArgsV12', drop=('objectProperties',))
_CREATE_ARGS_V11 = variant(_CREATE_ARGS_V12, 'CreateVUIArgsV11',
                           {'control': ref('control', 'RPCControlStructV11'),
                            'owner': string('owner', 31)})
_CREATE_ARGS_V8 = with_control(_CREATE_ARGS_V11, 'CreateVUIArgsV8', 'RPCControlStructV7')
_CREATE_ARGS_V7 = variant(_CREATE_ARGS_V8, 'CreateVUIArgsV7',
                          {'formName': string('formName', 31), 'name': string('name', 31)},
                          drop=('locale', 'vuiType'))

_DELETE_ARGS = struct('DeleteVUIArgs', [ref('control', 'RPCControlStruct'),
                                        string('formName', 255),
                                        ref('id', 'KQInternalId')])

# The extra word is always 0; here it stands before the property list.
_GET_LIST_ARGS = struct('GetListVUIArgs', [ref('control', 'RPCControlStruct'),
                                           string('formName', 255),
                                           ref('changedSince', 'KQTimestamp'),
                                           u32('extra'),
                                           ref('properties', 'KQPropList')])
_GET_LIST_ARGS_V12 = variant(_GET_LIST_ARGS, 'GetListVUIArgsV12', drop=('extra', 'properties'))

TYPES = [
    _GET_RESULT, _GET_RESULT_V12, _GET_RESULT_V11, _GET_RESULT_V8, _GET_RESULT_V7,
    _GET_MULTIPLE, _GET_MULTIPLE_V15, _GET_MULTIPLE_V12, _GET_MULTIPLE_V11,
    with_control(_GET_MULTIPLE_V11, 'GetMultipleVUIsResultV8', 'RPCControlStructV7'),
    _SET_ARGS, _SET_ARGS_V12, _SET_ARGS_V11, _SET_ARGS_V8, _SET_ARGS_V7,
    _CREATE_ARGS, _CREATE_ARGS_V12, _CREATE_ARGS_V11, _CREATE_ARGS_V8, _CREATE_ARGS_V7,
    _DELETE_ARGS,
    with_control(_DELETE_ARGS, 'DeleteVUIArgsV11', 'RPCControlStructV11'),
    with_control(_DELETE_ARGS, 'DeleteVUIArgsV8', 'RPCControlStructV7'),
    variant(_DELETE_ARGS, 'DeleteVUIArgsV7', {'control': ref('control', 'RPCControlStructV7'),
                                              'formName': string('formName', 31)}),
    _GET_LIST_ARGS, _GET_LIST_ARGS_V12,
    with_control(_GET_LIST_ARGS_V12, 'GetListVUIArgsV11', 'RPCControlStructV11'),
]
