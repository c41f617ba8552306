"""Procedure records shared by many procedures: the control record alone,
the status-only result and the byte-string result."""
from wire_model import gathered_counted, raw_counted, ref, struct, with_control

_CONTROL_ARGS = struct('ControlArgs', [ref('control', 'RPCControlStruct')])
_STATUS_RESULT = struct('StatusResult', [ref('control', 'RPCControlStruct'),
                                         ref('status', 'KQStatusList')])
# The bytes of the reply travel unconverted; the calling code interprets them.
# In the newest layout a transfer (an attachment download) may take them
# straight into what it gathers; the older layouts reach the calls converted
# into it, so their bytes are decoded into blocks of their own.
_BUFFER_RESULT_PLAIN = struct('BufferResult', [ref('control', 'RPCControlStruct'),
                                               *raw_counted('data', 'dataLength'),
                                               ref('status', 'KQStatusList')])
_BUFFER_RESULT = struct('BufferResult', [ref('control', 'RPCControlStruct'),
                                         *gathered_counted('data', 'dataLength'),
                                         ref('status', 'KQStatusList')])

TYPES = [
    _CONTROL_ARGS,
    with_control(_CONTROL_ARGS, 'ControlArgsV11', 'RPCControlStructV11'),
    with_control(_CONTROL_ARGS, 'ControlArgsV7', 'RPCControlStructV7'),
    _STATUS_RESULT,
    with_control(_STATUS_RESULT, 'StatusResultV11', 'RPCControlStructV11'),
    with_control(_STATUS_RESULT, 'StatusResultV7', 'RPCControlStructV7'),
    _BUFFER_RESULT,
    with_control(_BUFFER_RESULT_PLAIN, 'BufferResultV11', 'RPCControlStructV11'),
    with_control(_BUFFER_RESULT_PLAIN, 'BufferResultV7', 'RPCControlStructV7'),
]
