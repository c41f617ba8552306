"""Records of the server's settings and statistics, full-text settings,
the caller's rights, application states, processes run on the server, the
server-side menu file, query-menu expansion, deleting several fields,
export and import, and four procedures no call of the library issues.

The control record changed with protocol versions 11 and 12. Export items
changed with version 8, the export control record joined the export
arguments with version 10, and version 15 added the export option and the
two trailing import texts. Version 18 added the item limit and the match
count to the query-menu expansion."""
from wire_model import (NO_BOUND, counted, i32, raw_counted, ref, string, struct, u32, variant,
                        with_control)


def _three(base, v11_name, v7_name, v7_control='RPCControlStructV7'):
    """The newest layout and its two older ones, which differ only in the
    control record."""
    return [base, with_control(base, v11_name, 'RPCControlStructV11'),
            with_control(base, v7_name, v7_control)]


# Settings as tag and value pairs, prepared by the calling code.
_SET_SERVER_INFO = struct('SetServerInfoArgs', [ref('control', 'RPCControlStruct'),
                                                ref('settings', 'KQServerInfoList')])
_GET_FULL_TEXT = struct('GetFullTextInfoResult', [ref('control', 'RPCControlStruct'),
                                                  ref('settings', 'KQFullTextInfoList'),
                                                  ref('status', 'KQStatusList')])
_SET_FULL_TEXT = struct('SetFullTextInfoArgs', [ref('control', 'RPCControlStruct'),
                                                ref('settings', 'KQFullTextInfoList')])

# From protocol version 18 the reply is three words instead (UintTripleResult).
_VERIFY_USER_V12 = struct('VerifyUserResultV12', [ref('control', 'RPCControlStruct'),
                                                  ref('adminFlag', 'KQBoolean'),
                                                  ref('subAdminFlag', 'KQBoolean'),
                                                  ref('customizeFlag', 'KQBoolean'),
                                                  ref('status', 'KQStatusList')])

_GET_APP_STATE = struct('GetApplicationStateResult', [ref('control', 'RPCControlStruct'),
                                                      ref('state', 'KQNameTypeV8'),
                                                      ref('status', 'KQStatusList')])
_SET_APP_STATE = struct('SetApplicationStateArgs', [ref('control', 'RPCControlStruct'),
                                                    ref('name', 'KQNameTypeV8'),
                                                    ref('state', 'KQNameTypeV8')])

# The word is 1 when the caller wants the return status or the output.
_EXECUTE_PROCESS = struct('ExecuteProcessArgs', [ref('control', 'RPCControlStruct'),
                                                 string('command', NO_BOUND),
                                                 u32('wantResult')])
_EXECUTE_RESULT = struct('ExecuteProcessResult', [ref('control', 'RPCControlStruct'),
                                                  i32('returnStatus'),
                                                  counted('output', 'outputLength'),
                                                  ref('status', 'KQStatusList')])
_EXECUTE_AL_RESULT = struct('ExecuteProcessForActiveLinkResult',
                            [ref('control', 'RPCControlStruct'),
                             i32('returnStatus'),
                             counted('output', 'outputLength'),
                             counted('returnedCommand', 'returnedCommandLength'),
                             ref('status', 'KQStatusList')])

_GET_MENU_FILE = struct('GetMenuFileArgs', [ref('control', 'RPCControlStruct'),
                                            string('fileName', NO_BOUND)])

# The query menu lies inside the record; the two words follow all of it.
_EXPAND_ARGS = struct('ExpandCharMenuArgs', [ref('control', 'RPCControlStruct'),
                                             ref('query', 'KQCharMenuQueryStruct'),
                                             u32('maxItems'),
                                             u32('wantMatchCount')])
_EXPAND_ARGS_V15 = variant(_EXPAND_ARGS, 'ExpandCharMenuArgsV15', drop=('maxItems', 'wantMatchCount'))
_EXPAND_ARGS_V12 = variant(_EXPAND_ARGS_V15, 'ExpandCharMenuArgsV12',
                           {'query': ref('query', 'KQCharMenuQueryStructV10')})
