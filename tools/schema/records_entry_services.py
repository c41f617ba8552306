"""Procedure records of an active link's SQL command and process run on the
server, the XML entry calls, currency ratio sets, entry points, the bulk
entry transaction, entry blocks and the service entry, and the name-list
result of versions 11 to 20.

The bulk-entry unions hold complete argument and result records, control
record included. Those records are internal: each public action union
shares the memory of an internal twin that holds the arms (the public
header sees only the name), and the per-action results travel in internal
lists. What KQEndBulkEntryTransaction hands its caller is a public record
of its own, KQBulkEntryReturn, which keeps of each result what the caller
reads (no control record)."""
from wire_model import (codes, counted, i32, list_of, ref, string,
                        struct, u32, union, variant, variant_union, with_control)

CURRENT, V11, V7 = 'RPCControlStruct', 'RPCControlStructV11', 'RPCControlStructV7'

CONSTANTS = [
    # Wanted outputs of an active link's SQL command.
    ('KQ_ACTIVE_LINK_SQL_WANT_MATCHES', 0x1),
    ('KQ_ACTIVE_LINK_SQL_WANT_COMMAND', 0x2),
    # Wanted outputs of an active link's process.
    ('KQ_ACTIVE_LINK_PROCESS_WANT_RESULT', 0x1),
    ('KQ_ACTIVE_LINK_PROCESS_WANT_COMMAND', 0x2),
    # Wanted outputs of the entry-point request; names and types always come.
    ('KQ_ENTRY_POINT_WANT_DISPLAY_LABEL', 0x1),
    ('KQ_ENTRY_POINT_WANT_OWNER_APP', 0x2),
    ('KQ_ENTRY_POINT_WANT_OWNER_APP_LABEL', 0x4),
    ('KQ_ENTRY_POINT_WANT_PERMISSIONS', 0x8),
    ('KQ_ENTRY_POINT_WANT_OWNER_OBJECTS', 0x10),
    ('KQ_ENTRY_POINT_WANT_DESCRIPTION', 0x20),
    ('KQ_ENTRY_POINT_WANT_REFERENCES', 0x40),
    ('KQ_ENTRY_POINT_WANT_HELP_TEXT', 0x80),
    ('KQ_ENTRY_POINT_WANT_CHANGE_TIME', 0x100),
    ('KQ_ENTRY_POINT_WANT_PROPERTIES', 0x200),
]
CONSTANTS_DOC = 'Wanted outputs of the active-link SQL and process calls and of the entry points.'
BULK_ENTRY = codes('KQ_BULK_ENTRY_', 'Actions of a bulk entry transaction (the actionType of '
                   'its queued requests and of KQBulkEntryReturn).',
                   NONE=0, CREATE=1, SET=2, DELETE=3, MERGE=4, XML_CREATE=5, XML_SET=6,
                   XML_DELETE=7)
CODES = [BULK_ENTRY]


def _control(layout=CURRENT):
    return ref('control', layout)


def _status():
    return ref('status', 'KQStatusList')


def _layouts(newest, v11, older, older_control=V7):
    """The layouts of version 11 and of the versions before it, which differ
    from the newest only in the control record."""
    return [newest, with_control(newest, v11, V11), with_control(newest, older, older_control)]


# The active link's name is a fixed 255-byte name in every version.
_SQL_ACTIVE_LINK = struct('GetListSQLForActiveLinkArgs', [
    _control(), ref('activeLink', 'KQNameTypeV8'),
    u32('firstNumber'), i32('secondNumber'), ref('time', 'KQTimestamp'),
    ref('firstValues', 'KQEntryFieldValueList'), ref('secondValues', 'KQEntryFieldValueList'),
    u32('maxRows'), u32('wanted')])
_PROCESS_ACTIVE_LINK = struct('ExecuteProcessForActiveLinkArgs', [
    _control(), ref('activeLink', 'KQNameTypeV8'),
    u32('firstNumber'), i32('secondNumber'), i32('thirdNumber'), ref('time', 'KQTimestamp'),
    ref('firstValues', 'KQEntryFieldValueList'),
    ref('secondValues', 'KQEntryFieldValueList'),   # password values prepared by the caller
    u32('wanted')])

