"""Records of the support files attached to definitions, of the user, group
and role lists, and of registering and removing users and groups.

Support-file bytes travel unconverted, one chunk per request or reply. The
registration records carry no control record: they start with this
client's host name, and their reply is a bare status list.

Names grew from 31 to 255 characters with protocol version 12; the control
record changed with versions 11 and 12."""
from wire_model import NO_BOUND, raw_counted, ref, string, struct, u32, variant, with_control


def _layouts(base, name):
    """The layouts V11 (control record of version 11), V8 (control record of
    versions 7 to 10) and V7 (as V8 with a form name of at most 31)."""
    return [base,
            with_control(base, name + 'V11', 'RPCControlStructV11'),
            with_control(base, name + 'V8', 'RPCControlStructV7'),
            variant(base, name + 'V7', {'control': ref('control', 'RPCControlStructV7'),
                                        'formName': string('formName', 31)})]


def _file_key():
    """File type, form name, the id of the object the file belongs to, and
    the file's own id."""
    return [u32('fileType'), string('formName', 255),
            ref('objectId', 'KQInternalId'), ref('fileId', 'KQInternalId')]


# The last word is 1 when the caller passed a file to receive the bytes.
_GET_FILE = struct('GetSupportFileArgs', [ref('control', 'RPCControlStruct'),
                                          *_file_key(), u32('wantFile')])
_GET_FILE_RESULT = struct('GetSupportFileResult', [ref('control', 'RPCControlStruct'),
                                                   ref('timestamp', 'KQTimestamp'),
                                                   *raw_counted('data', 'dataLength'),
                                                   ref('status', 'KQStatusList')])
_SET_FILE = struct('SupportFileArgs', [ref('control', 'RPCControlStruct'),
                                       *_file_key(),
                                       *raw_counted('data', 'dataLength')])
_DELETE_FILE = struct('DeleteSupportFileArgs', [ref('control', 'RPCControlStruct'), *_file_key()])
_LIST_FILES = struct('GetListSupportFileArgs', [ref('control', 'RPCControlStruct'),
                                                u32('fileType'),
                                                string('formName', 255),
                                                ref('objectId', 'KQInternalId'),
                                                ref('changedSince', 'KQTimestamp')])

_LIST_USERS = struct('GetListUserArgs', [ref('control', 'RPCControlStruct'),
                                         u32('listType'),
                                         ref('changedSince', 'KQTimestamp')])
_USERS = struct('GetListUserResult', [ref('control', 'RPCControlStruct'),
                                      ref('users', 'KQUserInfoList'),
                                      ref('status', 'KQStatusList')])

# The password as the group-list call prepares it for the server.
_LIST_GROUPS = struct('GetListGroupArgs', [ref('control', 'RPCControlStruct'),
                                           ref('user', 'KQNameTypeV8'),
                                           string('password', 121)])
_LIST_GROUPS_V11 = variant(_LIST_GROUPS, 'GetListGroupArgsV11',
                           {'control': ref('control', 'RPCControlStructV11'),
                            'user': ref('user', 'KQAccessNameType')})
_LIST_GROUPS_V10 = with_control(_LIST_GROUPS_V11, 'GetListGroupArgsV10', 'RPCControlStructV7')
_GROUPS = struct('GetListGroupResult', [ref('control', 'RPCControlStruct'),
                                        ref('groups', 'KQGroupInfoList'),
                                        ref('status', 'KQStatusList')])


def _with_list(base, name, control, member, list_type):
    return variant(base, name, {'control': ref('control', control), member: ref(member, list_type)})


# A missing password is sent as a null string.
_LIST_ROLES = struct('GetListRoleArgs', [ref('control', 'RPCControlStruct'),
                                         ref('name', 'KQNameTypeV8'),
                                         ref('user', 'KQNameTypeV8'),
                                         string('password', 121)])
_LIST_ROLES_V11 = variant(_LIST_ROLES, 'GetListRoleArgsV11',
                          {'control': ref('control', 'RPCControlStructV11'),
                           'user': ref('user', 'KQAccessNameType')})
_ROLES = struct('GetListRoleResult', [ref('control', 'RPCControlStruct'),
                                      ref('roles', 'KQRoleInfoList'),
                                      ref('status', 'KQStatusList')])

# Registration records. The members whose role is not shown are named for
# the argument of the registration call they carry (the server name being
# the first argument and the port the second).
_REMOVE = struct('UserOrGroupNameArgs', [string('hostName', 65),
                                         string('arg3', 16),
                                         string('name', 255)])
_CREATE_USER = struct('CreateUserArgs', [string('hostName', 65),
                                         string('arg3', 16),
                                         string('name', 255),
                                         string('arg5', 31),
                                         string('arg6', NO_BOUND),
                                         u32('arg8'),
                                         ref('arg7', 'KQInternalIdList'),
                                         string('arg10', NO_BOUND),
                                         string('arg11', 255),
                                         string('arg12', NO_BOUND)])
