"""Records of the active-link procedures: get one active link, change one,
create one and get several.

The layouts grew by protocol version: 8 brought the current forms and
condition layouts, 255-character names in the requests and the get-several
procedure; 8, 10, 13 and 14 new action layouts; 11 and 12 new control
records (12 also owner names of 255); 14 the error handler (after the status
list in the replies, after the properties in the requests); 15 the assigned
group list in the replies, string names in both replies and two trailing
texts in the change and create requests."""
from records_shared_workflow import (actions, names, older_change_layouts, older_get_layouts,
                                     older_multiple_layouts)
from wire_model import counted, ref, string, struct, u32, variant

# Bits of the change request's given-parts mask, in member order from the
# new name on; requests before version 14 use the bits up to properties.
_SET_PARTS = ('NAME', 'ORDER', 'FORMS', 'GROUPS', 'EXECUTE_MASK', 'CONTROL_FIELD',
              'FOCUS_FIELD', 'ENABLE', 'QUERY', 'IF_ACTIONS', 'ELSE_ACTIONS', 'HELP', 'OWNER',
              'DIARY', 'PROPERTIES', 'ERROR_OPTIONS', 'ERROR_NAME')
# Bits of the get request's wanted-output mask. Order, forms, execute mask,
# control and focus fields, enable flag and change time always come back.
_GET_PARTS = ('GROUPS', 'QUERY', 'IF_ACTIONS', 'ELSE_ACTIONS', 'HELP', 'DIARY', 'PROPERTIES',
              'OWNER', 'LAST_CHANGER', 'ERROR_OPTIONS', 'ERROR_NAME', 'ASSIGNED_GROUPS')
# Bits of the get-several request's wanted-output mask, one per list; the
# assigned group lists came last.
_MULTIPLE_PARTS = ('EXISTS', 'NAMES', 'ORDERS', 'FORMS', 'GROUPS', 'EXECUTE_MASKS',
                   'CONTROL_FIELDS', 'FOCUS_FIELDS', 'ENABLES', 'QUERIES', 'IF_ACTIONS',
                   'ELSE_ACTIONS', 'HELP', 'CHANGE_TIMES', 'OWNERS', 'LAST_CHANGERS', 'DIARIES',
                   'PROPERTIES', 'ERROR_OPTIONS', 'ERROR_NAMES', 'ASSIGNED_GROUPS')

CONSTANTS = ([('KQ_ACTIVE_LINK_SET_' + part, 1 << bit) for bit, part in enumerate(_SET_PARTS)] +
             [('KQ_ACTIVE_LINK_GET_' + part, 1 << bit) for bit, part in enumerate(_GET_PARTS)] +
             [('KQ_ACTIVE_LINK_MULTIPLE_' + part, 1 << bit)
              for bit, part in enumerate(_MULTIPLE_PARTS)])
CONSTANTS_DOC = 'Mask bits of the active link calls: given parts and wanted outputs.'


_ERROR_HANDLER = ('errorOptions', 'errorHandler')
_TRAILING_TEXTS = ('objectText', 'spareText')

# ------------------------------------------------------- get one active link
_GET = struct('GetActiveLinkResult', [
    ref('control', 'RPCControlStruct'),
    u32('order'),
    ref('forms', 'WorkflowConnectWire'),
    ref('assignedGroups', 'KQInternalIdList'),
    ref('groups', 'KQInternalIdList'),
    u32('executeMask'),
    ref('controlField', 'KQInternalId'),
    ref('focusField', 'KQInternalId'),
    u32('enable'),
    ref('query', 'KQQualifierStruct'),
    ref('ifActions', 'KQActiveLinkActionList'),
    ref('elseActions', 'KQActiveLinkActionList'),
    counted('helpText', 'helpTextLength'),
    ref('changed', 'KQTimestamp'),
    ref('owner', 'KQNameType'),
    ref('lastChanger', 'KQNameType'),
    counted('changeDiary', 'changeDiaryLength'),
    ref('properties', 'KQFieldValueList'),
    ref('status', 'KQStatusList'),
    # The error handler came after the status list so that older clients
    # could stop reading there.
    u32('errorOptions'),
    ref('errorHandler', 'KQNameType'),
])
_GET_V14 = variant(_GET, 'GetActiveLinkResultV14',
                   names('KQNameTypeV8', ('owner', 'lastChanger', 'errorHandler')),
                   drop=('assignedGroups',))