# The texts of the XML calls, in the order of the calls' text parameters.
# Create sends its input document second; set and service send it fourth.
_XML_ENTRY = struct('XMLEntryArgs', [_control()] + [string('text%d' % i) for i in range(1, 5)])
_XML_SET_ENTRY = struct('XMLSetEntryArgs', [_control()] + [string('text%d' % i) for i in range(1, 7)])
_XML_DELETE_ENTRY = struct('XMLDeleteEntryArgs', [_control()] + [string('text%d' % i) for i in range(1, 6)])
_XML_RESULT = struct('XMLEntryResult', [
    _control(), counted('output', 'outputLength'), _status()])

_CURRENCY_RATIO_SETS = struct('GetMultipleCurrencyRatioSetsArgs', [
    _control(), ref('times', 'KQTimestampList')])

_OBJECT_NAMES = struct('ObjectNameListResult', [
    _control(), ref('names', 'KQCountedStringList'), _status()])

_ENTRY_POINTS = struct('GetMultipleEntryPointsArgs', [
    _control(), u32('wanted'), ref('time', 'KQTimestamp'), ref('names', 'KQNameList'),
    ref('numbers', 'KQContainerTypeList'), ref('name', 'KQNameType'),
    u32('firstNumber'), u32('secondNumber')])
_ENTRY_POINTS_V12 = variant(_ENTRY_POINTS, 'GetMultipleEntryPointsArgsV12', {
    'names': ref('names', 'KQNameListV8'), 'name': ref('name', 'KQNameTypeV8')})

# Every list is parallel to the names.
_ENTRY_POINTS_RESULT = struct('GetMultipleEntryPointsResult', [
    _control(), ref('names', 'KQNameList'), ref('types', 'KQUnsignedIntList'),
    ref('displayLabels', 'KQCountedStringList'), ref('ownerApps', 'KQNameList'),
    ref('ownerAppLabels', 'KQCountedStringList'), ref('permissions', 'KQPermissionListList'),
    ref('ownerObjects', 'KQContainerOwnerObjListList'),
    ref('descriptions', 'KQCountedStringList'), ref('references', 'KQReferenceListList'),
    ref('helpTexts', 'KQCountedStringList'), ref('changeTimes', 'KQTimestampList'),
    ref('properties', 'KQFieldValueListList'), _status()])
_ENTRY_POINTS_RESULT_V12 = variant(_ENTRY_POINTS_RESULT, 'GetMultipleEntryPointsResultV12', {
    'names': ref('names', 'KQNameListV8'), 'ownerApps': ref('ownerApps', 'KQNameListV8')})

# One queued request of a bulk transaction: the complete argument record
# that the entry call would otherwise have sent. Tags above 7 fail.
_BULK_ACTION = union('BulkEntryAction', 'actionType', [
    ((0,), None),
    ((1,), ref('u.createEntry', 'CreateEntryArgs')),
    ((2,), ref('u.setEntry', 'SetEntryArgs')),
    ((3,), ref('u.deleteEntry', 'DeleteEntryArgs')),
    ((4,), ref('u.mergeEntry', 'MergeEntryArgs')),
    ((5,), ref('u.xmlCreateEntry', 'XMLEntryArgs')),
    ((6,), ref('u.xmlSetEntry', 'XMLSetEntryArgs')),
    ((7,), ref('u.xmlDeleteEntry', 'XMLDeleteEntryArgs')),
], codes=BULK_ENTRY)


def _bulk_action_arms(entry, merge, xml):
    return {1: ref('u.createEntry', 'CreateEntryArgs' + entry),
            2: ref('u.setEntry', 'SetEntryArgs' + entry),
            3: ref('u.deleteEntry', 'DeleteEntryArgs' + entry),
            4: ref('u.mergeEntry', 'MergeEntryArgs' + merge),
            5: ref('u.xmlCreateEntry', 'XMLEntryArgs' + xml),
            6: ref('u.xmlSetEntry', 'XMLSetEntryArgs' + xml),
            7: ref('u.xmlDeleteEntry', 'XMLDeleteEntryArgs' + xml)}