_EXPAND_ARGS_V10 = with_control(_EXPAND_ARGS_V12, 'ExpandCharMenuArgsV10', 'RPCControlStructV7')
_EXPAND_RESULT = struct('ExpandCharMenuResult', [ref('control', 'RPCControlStruct'),
                                                 ref('items', 'KQCharMenuList'),
                                                 u32('matchCount'),
                                                 ref('status', 'KQStatusList')])
_EXPAND_RESULT_V15 = variant(_EXPAND_RESULT, 'ExpandCharMenuResultV15', drop=('matchCount',))
_EXPAND_RESULT_V12 = variant(_EXPAND_RESULT_V15, 'ExpandCharMenuResultV12',
                             {'items': ref('items', 'KQCharMenuListV10')})
_EXPAND_RESULT_V10 = with_control(_EXPAND_RESULT_V12, 'ExpandCharMenuResultV10', 'RPCControlStructV7')

_DELETE_FIELDS = struct('DeleteMultipleFieldsArgs', [ref('control', 'RPCControlStruct'),
                                                     string('formName', 255),
                                                     ref('ids', 'KQInternalIdList'),
                                                     u32('deleteOption')])

# The word after the display tag and the export option are the caller's,
# passed through.
_EXPORT = struct('ExportArgs', [ref('control', 'RPCControlStruct'),
                                ref('items', 'KQStructItemList'),
                                string('displayTag', 255),
                                u32('displayTagWord'),
                                ref('exportControl', 'KQExportControlStruct'),
                                u32('exportOption')])
_EXPORT_V12 = variant(_EXPORT, 'ExportArgsV12', drop=('exportOption',))
_EXPORT_V10 = with_control(_EXPORT_V12, 'ExportArgsV10', 'RPCControlStructV7')

# The import text is prepared (and for newer servers compressed) by the
# calling code: it travels unconverted, one chunk per request. For the
# unimport the items name what to remove.
_IMPORT_COMMON = struct('ImportCommonArgs', [ref('control', 'RPCControlStruct'),
                                             ref('items', 'KQStructItemList'),
                                             *raw_counted('data', 'dataLength'),
                                             u32('importOption')])
# The first trailing text is the caller's; the second is always sent null.
_IMPORT = variant(_IMPORT_COMMON, 'ImportArgs',
                  append=(string('callerText', NO_BOUND), string('spareText', NO_BOUND)))

# The records of procedures 26, 27, 28 and 58 are kept in their wire shape
# only: no call of the library fills them.
_PROC58 = struct('Proc58Args', [ref('control', 'RPCControlStruct'),
                                u32('word1'), u32('word2'),
                                string('name', 255),
                                ref('id', 'KQInternalId'),
                                counted('text', 'textLength')])

