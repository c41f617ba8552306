"""Records of the character-menu procedures: get one menu, change one,
create one, list menu names and get several.

The layouts grew by protocol version: 8 brought the menu definition with
server-side and data-dictionary menus and 255-character names in the
requests; 10 another menu layout and a list request of its own; 11 and 12
new control records (12 also owner names of 255); 15 the current menu
layout, string names in the replies and the list request, and two trailing
texts in the change and create requests; 17 a trailing number in the list
request."""
from wire_model import counted, ref, string, struct, u32, variant, with_control

# Bits of the change request's given-parts mask, in member order from the
# new name on.
_SET_PARTS = ('NAME', 'REFRESH', 'MENU', 'HELP', 'OWNER', 'DIARY', 'PROPERTIES')
# Bits of the get request's wanted-output mask; the refresh code and the
# time of the last change always come.
_GET_PARTS = ('MENU', 'HELP', 'DIARY', 'PROPERTIES', 'OWNER', 'LAST_CHANGER')
# Bits of the get-several request's wanted-output mask, one per list.
_MULTIPLE_PARTS = ('EXISTS', 'NAMES', 'REFRESH', 'MENUS', 'HELP', 'CHANGE_TIMES', 'OWNERS',
                   'LAST_CHANGERS', 'DIARIES', 'PROPERTIES')

CONSTANTS = ([('KQ_CHARMENU_SET_' + part, 1 << bit) for bit, part in enumerate(_SET_PARTS)] +
             [('KQ_CHARMENU_GET_' + part, 1 << bit) for bit, part in enumerate(_GET_PARTS)] +
             [('KQ_CHARMENU_MULTIPLE_' + part, 1 << bit)
              for bit, part in enumerate(_MULTIPLE_PARTS)])
CONSTANTS_DOC = 'Mask bits of the character menu calls: given parts and wanted outputs.'

_V7 = 'RPCControlStructV7'
_V11 = 'RPCControlStructV11'


# ------------------------------------------------------------- get one menu
_GET = struct('GetCharMenuResult', [
    ref('control', 'RPCControlStruct'),
    u32('refreshCode'),
    ref('menu', 'KQCharMenuStruct'),
    counted('helpText', 'helpTextLength'),
    ref('changed', 'KQTimestamp'),
    ref('owner', 'KQNameType'),
    ref('lastChanger', 'KQNameType'),
    counted('changeDiary', 'changeDiaryLength'),
    ref('properties', 'KQFieldValueList'),
    ref('status', 'KQStatusList'),
])
_GET_V12 = variant(_GET, 'GetCharMenuResultV12', {
    'menu': ref('menu', 'KQCharMenuStructV10'),
    'owner': ref('owner', 'KQNameTypeV8'),
    'lastChanger': ref('lastChanger', 'KQNameTypeV8')})
_GET_V11 = variant(_GET_V12, 'GetCharMenuResultV11', {
    'control': ref('control', _V11),
    'owner': ref('owner', 'KQAccessNameType'),
    'lastChanger': ref('lastChanger', 'KQAccessNameType')})
_GET_V10 = with_control(_GET_V11, 'GetCharMenuResultV10', _V7)
_GET_V8 = variant(_GET_V10, 'GetCharMenuResultV8', {'menu': ref('menu', 'KQCharMenuStructV8')})
_GET_V7 = variant(_GET_V10, 'GetCharMenuResultV7', {'menu': ref('menu', 'KQCharMenuStructV7')})


# ---------------------------------------------------------- get several menus
# Parallel lists: element i of each belongs to the i-th requested name.
_MULTIPLE = struct('GetMultipleCharMenusResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('names', 'KQNameList'),
    ref('refreshCodes', 'KQUnsignedIntList'),
    ref('menus', 'KQCharMenuStructList'),
    ref('helpTexts', 'KQCountedStringList'),
    ref('changed', 'KQTimestampList'),
    ref('owners', 'KQNameList'),
    ref('lastChangers', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'),
    ref('properties', 'KQFieldValueListList'),
    ref('status', 'KQStatusList'),
])
_MULTIPLE_V12 = variant(_MULTIPLE, 'GetMultipleCharMenusResultV12', {
    'names': ref('names', 'KQNameListV8'),
    'owners': ref('owners', 'KQNameListV8'),
    'lastChangers': ref('lastChangers', 'KQNameListV8'),
    'menus': ref('menus', 'KQCharMenuStructListV10')})