_BULK_ACTION_V12 = variant_union(_BULK_ACTION, 'BulkEntryActionV12', _bulk_action_arms('', 'V12', ''))
_BULK_ACTION_V11 = variant_union(_BULK_ACTION, 'BulkEntryActionV11', _bulk_action_arms('V11', 'V11', 'V11'))
_BULK_ACTION_V10 = variant_union(_BULK_ACTION, 'BulkEntryActionV10', _bulk_action_arms('V8', 'V8', 'V9'))

# The result of one action: the complete result record of its entry call.
_BULK_RETURN = union('BulkEntryReturn', 'actionType', [
    ((0,), None),
    ((1, 4), ref('u.entryId', 'EntryIdResult')),
    ((2, 3, 7), ref('u.status', 'StatusResult')),
    ((5, 6), ref('u.xml', 'XMLEntryResult')),
], codes=BULK_ENTRY)


def _bulk_return_arms(entry, xml):
    return {1: ref('u.entryId', 'EntryIdResult' + entry),
            2: ref('u.status', 'StatusResult' + entry),
            5: ref('u.xml', 'XMLEntryResult' + xml)}


_BULK_RETURN_V11 = variant_union(_BULK_RETURN, 'BulkEntryReturnV11', _bulk_return_arms('V11', 'V11'))
_BULK_RETURN_V10 = variant_union(_BULK_RETURN, 'BulkEntryReturnV10', _bulk_return_arms('V7', 'V9'))


def _public(twin, name):
    """The public name of a bulk union: the twin's memory and layout."""
    return variant_union(twin, name, memory_of=twin.name)


_BULK_TYPES = [
    _BULK_ACTION, _BULK_ACTION_V12, _BULK_ACTION_V11, _BULK_ACTION_V10,
    _public(_BULK_ACTION, 'KQBulkEntryActionStruct'),
    _public(_BULK_ACTION_V12, 'KQBulkEntryActionStructV12'),
    _public(_BULK_ACTION_V11, 'KQBulkEntryActionStructV11'),
    _public(_BULK_ACTION_V10, 'KQBulkEntryActionStructV10'),
    list_of('KQBulkEntryActionList', 'KQBulkEntryActionStruct'),
    list_of('KQBulkEntryActionListV12', 'KQBulkEntryActionStructV12'),
    list_of('KQBulkEntryActionListV11', 'KQBulkEntryActionStructV11'),
    list_of('KQBulkEntryActionListV10', 'KQBulkEntryActionStructV10'),
    _BULK_RETURN, _BULK_RETURN_V11, _BULK_RETURN_V10,
    list_of('BulkEntryReturnList', 'BulkEntryReturn'),
    list_of('BulkEntryReturnListV11', 'BulkEntryReturnV11'),
    list_of('BulkEntryReturnListV10', 'BulkEntryReturnV10'),
    # The caller's result of one queued change; by call type, the id it made
    # (1 create, 4 merge), the document the server returned (5 and 6, in the
    # client's character set); its statuses always. Members a type does not
    # use stay empty.
    struct('KQBulkEntryReturn', [
        u32('entryCallType'), ref('entryId', 'KQEntryIdType'), string('document'),
        ref('status', 'KQStatusList')],
        doc='the result of one entry change of a bulk entry transaction'),
    list_of('KQBulkEntryReturnList', 'KQBulkEntryReturn',
            doc='the results of a bulk entry transaction, one per queued change, in order'),

    struct('EndBulkEntryTransactionArgs', [_control(), ref('actions', 'KQBulkEntryActionList')]),
    struct('EndBulkEntryTransactionArgsV12', [_control(), ref('actions', 'KQBulkEntryActionListV12')]),
    struct('EndBulkEntryTransactionArgsV11', [_control(V11), ref('actions', 'KQBulkEntryActionListV11')]),
    struct('EndBulkEntryTransactionArgsV10', [_control(V7), ref('actions', 'KQBulkEntryActionListV10')]),
    # The transaction's own statuses come second, before the per-action results.
    struct('EndBulkEntryTransactionResult', [
        _control(), _status(), ref('results', 'BulkEntryReturnList')]),
    struct('EndBulkEntryTransactionResultV11', [
        _control(V11), _status(), ref('results', 'BulkEntryReturnListV11')]),
    struct('EndBulkEntryTransactionResultV10', [
        _control(V7), _status(), ref('results', 'BulkEntryReturnListV10')]),
]

