"""Records of the escalation procedures (get one, change one, create one and
get several) with the escalation time they carry, and the overlay requests
and their reply.

Escalation layouts grew as the filter layouts did, without the execution
order, operations mask and error handler: 8 brought the current forms and
condition layouts and 255-character names in the requests; 9, 10 and 14 new
filter-action layouts; 11 and 12 new control records (12 also owner names
of 255); 15 two trailing texts in the change and create requests and string
names in the get-several reply. The overlay object gained two numbers in
version 20; the request from a pair of objects keeps the older object."""
from records_shared_workflow import (actions, older_change_layouts, older_get_layouts,
                                     older_multiple_layouts)
from wire_model import noted, codes, counted, i32, list_of, ref, string, struct, u32, union, variant

# Bits of the change request's given-parts mask, in member order from the
# new name on.
_SET_PARTS = ('NAME', 'TIME', 'FORMS', 'ENABLE', 'QUERY', 'IF_ACTIONS', 'ELSE_ACTIONS', 'HELP',
              'OWNER', 'DIARY', 'PROPERTIES')
# Bits of the get request's wanted-output mask.
_GET_PARTS = ('QUERY', 'IF_ACTIONS', 'ELSE_ACTIONS', 'HELP', 'DIARY', 'PROPERTIES', 'OWNER',
              'LAST_CHANGER')
# Bits of the get-several request's wanted-output mask, one per list.
_MULTIPLE_PARTS = ('EXISTS', 'NAMES', 'TIMES', 'FORMS', 'ENABLES', 'QUERIES', 'IF_ACTIONS',
                   'ELSE_ACTIONS', 'HELP', 'CHANGE_TIMES', 'OWNERS', 'LAST_CHANGERS', 'DIARIES',
                   'PROPERTIES')

CONSTANTS = ([('KQ_ESCALATION_SET_' + part, 1 << bit) for bit, part in enumerate(_SET_PARTS)] +
             [('KQ_ESCALATION_GET_' + part, 1 << bit) for bit, part in enumerate(_GET_PARTS)] +
             [('KQ_ESCALATION_MULTIPLE_' + part, 1 << bit)
              for bit, part in enumerate(_MULTIPLE_PARTS)])
CONSTANTS_DOC = 'Mask bits of the escalation calls: given parts and wanted outputs.'
ESCALATION_TIME = codes('KQ_ESCALATION_TIME_', 'When an escalation runs '
                        '(KQEscalationTmStruct.escalationTmType): never, at an interval, or '
                        'at the fire times of a KQDayStruct.', NONE=0, INTERVAL=1, DAYS=2)
CODES = [ESCALATION_TIME]


_TIME_TYPES = [
    # Any other discriminant fails the filter both ways.
    union('KQEscalationTmStruct', 'escalationTmType', [
        ((0,), None),
        ((1,), i32('u.interval')),
        ((2,), ref('u.date', 'KQDayStruct')),
    ], doc='when an escalation runs: 0 never, 1 at an interval, 2 at fire times; a call '
           'takes 1 with an interval above 0 (247) and 2 (KQDayStruct), nothing else (246)',
        codes=ESCALATION_TIME),
    list_of('KQEscalationTmList', 'KQEscalationTmStruct'),
]

# ------------------------------------------------------- get one escalation
_GET = struct('GetEscalationResult', [
    ref('control', 'RPCControlStruct'),
    ref('time', 'KQEscalationTmStruct'),
    ref('forms', 'WorkflowConnectWire'),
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
])
_GET_V12 = variant(_GET, 'GetEscalationResultV12', actions('KQFilterActionListV10'))

# --------------------------------------------------- get several escalations
# Parallel lists: element i of each belongs to the i-th requested name.
_MULTIPLE = struct('GetMultipleEscalationsResult', [
    ref('control', 'RPCControlStruct'),
    ref('exists', 'KQBooleanList'),
    ref('names', 'KQNameList'),
    ref('times', 'KQEscalationTmList'),
    ref('forms', 'WorkflowConnectWireList'),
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
])
_MULTIPLE_V14 = variant(_MULTIPLE, 'GetMultipleEscalationsResultV14', {
    name: ref(name, 'KQNameListV8') for name in ('names', 'owners', 'lastChangers')})