TYPES = [
    *_three(_SET_SERVER_INFO, 'SetServerInfoArgsV11', 'SetServerInfoArgsV7'),
    *_three(_GET_FULL_TEXT, 'GetFullTextInfoResultV11', 'GetFullTextInfoResultV7'),
    *_three(_SET_FULL_TEXT, 'SetFullTextInfoArgsV11', 'SetFullTextInfoArgsV7'),
    *_three(_VERIFY_USER_V12, 'VerifyUserResultV11', 'VerifyUserResultV7'),
    *_three(_GET_APP_STATE, 'GetApplicationStateResultV11', 'GetApplicationStateResultV10'),
    *_three(_SET_APP_STATE, 'SetApplicationStateArgsV11', 'SetApplicationStateArgsV10'),
    *_three(_EXECUTE_PROCESS, 'ExecuteProcessArgsV11', 'ExecuteProcessArgsV7'),
    *_three(_EXECUTE_RESULT, 'ExecuteProcessResultV11', 'ExecuteProcessResultV7'),
    *_three(_EXECUTE_AL_RESULT, 'ExecuteProcessForActiveLinkResultV11',
            'ExecuteProcessForActiveLinkResultV8'),
    *_three(_GET_MENU_FILE, 'GetMenuFileArgsV11', 'GetMenuFileArgsV7'),

    _EXPAND_ARGS, _EXPAND_ARGS_V15, _EXPAND_ARGS_V12,
    with_control(_EXPAND_ARGS_V12, 'ExpandCharMenuArgsV11', 'RPCControlStructV11'),
    _EXPAND_ARGS_V10,
    variant(_EXPAND_ARGS_V10, 'ExpandCharMenuArgsV8', {'query': ref('query', 'KQCharMenuQueryStructV8')}),
    variant(_EXPAND_ARGS_V10, 'ExpandCharMenuArgsV7', {'query': ref('query', 'KQCharMenuQueryStructV7')}),
    _EXPAND_RESULT, _EXPAND_RESULT_V15, _EXPAND_RESULT_V12,
    with_control(_EXPAND_RESULT_V12, 'ExpandCharMenuResultV11', 'RPCControlStructV11'),
    _EXPAND_RESULT_V10,
    variant(_EXPAND_RESULT_V10, 'ExpandCharMenuResultV8', {'items': ref('items', 'KQCharMenuListV8')}),
    variant(_EXPAND_RESULT_V10, 'ExpandCharMenuResultV7', {'items': ref('items', 'KQCharMenuListV7')}),

    # Version 7 sends the id-list arguments instead.
    *_three(_DELETE_FIELDS, 'DeleteMultipleFieldsArgsV11', 'DeleteMultipleFieldsArgsV8'),

    _EXPORT, _EXPORT_V12,
    with_control(_EXPORT_V12, 'ExportArgsV11', 'RPCControlStructV11'),
    _EXPORT_V10,
    variant(_EXPORT_V10, 'ExportArgsV8', drop=('exportControl',)),
    struct('ExportArgsV7', [ref('control', 'RPCControlStructV7'),
                            ref('items', 'KQStructItemListV7'),
                            string('displayTag', 31)]),

    _IMPORT,
    *_three(_IMPORT_COMMON, 'ImportCommonArgsV11', 'ImportCommonArgsV8'),
    variant(_IMPORT_COMMON, 'ImportArgsV7', {'control': ref('control', 'RPCControlStructV7'),
                                             'items': ref('items', 'KQStructItemListV7')}),

    struct('Proc26ResultV7', [ref('control', 'RPCControlStructV7'),
                              ref('ids', 'KQInternalIdList'),
                              counted('text1', 'text1Length', 256),
                              counted('text2', 'text2Length'),
                              ref('time', 'KQTimestamp'),
                              ref('name1', 'KQAccessNameType'),
                              ref('name2', 'KQAccessNameType'),
                              counted('text3', 'text3Length'),
                              ref('status', 'KQStatusList')]),
    struct('Proc27ArgsV7', [ref('control', 'RPCControlStructV7'),
                            string('name', 31),
                            u32('word'),
                            string('name2', 31),
                            ref('ids', 'KQInternalIdList'),
                            string('text1', 256),
                            string('text2', NO_BOUND),
                            string('name3', 31),
                            string('text3', NO_BOUND)]),
    struct('Proc28ArgsV7', [ref('control', 'RPCControlStructV7'),
                            string('name', 31),
                            ref('ids', 'KQInternalIdList'),
                            string('text1', 256),
                            string('text2', NO_BOUND),
                            string('name2', 31),
                            string('text3', NO_BOUND)]),
    _PROC58,
    with_control(_PROC58, 'Proc58ArgsV11', 'RPCControlStructV11'),
    variant(_PROC58, 'Proc58ArgsV7', {'control': ref('control', 'RPCControlStructV7'),
                                      'name': string('name', 31)}),
]