_ENTRY_BLOCKS = struct('GetListEntryBlocksArgs', [
    _control(), string('form', 255), ref('qualifier', 'KQQualifierStruct'),
    ref('fields', 'KQEntryListFieldList'), ref('sort', 'KQSortList'),
    u32('firstNumber'), u32('secondNumber'), u32('thirdNumber'), ref('flag', 'KQBoolean'),
    u32('wantMatches')])
# Each block is a compressed coding of an entry list: raw bytes, which
# arrive as sent whatever the character sets.
_ENTRY_BLOCKS_RESULT = struct('GetListEntryBlocksResult', [
    _control(), ref('blocks', 'KQEntryBlockList'), u32('count'), u32('matches'), _status()])

_SERVICE_ENTRY = struct('ServiceEntryArgs', [
    _control(), string('form', 255), ref('entryId', 'KQEntryIdList'),
    ref('values', 'KQEntryFieldValueList'), ref('fieldIds', 'KQInternalIdList'),
    u32('wantValues')])

TYPES = [
    *_layouts(_SQL_ACTIVE_LINK, 'GetListSQLForActiveLinkArgsV11', 'GetListSQLForActiveLinkArgsV8'),
    *_layouts(_PROCESS_ACTIVE_LINK, 'ExecuteProcessForActiveLinkArgsV11',
              'ExecuteProcessForActiveLinkArgsV8'),
    *_layouts(_XML_ENTRY, 'XMLEntryArgsV11', 'XMLEntryArgsV9'),
    *_layouts(_XML_SET_ENTRY, 'XMLSetEntryArgsV11', 'XMLSetEntryArgsV9'),
    *_layouts(_XML_DELETE_ENTRY, 'XMLDeleteEntryArgsV11', 'XMLDeleteEntryArgsV9'),
    *_layouts(_XML_RESULT, 'XMLEntryResultV11', 'XMLEntryResultV9'),
    *_layouts(_CURRENCY_RATIO_SETS, 'GetMultipleCurrencyRatioSetsArgsV11',
              'GetMultipleCurrencyRatioSetsArgsV9'),
    _OBJECT_NAMES, with_control(_OBJECT_NAMES, 'ObjectNameListResultV11', V11),
    *_BULK_TYPES,
    _ENTRY_BLOCKS, with_control(_ENTRY_BLOCKS, 'GetListEntryBlocksArgsV11', V11),
    _ENTRY_BLOCKS_RESULT, with_control(_ENTRY_BLOCKS_RESULT, 'GetListEntryBlocksResultV11', V11),
    _SERVICE_ENTRY,
    _ENTRY_POINTS, _ENTRY_POINTS_V12,
    with_control(_ENTRY_POINTS_V12, 'GetMultipleEntryPointsArgsV11', V11),
    with_control(_ENTRY_POINTS_V12, 'GetMultipleEntryPointsArgsV10', V7),
    _ENTRY_POINTS_RESULT, _ENTRY_POINTS_RESULT_V12,
    with_control(_ENTRY_POINTS_RESULT_V12, 'GetMultipleEntryPointsResultV11', V11),
    with_control(_ENTRY_POINTS_RESULT_V12, 'GetMultipleEntryPointsResultV10', V7),
]