_GET_V13 = variant(_GET_V14, 'GetActiveLinkResultV13', actions('KQActiveLinkActionListV13'),
                   drop=_ERROR_HANDLER)
_GET_V12 = variant(_GET_V13, 'GetActiveLinkResultV12', actions('KQActiveLinkActionListV10'))

# --------------------------------------------------- get several active links
# Parallel lists: element i of each belongs to the i-th requested name, also
# for a name whose existence flag is 0.
_MULTIPLE = struct('GetMultipleActiveLinksResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('names', 'KQNameList'),
    ref('orders', 'KQUnsignedIntList'),
    ref('forms', 'WorkflowConnectWireList'),
    ref('assignedGroups', 'KQInternalIdListList'),
    ref('groups', 'KQInternalIdListList'),
    ref('executeMasks', 'KQUnsignedIntList'),
    ref('controlFields', 'KQInternalIdList'),
    ref('focusFields', 'KQInternalIdList'),
    ref('enables', 'KQUnsignedIntList'),
    ref('queries', 'KQQualifierList'),
    ref('ifActions', 'KQActiveLinkActionListList'),
    ref('elseActions', 'KQActiveLinkActionListList'),
    ref('helpTexts', 'KQCountedStringList'),
    ref('changed', 'KQTimestampList'),
    ref('owners', 'KQNameList'),
    ref('lastChangers', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'),
    ref('properties', 'KQFieldValueListList'),
    ref('status', 'KQStatusList'),
    ref('errorOptions', 'KQUnsignedIntList'),
    ref('errorHandlers', 'KQNameList'),
])
_MULTIPLE_V14 = variant(_MULTIPLE, 'GetMultipleActiveLinksResultV14',
                        names('KQNameListV8', ('names', 'owners', 'lastChangers', 'errorHandlers')),
                        drop=('assignedGroups',))
_MULTIPLE_V13 = variant(_MULTIPLE_V14, 'GetMultipleActiveLinksResultV13',
                        actions('KQActiveLinkActionListListV13'),
                        drop=('errorOptions', 'errorHandlers'))
_MULTIPLE_V12 = variant(_MULTIPLE_V13, 'GetMultipleActiveLinksResultV12',
                        actions('KQActiveLinkActionListListV10'))

# ------------------------------------------------------ change an active link
# A member whose bit of the given-parts mask is clear travels empty; the
# enable flag then travels as 1. The requests carry no assigned group list.
_SET = struct('SetActiveLinkArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('givenParts'),
    string('newName', 255),
    u32('order'),
    ref('forms', 'WorkflowConnectWire'),
    ref('groups', 'KQInternalIdList'),
    u32('executeMask'),
    ref('controlField', 'KQInternalId'),
    ref('focusField', 'KQInternalId'),
    u32('enable'),
    ref('query', 'KQQualifierStruct'),
    ref('ifActions', 'KQActiveLinkActionList'),
    ref('elseActions', 'KQActiveLinkActionList'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQFieldValueList'),
    u32('errorOptions'),
    string('errorHandler', 255),
    string('objectText'),
    string('spareText'),
])


def _change_layouts(newest, record):
    """The older layouts of a change or create request, newest first."""
    v14 = variant(newest, record + 'V14', drop=_TRAILING_TEXTS)
    v13 = variant(v14, record + 'V13', actions('KQActiveLinkActionListV13'), drop=_ERROR_HANDLER)
    v12 = variant(v13, record + 'V12', actions('KQActiveLinkActionListV10'))
    return [newest, v14, v13, v12, *older_change_layouts(v12, record, 'KQActiveLinkActionList', (8,))]


# ------------------------------------------------------ create an active link
# The change request without the name and mask that select the change.
_CREATE = variant(_SET, 'CreateActiveLinkArgs', drop=('givenParts', 'newName'))

TYPES = [
    _GET, _GET_V14, _GET_V13, _GET_V12,
    *older_get_layouts(_GET_V12, 'GetActiveLinkResult', 'KQActiveLinkActionList', (8,)),
    _MULTIPLE, _MULTIPLE_V14, _MULTIPLE_V13, _MULTIPLE_V12,
    *older_multiple_layouts(_MULTIPLE_V12, 'GetMultipleActiveLinksResult',
                            'KQActiveLinkActionListList', (8,)),
    *_change_layouts(_SET, 'SetActiveLinkArgs'),
    *_change_layouts(_CREATE, 'CreateActiveLinkArgs'),
]
