"""Records of the task and checkpoint procedures (protocol versions 15 to
20): create, change, delete, commit and roll back a task, create, delete and
roll back to a checkpoint, add and remove a task's objects, get a task and
list tasks and checkpoints.

Version 16 codes the trailing numbers unsigned where 15 coded them signed
(the same four bytes on the wire), and gives commit, rollback, checkpoint
creation and rollback to a checkpoint a trailing number sent as 0. The texts
and numbers whose roles the server keeps to itself are carried unchanged."""
from wire_model import i32, ref, string, struct, u32, variant

# Bits of the create request's given-parts mask.
_CREATE_PARTS = (('TEXT', 0x10), ('PROPERTIES', 0x80), ('OBJECTS', 0x100))
# Bits of the change request's given-parts mask.
_SET_PARTS = (('NAME', 0x1), ('TEXT', 0x8), ('SECOND_TEXT', 0x20), ('PROPERTIES', 0x80))

CONSTANTS = ([('KQ_TASK_CREATE_' + part, bit) for part, bit in _CREATE_PARTS] +
             [('KQ_TASK_SET_' + part, bit) for part, bit in _SET_PARTS])
CONSTANTS_DOC = 'Given parts of the task calls.'

_CONTROL = ref('control', 'RPCControlStruct')


def _signed(base, name, member):
    """The version-15 layout that codes the given trailing number signed."""
    return variant(base, name, {member: i32(member)})


_CREATE = struct('CreateTaskArgs', [
    _CONTROL,
    string('name', 255),
    string('text'),
    ref('objects', 'KQTaskObjectList'),
    ref('properties', 'KQFieldValueList'),
    u32('givenMask'),
])

_SET = struct('SetTaskArgs', [
    _CONTROL,
    string('name', 255),
    string('newName', 255),
    i32('spare'),
    string('text'),
    string('secondText', 255),
    ref('properties', 'KQFieldValueList'),
    u32('givenMask'),
])

_TASK_NAME = struct('TaskNameArgs', [_CONTROL, string('name', 255), string('text'),
                                     u32('spare')])

_CREATE_CHECKPOINT = struct('CreateCheckpointArgs', [
    _CONTROL,
    string('taskName', 255),
    string('checkpointName', 255),
    string('text'),
    ref('properties', 'KQFieldValueList'),
    u32('spare'),
])

_ROLLBACK_TO_CHECKPOINT = struct('RollbackToCheckpointArgs', [
    _CONTROL,
    string('taskName', 255),
    string('checkpointName', 255),
    string('text'),
    u32('spare'),
])

# The exported call fills only the control record; the rest goes empty.
_GET_LIST_TASK = struct('GetListTaskArgs', [
    _CONTROL,
    string('name', 255),
    ref('timestamp', 'KQTimestamp'),
    i32('number'),
    u32('secondNumber'),
])

_GET_LIST_CHECKPOINT = struct('GetListCheckpointArgs', [
    _CONTROL,
    string('taskName', 255),
    ref('timestamp', 'KQTimestamp'),
    u32('number'),
])

TYPES = [
    _CREATE,
    _signed(_CREATE, 'CreateTaskArgsV15', 'givenMask'),
    _SET,
    _signed(_SET, 'SetTaskArgsV15', 'givenMask'),
    _TASK_NAME,
    variant(_TASK_NAME, 'TaskNameArgsV15', drop=('spare',)),
    _CREATE_CHECKPOINT,
    variant(_CREATE_CHECKPOINT, 'CreateCheckpointArgsV15', drop=('spare',)),
    struct('DeleteCheckpointArgs', [_CONTROL, string('taskName', 255),
                                    string('checkpointName', 255)]),
    _ROLLBACK_TO_CHECKPOINT,
    # Also the record of procedure 144, which no call of this library issues.
    variant(_ROLLBACK_TO_CHECKPOINT, 'CheckpointNameArgs', drop=('spare',)),
    struct('TaskObjectsArgs', [_CONTROL, string('taskName', 255),
                               ref('objects', 'KQTaskObjectList')]),
    struct('GetTaskArgsV15', [_CONTROL, string('name', 255), i32('number')]),
    struct('GetTaskResult', [_CONTROL, ref('task', 'KQTaskDetailStruct'),
                             ref('status', 'KQStatusList')]),
    _GET_LIST_TASK,
    _signed(_GET_LIST_TASK, 'GetListTaskArgsV15', 'secondNumber'),
    struct('GetListTaskResult', [_CONTROL, ref('tasks', 'KQTaskInfoList'),
                                 ref('status', 'KQStatusList')]),
    _GET_LIST_CHECKPOINT,
    _signed(_GET_LIST_CHECKPOINT, 'GetListCheckpointArgsV15', 'number'),
    struct('GetListCheckpointResult', [_CONTROL, ref('checkpoints', 'KQCheckpointInfoList'),
                                       ref('status', 'KQStatusList')]),
]
