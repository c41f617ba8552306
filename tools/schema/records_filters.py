"""Records of the filter procedures: get one filter, change one, create one
and get several.

The layouts grew by protocol version: 8 brought the current forms and
condition layouts and 255-character names in the requests; 9, 10 and 14 new
filter-action layouts; 11 and 12 new control records (12 also owner names
of 255); 13 the error handler (after the status list in the replies); 15
two trailing texts in the change and create requests and string names in
the get-several reply, while the single get reply keeps its fixed names."""
from records_shared_workflow import (actions, older_change_layouts, older_get_layouts,
                                     older_multiple_layouts)
from wire_model import counted, ref, string, struct, u32, variant

# Bits of the change request's given-parts mask, in member order from the
# new name on; requests before version 13 use the bits up to properties.
_SET_PARTS = ('NAME', 'ORDER', 'FORMS', 'OPERATIONS', 'ENABLE', 'QUERY', 'IF_ACTIONS',
              'ELSE_ACTIONS', 'HELP', 'OWNER', 'DIARY', 'PROPERTIES', 'ERROR_OPTIONS',
              'ERROR_NAME')
# Bits of the get request's wanted-output mask.
_GET_PARTS = ('QUERY', 'IF_ACTIONS', 'ELSE_ACTIONS', 'HELP', 'DIARY', 'PROPERTIES', 'OWNER',
              'LAST_CHANGER', 'ERROR_OPTIONS', 'ERROR_NAME')
# Bits of the get-several request's wanted-output mask, one per list.
_MULTIPLE_PARTS = ('EXISTS', 'NAMES', 'ORDERS', 'FORMS', 'OPERATIONS', 'ENABLES', 'QUERIES',
                   'IF_ACTIONS', 'ELSE_ACTIONS', 'HELP', 'CHANGE_TIMES', 'OWNERS',
                   'LAST_CHANGERS', 'DIARIES', 'PROPERTIES', 'ERROR_OPTIONS', 'ERROR_NAMES')

CONSTANTS = ([('KQ_FILTER_SET_' + part, 1 << bit) for bit, part in enumerate(_SET_PARTS)] +
             [('KQ_FILTER_GET_' + part, 1 << bit) for bit, part in enumerate(_GET_PARTS)] +
             [('KQ_FILTER_MULTIPLE_' + part, 1 << bit) for bit, part in enumerate(_MULTIPLE_PARTS)])
CONSTANTS_DOC = 'Mask bits of the filter calls: given parts and wanted outputs.'


# ------------------------------------------------------------ get one filter
_GET = struct('GetFilterResult', [
    ref('control', 'RPCControlStruct'),
    u32('order'),
    ref('forms', 'WorkflowConnectWire'),
    u32('operationMask'),
    u32('enable'),
    ref('query', 'KQQualifierStruct'),
    ref('ifActions', 'KQFilterActionList'),
    ref('elseActions', 'KQFilterActionList'),
    counted('helpText', 'helpTextLength'),
    ref('changed', 'KQTimestamp'),
    ref('owner', 'KQNameTypeV8'),
    ref('lastChanger', 'KQNameTypeV8'),
    counted('changeDiary', 'changeDiaryLength'),
    ref('properties', 'KQFieldValueList'),
    ref('status', 'KQStatusList'),
    # The error handler came after the status list so that older clients
    # could stop reading there.
    u32('errorOptions'),
    ref('errorFilter', 'KQNameTypeV8'),
])
_ERROR_HANDLER = ('errorOptions', 'errorFilter')
_GET_V13 = variant(_GET, 'GetFilterResultV13', actions('KQFilterActionListV10'))
_GET_V12 = variant(_GET_V13, 'GetFilterResultV12', drop=_ERROR_HANDLER)

# ------------------------------------------------------- get several filters
# Parallel lists: element i of each belongs to the i-th requested name.
_MULTIPLE = struct('GetMultipleFiltersResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('names', 'KQNameList'),
    ref('orders', 'KQUnsignedIntList'),
    ref('forms', 'WorkflowConnectWireList'),
    ref('operationMasks', 'KQUnsignedIntList'),
    ref('enables', 'KQUnsignedIntList'),
    ref('queries', 'KQQualifierList'),
    ref('ifActions', 'KQFilterActionListList'),
    ref('elseActions', 'KQFilterActionListList'),
    ref('helpTexts', 'KQCountedStringList'),
    ref('changed', 'KQTimestampList'),
    ref('owners', 'KQNameList'),
    ref('lastChangers', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'),
    ref('properties', 'KQFieldValueListList'),
    ref('status', 'KQStatusList'),
    ref('errorOptions', 'KQUnsignedIntList'),
    ref('errorFilters', 'KQNameList'),
])
_MULTIPLE_V14 = variant(_MULTIPLE, 'GetMultipleFiltersResultV14', {
    name: ref(name, 'KQNameListV8') for name in ('names', 'owners', 'lastChangers', 'errorFilters')})
_MULTIPLE_V13 = variant(_MULTIPLE_V14, 'GetMultipleFiltersResultV13', actions('KQFilterActionListListV10'))
_MULTIPLE_V12 = variant(_MULTIPLE_V13, 'GetMultipleFiltersResultV12',
                        drop=('errorOptions', 'errorFilters'))

# ---------------------------------------------------------- change a filter
# A member whose bit of the given-parts mask is clear travels empty.
_SET = struct('SetFilterArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('givenParts'),
    string('newName', 255),
    u32('order'),
    ref('forms', 'WorkflowConnectWire'),
    u32('operationMask'),
    u32('enable'),
    ref('query', 'KQQualifierStruct'),
    ref('ifActions', 'KQFilterActionList'),
    ref('elseActions', 'KQFilterActionList'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQFieldValueList'),
    u32('errorOptions'),
    string('errorFilter', 255),
    string('objectText'),
    string('spareText'),
])
_TRAILING_TEXTS = ('objectText', 'spareText')


def _change_layouts(newest, record):
    """The older layouts of a change or create request, newest first."""
    v14 = variant(newest, record + 'V14', drop=_TRAILING_TEXTS)
    v13 = variant(v14, record + 'V13', actions('KQFilterActionListV10'))
    v12 = variant(v13, record + 'V12', drop=_ERROR_HANDLER)
    return [newest, v14, v13, v12, *older_change_layouts(v12, record, 'KQFilterActionList', (9, 8))]


# ----------------------------------------------------------- create a filter
# The change request without the name and mask that select the change.
_CREATE = variant(_SET, 'CreateFilterArgs', drop=('givenParts', 'newName'))

TYPES = [
    _GET, _GET_V13, _GET_V12,
    *older_get_layouts(_GET_V12, 'GetFilterResult', 'KQFilterActionList', (9, 8)),
    _MULTIPLE, _MULTIPLE_V14, _MULTIPLE_V13, _MULTIPLE_V12,
    *older_multiple_layouts(_MULTIPLE_V12, 'GetMultipleFiltersResult', 'KQFilterActionListList',
                            (9, 8)),
    *_change_layouts(_SET, 'SetFilterArgs'),
    *_change_layouts(_CREATE, 'CreateFilterArgs'),
]