_MULTIPLE_V11 = variant(_MULTIPLE_V12, 'GetMultipleCharMenusResultV11', {
    'control': ref('control', _V11),
    'owners': ref('owners', 'KQAccessNameList'),
    'lastChangers': ref('lastChangers', 'KQAccessNameList')})
_MULTIPLE_V10 = with_control(_MULTIPLE_V11, 'GetMultipleCharMenusResultV10', _V7)
_MULTIPLE_V8 = variant(_MULTIPLE_V10, 'GetMultipleCharMenusResultV8',
                       {'menus': ref('menus', 'KQCharMenuStructListV8')})


# ------------------------------------------------------------ change a menu
# The two trailing texts: the first carries the call's last text argument,
# the second is always left null.
_TRAILING_TEXTS = ('callText', 'spareText')

_SET = struct('SetCharMenuArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('givenMask'),
    string('newName', 255),
    u32('refreshCode'),
    ref('menu', 'KQCharMenuStruct'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQFieldValueList'),
    string('callText'),
    string('spareText'),
])


def _change_layouts(newest, record):
    """The older layouts of a change or create request, newest first."""
    v12 = variant(newest, record + 'V12', {'menu': ref('menu', 'KQCharMenuStructV10')},
                  drop=_TRAILING_TEXTS)
    v11 = variant(v12, record + 'V11', {'control': ref('control', _V11),
                                        'owner': string('owner', 31)})
    v10 = with_control(v11, record + 'V10', _V7)
    v8 = variant(v10, record + 'V8', {'menu': ref('menu', 'KQCharMenuStructV8')})
    v7 = variant(v10, record + 'V7', {'name': string('name', 31),
                                      'newName': string('newName', 31),
                                      'menu': ref('menu', 'KQCharMenuStructV7')})
    return [newest, v12, v11, v10, v8, v7]


# ------------------------------------------------------------ create a menu
# The change request without the name and mask that select the change.
_CREATE = variant(_SET, 'CreateCharMenuArgs', drop=('givenMask', 'newName'))


# ------------------------------------------------------------ list menu names
# The name lists and the property list are the caller's, passed through;
# the trailing number is always sent as 0.
_LIST = struct('GetListCharMenuArgs', [
    ref('control', 'RPCControlStruct'),
    ref('changedSince', 'KQTimestamp'),
    ref('firstNames', 'KQNameList'),
    ref('secondNames', 'KQNameList'),
    ref('properties', 'KQFieldValueList'),
    u32('spare'),
])
_LIST_V15 = variant(_LIST, 'GetListCharMenuArgsV15', drop=('spare',))
_LIST_V12 = variant(_LIST_V15, 'GetListCharMenuArgsV12', {
    'firstNames': ref('firstNames', 'KQNameListV8'),
    'secondNames': ref('secondNames', 'KQNameListV8')})
_LIST_V11 = with_control(_LIST_V12, 'GetListCharMenuArgsV11', _V11)
_LIST_V10 = with_control(_LIST_V12, 'GetListCharMenuArgsV10', _V7)


TYPES = [
    _GET, _GET_V12, _GET_V11, _GET_V10, _GET_V8, _GET_V7,
    _MULTIPLE, _MULTIPLE_V12, _MULTIPLE_V11, _MULTIPLE_V10, _MULTIPLE_V8,
    *_change_layouts(_SET, 'SetCharMenuArgs'),
    *_change_layouts(_CREATE, 'CreateCharMenuArgs'),
    _LIST, _LIST_V15, _LIST_V12, _LIST_V11, _LIST_V10,
]