_MULTIPLE_V12 = variant(_MULTIPLE_V14, 'GetMultipleEscalationsResultV12',
                        actions('KQFilterActionListListV10'))

# ------------------------------------------------------ change an escalation
# A member whose bit of the given-parts mask is clear travels empty; the
# calls then send the enable flag as 1 and the time as an interval of 300.
_SET = struct('SetEscalationArgs', [
    ref('control', 'RPCControlStruct'),
    string('name', 255),
    u32('givenParts'),
    string('newName', 255),
    ref('time', 'KQEscalationTmStruct'),
    ref('forms', 'WorkflowConnectWire'),
    u32('enable'),
    ref('query', 'KQQualifierStruct'),
    ref('ifActions', 'KQFilterActionList'),
    ref('elseActions', 'KQFilterActionList'),
    string('helpText'),
    string('owner', 255),
    string('changeDiary'),
    ref('properties', 'KQFieldValueList'),
    string('objectText'),
    string('spareText'),
])
_TRAILING_TEXTS = ('objectText', 'spareText')


def _change_layouts(newest, record):
    """The older layouts of a change or create request, newest first."""
    v14 = variant(newest, record + 'V14', drop=_TRAILING_TEXTS)
    v12 = variant(v14, record + 'V12', actions('KQFilterActionListV10'))
    return [newest, v14, v12, *older_change_layouts(v12, record, 'KQFilterActionList', (9, 8))]


# ------------------------------------------------------ create an escalation
# The change request without the name and mask that select the change.
_CREATE = variant(_SET, 'CreateEscalationArgs', drop=('givenParts', 'newName'))

# ------------------------------------------------------------------ overlays
# Types 14 and 15 name the object by the second name and the id, the other
# types by the first name. The meaning of the two trailing numbers is the
# server's.
_OVERLAY_OBJECT = struct('KQOverlayObjectStruct', [
    string('name', 255),
    u32('objectType'),
    string('secondName', 255),
    ref('id', 'KQInternalId'),
    u32('spareNumber1'),
    u32('spareNumber2'),
], doc='the object an overlay is made of')
_OVERLAY_OBJECT_V17 = variant(_OVERLAY_OBJECT, 'KQOverlayObjectStructV17',
                              drop=('spareNumber1', 'spareNumber2'))

_CREATE_OVERLAY = struct('CreateOverlayArgs', [
    ref('control', 'RPCControlStruct'),
    ref('object', 'KQOverlayObjectStruct'),
    string('callerText'),
])

_OVERLAY_TYPES = [
    _OVERLAY_OBJECT,
    _OVERLAY_OBJECT_V17,
    _CREATE_OVERLAY,
    variant(_CREATE_OVERLAY, 'CreateOverlayArgsV17',
            {'object': ref('object', 'KQOverlayObjectStructV17')}),
    # An object the caller leaves out travels with empty names and zeros.
    struct('CreateOverlayFromObjectArgs', [
        ref('control', 'RPCControlStruct'),
        ref('first', 'KQOverlayObjectStructV17'),
        ref('second', 'KQOverlayObjectStructV17'),
        string('callerText'),
    ]),
    struct('OverlayResult', [
        ref('control', 'RPCControlStruct'),
        string('name', 255),
        ref('id', 'KQInternalId'),
        ref('status', 'KQStatusList'),
    ]),
]

TYPES = _TIME_TYPES + [
    _GET, _GET_V12,
    *older_get_layouts(_GET_V12, 'GetEscalationResult', 'KQFilterActionList', (9, 8)),
    _MULTIPLE, _MULTIPLE_V14, _MULTIPLE_V12,
    *older_multiple_layouts(_MULTIPLE_V12, 'GetMultipleEscalationsResult',
                            'KQFilterActionListList', (9, 8)),
    *_change_layouts(_SET, 'SetEscalationArgs'),
    *_change_layouts(_CREATE, 'CreateEscalationArgs'),
] + _OVERLAY_TYPES
