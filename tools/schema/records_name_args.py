"""Small argument records that many procedures share: an object name alone,
a name with a number, a delete request, a list of names with a mask and a
time stamp, a time stamp alone and a number alone; and the results that
carry a list of names.

Names grew from 31 to 255 characters with protocol version 8; the control
record changed with versions 11 and 12."""
from wire_model import ref, string, struct, u32, variant, with_control

_NAME = struct('NameArgs', [ref('control', 'RPCControlStruct'), string('name', 255)])

# For a get procedure the number is its wanted-output mask, for a delete
# the caller's delete option, for a task get the caller's number.
_OBJECT_NAME = struct('ObjectNameArgs', [ref('control', 'RPCControlStruct'),
                                         string('name', 255), u32('number')])

_DELETE_OBJECT = struct('DeleteObjectArgs', [ref('control', 'RPCControlStruct'),
                                             string('name', 255),
                                             u32('deleteOption'),
                                             string('objectText'),
                                             string('spareText')])

_GET_MULTIPLE = struct('GetMultipleObjectsArgs', [ref('control', 'RPCControlStruct'),
                                                  ref('names', 'KQNameList'),
                                                  u32('wantedMask'),
                                                  ref('changedSince', 'KQTimestamp')])
_GET_MULTIPLE_V12 = variant(_GET_MULTIPLE, 'GetMultipleObjectsArgsV12',
                            {'names': ref('names', 'KQNameListV8')})


def _names_result(name, control, names):
    return struct(name, [ref('control', control), ref('names', names),
                         ref('status', 'KQStatusList')])


TYPES = [
    _NAME,
    with_control(_NAME, 'NameArgsV8', 'RPCControlStructV7'),
    variant(_NAME, 'NameArgsV7', {'control': ref('control', 'RPCControlStructV7'),
                                  'name': string('name', 31)}),
    with_control(_NAME, 'GetListNameByValuesArgsV11', 'RPCControlStructV11'),
    struct('GetListNameByValuesArgs', [ref('control', 'RPCControlStruct'),
                                       string('name', 255),
                                       ref('values', 'KQFieldValueList')]),

    _OBJECT_NAME,
    with_control(_OBJECT_NAME, 'ObjectNameArgsV11', 'RPCControlStructV11'),
    with_control(_OBJECT_NAME, 'ObjectNameArgsV8', 'RPCControlStructV7'),
    variant(_OBJECT_NAME, 'ObjectNameArgsV7', {'control': ref('control', 'RPCControlStructV7'),
                                               'name': string('name', 31)}),

    _DELETE_OBJECT,

    _GET_MULTIPLE,
    _GET_MULTIPLE_V12,
    with_control(_GET_MULTIPLE_V12, 'GetMultipleObjectsArgsV11', 'RPCControlStructV11'),
    with_control(_GET_MULTIPLE_V12, 'GetMultipleObjectsArgsV8', 'RPCControlStructV7'),

    struct('TimestampArgsV7', [ref('control', 'RPCControlStructV7'),
                               ref('timestamp', 'KQTimestamp')]),
    struct('FlagArgs', [ref('control', 'RPCControlStruct'), u32('flag')]),

    # Name lists in replies: 31-byte names before version 8, then counted
    # texts, fixed 255-byte names from version 12 and strings from 15.
    _names_result('AccessNameListResultV7', 'RPCControlStructV7', 'KQAccessNameList'),
    _names_result('ObjectNameListResultV8', 'RPCControlStructV7', 'KQCountedStringList'),
    _names_result('GetListAlertUserResultV11', 'RPCControlStructV11', 'KQAccessNameList'),
    _names_result('NameListResult', 'RPCControlStruct', 'KQNameListV8'),
    _names_result('NameStringListResult', 'RPCControlStruct', 'KQNameList'),
]
