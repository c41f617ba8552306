"""Procedure records of entries: read, create, change, merge, delete, count
and search the entries of a form, run SQL on the server, and the reply of
the first form of client-managed transactions.

Most records keep one member list through every protocol version; their
older layouts differ only in the control record and, in version 7, in a
form name of at most 31 characters. Members described as the caller's
numbers, option words and flags travel exactly as the exported call got
them."""
from wire_model import counted, i32, ref, string, struct, u32, variant, with_control

CURRENT, V11, V7 = 'RPCControlStruct', 'RPCControlStructV11', 'RPCControlStructV7'
FORM_NAME_BOUND = 255
FORM_NAME_BOUND_V7 = 31


def _control(layout=CURRENT):
    return ref('control', layout)


def _form(bound=FORM_NAME_BOUND):
    return string('form', bound)


def _status():
    return ref('status', 'KQStatusList')


def _older_args(newest, v11, v8, v7, v7_replace=None):
    """The layouts of versions 11, 8-10 and 7 of an argument record: other
    control records, and the short form name of version 7."""
    oldest = {'control': _control(V7), 'form': _form(FORM_NAME_BOUND_V7)}
    oldest.update(v7_replace or {})
    return [with_control(newest, v11, V11), with_control(newest, v8, V7),
            variant(newest, v7, oldest)]


def _older_results(newest, v11, v7):
    return [with_control(newest, v11, V11), with_control(newest, v7, V7)]


_GET_ENTRY = struct('GetEntryArgs', [
    _control(), _form(), ref('entryId', 'KQEntryIdList'),
    ref('fieldIds', 'KQInternalIdList'),
    u32('wantValues')])          # 1 when the caller gave a place for the values

_GET_MULTIPLE = struct('GetMultipleEntriesArgs', [
    _control(), _form(), ref('entryIds', 'KQEntryIdListList'),
    ref('fieldIds', 'KQInternalIdList'), u32('wantValues')])

_GET_BLOB = struct('GetEntryBLOBArgs', [
    _control(), _form(), ref('entryId', 'KQEntryIdList'), ref('fieldId', 'KQInternalId')])

_ENTRY_VALUES = struct('EntryValuesResult', [
    _control(), ref('values', 'KQEntryFieldValueList'), _status()])

# A reply may come in chunks; the two counts let the caller join them.
_MULTIPLE_RESULT = struct('GetMultipleEntriesResult', [
    _control(), ref('existList', 'KQBooleanList'),
    ref('values', 'KQEntryFieldValueListList'),
    i32('chunkValueCount'),      # values in this chunk, a split text counting twice
    i32('valuesPerEntry'),
    _status()])

_SET_MEMBERS = [
    _control(), _form(), ref('entryId', 'KQEntryIdList'),
    ref('values', 'KQEntryFieldValueList'),
    ref('time', 'KQTimestamp'), u32('option')]
_SET_ENTRY = struct('SetEntryArgs', _SET_MEMBERS)

_SET_GET_ENTRY = struct('SetGetEntryArgs', _SET_MEMBERS + [
    ref('fieldIds', 'KQInternalIdList'), u32('wantValues')])
# The only reply here with two status lists: the change's, then the read's.
_SET_GET_RESULT = struct('SetGetEntryResult', [
    _control(), ref('values', 'KQEntryFieldValueList'),
    ref('status', 'KQStatusList'), ref('getStatus', 'KQStatusList')])

_CREATE_ENTRY = struct('CreateEntryArgs', [
    _control(), _form(), ref('values', 'KQEntryFieldValueList')])

_ENTRY_ID_RESULT = struct('EntryIdResult', [
    _control(), ref('entryId', 'KQEntryIdType'), _status()])

_DELETE_ENTRY = struct('DeleteEntryArgs', [
    _control(), _form(), ref('entryId', 'KQEntryIdList'), u32('option')])

# A merge without a qualifier from the caller sends one whose operation is 0.
_MERGE_ENTRY = struct('MergeEntryArgs', [
    _control(), _form(), ref('values', 'KQEntryFieldValueList'), u32('mergeType'),
    ref('qualifier', 'KQQualifierStruct'), u32('secondOption')])
_MERGE_ENTRY_V12 = variant(_MERGE_ENTRY, 'MergeEntryArgsV12', drop=('qualifier', 'secondOption'))

_GET_LIST_ENTRY = struct('GetListEntryArgs', [
    _control(), _form(), ref('qualifier', 'KQQualifierStruct'),
    ref('fields', 'KQEntryListFieldList'), ref('sort', 'KQSortList'),
    u32('firstNumber'), u32('secondNumber'), ref('flag', 'KQBoolean'),
    u32('wantMatches')])
_GET_LIST_ENTRY_V10 = with_control(_GET_LIST_ENTRY, 'GetListEntryArgsV10', V7)
# Versions 8 and 9 know no one-byte flag; version 7 no number of matches.
_GET_LIST_ENTRY_V8 = variant(_GET_LIST_ENTRY_V10, 'GetListEntryArgsV8', drop=('flag',))
_GET_LIST_ENTRY_V7 = variant(_GET_LIST_ENTRY_V8, 'GetListEntryArgsV7', {
    'form': _form(FORM_NAME_BOUND_V7),
    'qualifier': ref('qualifier', 'KQQualifierStructV7')}, drop=('wantMatches',))

_GET_LIST_RESULT = struct('GetListEntryResult', [
    _control(), ref('entries', 'KQEntryListList'),
    u32('matches'),              # read from the first chunk only
    _status()])

_GET_LIST_FIELDS_RESULT_V7 = struct('GetListEntryWithFieldsResultV7', [
    _control(V7), ref('entries', 'KQEntryListFieldValueList'), u32('matches'),
    i32('unused'),               # decoded, never read
    i32('valuesPerEntry'),       # joins an entry split between two chunks
    _status()])

