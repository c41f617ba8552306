"""Results and arguments that many procedures share: the id of a created
object, lists of ids, entry ids and names, a triple of numbers, a bare
status list, and the small argument records that carry one fixed name,
one flag, one id or an id list, and the list requests of the workflow
objects.

The control record changed with protocol versions 11 and 12; names grew
from 31 to 255 characters with version 8."""
from wire_model import ref, string, struct, u32, variant, with_control

_ID_RESULT = struct('IdResult', [ref('control', 'RPCControlStruct'),
                                 ref('id', 'KQInternalId'),
                                 ref('status', 'KQStatusList')])
_ID_LIST_RESULT = struct('IdListResult', [ref('control', 'RPCControlStruct'),
                                          ref('ids', 'KQInternalIdList'),
                                          ref('status', 'KQStatusList')])
_ENTRY_ID_LIST_RESULT = struct('EntryIdListResult', [ref('control', 'RPCControlStruct'),
                                                     ref('entryIds', 'KQEntryIdList'),
                                                     ref('status', 'KQStatusList')])
# Names as fixed 255-byte elements.
_NAME_LIST_RESULT_V8 = struct('NameListResultV8', [ref('control', 'RPCControlStructV7'),
                                                   ref('names', 'KQNameListV8'),
                                                   ref('status', 'KQStatusList')])
# The meaning of the three numbers depends on the procedure; the calling
# code unpacks them.
_UINT_TRIPLE_RESULT = struct('UintTripleResult', [ref('control', 'RPCControlStruct'),
                                                  u32('first'), u32('second'), u32('third'),
                                                  ref('status', 'KQStatusList')])

_FIXED_NAME_ARGS = struct('FixedNameArgs', [ref('control', 'RPCControlStruct'),
                                            ref('name', 'KQNameTypeV8')])

# The list-user type, or the caller's flag, depending on the procedure.
_FLAG_ARGS_V7 = struct('FlagArgsV7', [ref('control', 'RPCControlStructV7'), u32('flag')])

# The last word is a wanted-output mask for a get, the delete option for a
# delete.
_FIELD_ID_ARGS_V11 = struct('FieldIdArgsV11', [ref('control', 'RPCControlStructV11'),
                                               string('formName', 255),
                                               ref('id', 'KQInternalId'),
                                               u32('number')])

_ID_LIST_ARGS = struct('IdListArgs', [ref('control', 'RPCControlStruct'),
                                      string('formName', 255),
                                      ref('ids', 'KQInternalIdList'),
                                      u32('wantedMask'),
                                      ref('changedSince', 'KQTimestamp')])

# The form whose workflow objects are listed; the extra word is always 0.
_GET_LIST_WORKFLOW = struct('GetListWorkflowArgs', [ref('control', 'RPCControlStruct'),
                                                    string('formName', 255),
                                                    ref('changedSince', 'KQTimestamp'),
                                                    ref('properties', 'KQPropList'),
                                                    u32('extra')])
_GET_LIST_WORKFLOW_V12 = variant(_GET_LIST_WORKFLOW, 'GetListWorkflowArgsV12', drop=('extra',))

_GET_LIST_OBJECT_V8 = struct('GetListObjectArgsV8', [ref('control', 'RPCControlStructV7'),
                                                     string('formName', 255),
                                                     ref('changedSince', 'KQTimestamp')])

TYPES = [
    _ID_RESULT,
    with_control(_ID_RESULT, 'IdResultV11', 'RPCControlStructV11'),
    _ID_LIST_RESULT,
    _ENTRY_ID_LIST_RESULT,
    with_control(_ENTRY_ID_LIST_RESULT, 'EntryIdListResultV11', 'RPCControlStructV11'),
    with_control(_ENTRY_ID_LIST_RESULT, 'EntryIdListResultV10', 'RPCControlStructV7'),
    _NAME_LIST_RESULT_V8,
    with_control(_NAME_LIST_RESULT_V8, 'NameListResultV11', 'RPCControlStructV11'),
    _UINT_TRIPLE_RESULT,
    # A status list alone, without a control record.
    struct('BareStatusResult', [ref('status', 'KQStatusList')]),

    _FIXED_NAME_ARGS,
    with_control(_FIXED_NAME_ARGS, 'FixedNameArgsV11', 'RPCControlStructV11'),
    with_control(_FIXED_NAME_ARGS, 'FixedNameArgsV10', 'RPCControlStructV7'),
    _FLAG_ARGS_V7,
    _FIELD_ID_ARGS_V11,
    _ID_LIST_ARGS,
    with_control(_ID_LIST_ARGS, 'IdListArgsV11', 'RPCControlStructV11'),

    _GET_LIST_WORKFLOW,
    _GET_LIST_WORKFLOW_V12,
    with_control(_GET_LIST_WORKFLOW_V12, 'GetListWorkflowArgsV11', 'RPCControlStructV11'),
    with_control(_GET_LIST_WORKFLOW_V12, 'GetListWorkflowArgsV10', 'RPCControlStructV7'),
    _GET_LIST_OBJECT_V8,
    variant(_GET_LIST_OBJECT_V8, 'GetListObjectArgsV7', {'formName': string('formName', 31)}),
]