_CREATE_USER_V10 = variant(_CREATE_USER, 'CreateUserArgsV10',
                           {'name': string('name', 31), 'arg11': string('arg11', 31)})
_CREATE_GROUP = struct('CreateGroupArgs', [string('hostName', 65),
                                           string('arg3', 16),
                                           string('name', 255),
                                           ref('groupId', 'KQInternalId'),
                                           u32('groupType'),
                                           u32('arg7'),
                                           string('arg8', NO_BOUND),
                                           u32('arg9'),
                                           u32('arg10'),
                                           string('arg11', NO_BOUND),
                                           ref('arg12', 'KQInternalId'),
                                           u32('arg13')])
_CREATE_GROUP_V15 = variant(_CREATE_GROUP, 'CreateGroupArgsV15', drop=('arg13',))
_CREATE_GROUP_V14 = variant(_CREATE_GROUP_V15, 'CreateGroupArgsV14', drop=('arg11', 'arg12'))
_CREATE_GROUP_V12 = variant(_CREATE_GROUP_V14, 'CreateGroupArgsV12', drop=('arg9', 'arg10'))
_CREATE_GROUP_V10 = variant(_CREATE_GROUP_V12, 'CreateGroupArgsV10', {'name': string('name', 31)})

TYPES = [
    *_layouts(_GET_FILE, 'GetSupportFileArgs'),
    _GET_FILE_RESULT,
    with_control(_GET_FILE_RESULT, 'GetSupportFileResultV11', 'RPCControlStructV11'),
    with_control(_GET_FILE_RESULT, 'GetSupportFileResultV7', 'RPCControlStructV7'),
    *_layouts(_SET_FILE, 'SupportFileArgs'),
    *_layouts(_DELETE_FILE, 'DeleteSupportFileArgs'),
    *_layouts(_LIST_FILES, 'GetListSupportFileArgs'),

    _LIST_USERS,
    with_control(_LIST_USERS, 'GetListUserArgsV11', 'RPCControlStructV11'),
    with_control(_LIST_USERS, 'GetListUserArgsV8', 'RPCControlStructV7'),
    _USERS,
    _with_list(_USERS, 'GetListUserResultV11', 'RPCControlStructV11', 'users', 'KQUserInfoListV10'),
    _with_list(_USERS, 'GetListUserResultV10', 'RPCControlStructV7', 'users', 'KQUserInfoListV10'),
    _with_list(_USERS, 'GetListUserResultV8', 'RPCControlStructV7', 'users', 'KQUserInfoListV8'),
    _with_list(_USERS, 'GetListUserResultV7', 'RPCControlStructV7', 'users', 'KQUserInfoListV7'),

    _LIST_GROUPS, _LIST_GROUPS_V11, _LIST_GROUPS_V10,
    variant(_LIST_GROUPS_V10, 'GetListGroupArgsV8', {'password': string('password', 31)}),
    variant(_LIST_GROUPS_V10, 'GetListGroupArgsV7', drop=('password',)),
    _GROUPS,
    _with_list(_GROUPS, 'GetListGroupResultV15', 'RPCControlStruct', 'groups', 'KQGroupInfoListV15'),
    _with_list(_GROUPS, 'GetListGroupResultV12', 'RPCControlStruct', 'groups', 'KQGroupInfoListV12'),
    _with_list(_GROUPS, 'GetListGroupResultV11', 'RPCControlStructV11', 'groups', 'KQGroupInfoListV10'),
    _with_list(_GROUPS, 'GetListGroupResultV10', 'RPCControlStructV7', 'groups', 'KQGroupInfoListV10'),
    _with_list(_GROUPS, 'GetListGroupResultV7', 'RPCControlStructV7', 'groups', 'KQGroupInfoListV7'),

    _LIST_ROLES, _LIST_ROLES_V11,
    with_control(_LIST_ROLES_V11, 'GetListRoleArgsV10', 'RPCControlStructV7'),
    _ROLES,
    _with_list(_ROLES, 'GetListRoleResultV12', 'RPCControlStruct', 'roles', 'KQRoleInfoListV10'),
    _with_list(_ROLES, 'GetListRoleResultV11', 'RPCControlStructV11', 'roles', 'KQRoleInfoListV10'),
    _with_list(_ROLES, 'GetListRoleResultV10', 'RPCControlStructV7', 'roles', 'KQRoleInfoListV10'),

    _REMOVE,
    variant(_REMOVE, 'UserOrGroupNameArgsV7', {'name': string('name', 31)}),
    _CREATE_USER, _CREATE_USER_V10,
    variant(_CREATE_USER_V10, 'CreateUserArgsV7', drop=('arg10', 'arg11', 'arg12')),
    _CREATE_GROUP, _CREATE_GROUP_V15, _CREATE_GROUP_V14, _CREATE_GROUP_V12, _CREATE_GROUP_V10,
    variant(_CREATE_GROUP_V10, 'CreateGroupArgsV7', drop=('arg7', 'arg8')),
]