_GET_ONE_ENTRY = struct('GetOneEntryWithFieldsArgs', [
    _control(), _form(), ref('qualifier', 'KQQualifierStruct'),
    ref('fields', 'KQEntryListFieldList'), ref('sort', 'KQSortList'),
    ref('flag', 'KQBoolean'), u32('wantMatches')])
_GET_ONE_RESULT = struct('GetOneEntryWithFieldsResult', [
    _control(), ref('entries', 'KQEntryListFieldValueList'), u32('matches'), _status()])

_STATISTICS = struct('GetEntryStatisticsArgs', [
    _control(), _form(), ref('qualifier', 'KQQualifierStruct'),
    ref('target', 'KQFieldValueOrArithStruct'), u32('statistic'),
    ref('groupBy', 'KQInternalIdList')])
_STATISTICS_RESULT = struct('GetEntryStatisticsResult', [
    _control(), ref('results', 'KQStatisticsResultList'), _status()])

_GET_LIST_SQL = struct('GetListSQLArgs', [
    _control(), string('command'), u32('number'), u32('wantMatches')])
_GET_LIST_SQL_RESULT = struct('GetListSQLResult', [
    _control(), ref('rows', 'KQValueListList'), u32('matches'), _status()])

_SQL_ACTIVE_LINK_RESULT = struct('GetListSQLForActiveLinkResult', [
    _control(), ref('rows', 'KQValueListList'), u32('matches'),
    counted('returnedCommand', 'returnedCommandLength'), _status()])

TYPES = [
    _GET_ENTRY,
    *_older_args(_GET_ENTRY, 'GetEntryArgsV11', 'GetEntryArgsV8', 'GetEntryArgsV7'),
    _GET_MULTIPLE,
    *_older_args(_GET_MULTIPLE, 'GetMultipleEntriesArgsV11', 'GetMultipleEntriesArgsV8',
                 'GetMultipleEntriesArgsV7'),
    _GET_BLOB,
    *_older_args(_GET_BLOB, 'GetEntryBLOBArgsV11', 'GetEntryBLOBArgsV8', 'GetEntryBLOBArgsV7'),
    _ENTRY_VALUES,
    *_older_results(_ENTRY_VALUES, 'GetEntryResultV11', 'GetEntryResultV7'),
    _MULTIPLE_RESULT,
    *_older_results(_MULTIPLE_RESULT, 'GetMultipleEntriesResultV11', 'GetMultipleEntriesResultV7'),

    _SET_ENTRY,
    *_older_args(_SET_ENTRY, 'SetEntryArgsV11', 'SetEntryArgsV8', 'SetEntryArgsV7'),
    _SET_GET_ENTRY, _SET_GET_RESULT,
    _CREATE_ENTRY,
    *_older_args(_CREATE_ENTRY, 'CreateEntryArgsV11', 'CreateEntryArgsV8', 'CreateEntryArgsV7'),
    _ENTRY_ID_RESULT,
    *_older_results(_ENTRY_ID_RESULT, 'EntryIdResultV11', 'EntryIdResultV7'),
    _DELETE_ENTRY,
    *_older_args(_DELETE_ENTRY, 'DeleteEntryArgsV11', 'DeleteEntryArgsV8', 'DeleteEntryArgsV7'),
    _MERGE_ENTRY, _MERGE_ENTRY_V12,
    *_older_args(_MERGE_ENTRY_V12, 'MergeEntryArgsV11', 'MergeEntryArgsV8', 'MergeEntryArgsV7'),

    _GET_LIST_ENTRY,
    with_control(_GET_LIST_ENTRY, 'GetListEntryArgsV11', V11),
    _GET_LIST_ENTRY_V10, _GET_LIST_ENTRY_V8, _GET_LIST_ENTRY_V7,
    _GET_LIST_RESULT,
    with_control(_GET_LIST_RESULT, 'GetListEntryResultV11', V11),
    with_control(_GET_LIST_RESULT, 'GetListEntryResultV8', V7),
    variant(_GET_LIST_RESULT, 'GetListEntryResultV7', {
        'control': _control(V7), 'entries': ref('entries', 'KQEntryListListV7')}),
    _GET_LIST_FIELDS_RESULT_V7,
    _GET_ONE_ENTRY, _GET_ONE_RESULT,

    _STATISTICS,
    *_older_args(_STATISTICS, 'GetEntryStatisticsArgsV11', 'GetEntryStatisticsArgsV8',
                 'GetEntryStatisticsArgsV7', {
                     'qualifier': ref('qualifier', 'KQQualifierStructV7'),
                     'target': ref('target', 'KQFieldValueOrArithStructV7')}),
    _STATISTICS_RESULT,
    *_older_results(_STATISTICS_RESULT, 'GetEntryStatisticsResultV11', 'GetEntryStatisticsResultV7'),

    _GET_LIST_SQL,
    *_older_results(_GET_LIST_SQL, 'GetListSQLArgsV11', 'GetListSQLArgsV7'),
    _GET_LIST_SQL_RESULT,
    *_older_results(_GET_LIST_SQL_RESULT, 'GetListSQLResultV11', 'GetListSQLResultV7'),
    _SQL_ACTIVE_LINK_RESULT,
    *_older_results(_SQL_ACTIVE_LINK_RESULT, 'GetListSQLForActiveLinkResultV11',
                    'GetListSQLForActiveLinkResultV8'),

    # Protocols 14 to 17 answer the start of a client-managed transaction
    # with its id and the statuses in the filter form.
    struct('BeginClientManagedTransactionResultV14', [
        _control(), counted('transactionId', 'transactionIdLength'),
        ref('status', 'KQFilterStatusList')]),
]
