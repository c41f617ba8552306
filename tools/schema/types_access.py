"""Access: permissions (whose layout the sort lists share), and the group,
role and user information of the list calls, in the layouts of every
protocol version range. Members in wire order; an older layout shares the
memory of a newer one wherever its members allow."""
from wire_model import noted, codes, list_of, ref, string, struct, typedef, u32, variant

PERMISSION = codes('KQ_PERMISSION_', 'Permissions of a group (KQPermissionStruct.permissions).',
                   NONE=0, VIEW=1, CHANGE=2)
SORT = codes('KQ_SORT_', 'Sort orders of a KQSortList item (its second member).',
             ASCENDING=1, DESCENDING=2)
GROUP_TYPE = codes('KQ_GROUP_TYPE_', 'Group types (KQGroupInfoStruct.groupType).',
                   VIEW=1, CHANGE=2)
CODES = [PERMISSION, SORT, GROUP_TYPE]

_GROUP = struct('KQGroupInfoStruct', [
    ref('groupId', 'KQInternalId'), u32('groupType'), ref('groupName', 'KQNameList'),
    u32('word4'), ref('id5', 'KQInternalId'), u32('word6')],
    doc='group type: 1 view, 2 change; the last three members are carried as they come')
_GROUP_V10 = variant(_GROUP, 'KQGroupInfoStructV10', {
    'groupName': ref('groupName', 'KQAccessNameList')}, drop=('id5', 'word6'))

_ROLE = struct('KQRoleInfoStruct', [ref('roleId', 'KQInternalId'), ref('roleName', 'KQNameType'),
                                    u32('word3')])

_USER = struct('KQUserInfoStruct', [
    ref('userName', 'KQNameTypeV8'), ref('connectTime', 'KQTimestamp'),
    ref('lastAccess', 'KQTimestamp'), u32('defaultNotifyMech'), string('emailAddr')])
_USER_V10 = variant(_USER, 'KQUserInfoStructV10', {'userName': ref('userName', 'KQAccessNameType')})

TYPES = [
    struct('KQPermissionStruct', [ref('groupId', 'KQInternalId'),
                                  noted(u32('permissions'), '0 to 2 (128); in a sort list 1 or 2 '
                                        '(153)')],
           doc='permission of a group: 0 none, 1 view, 2 change; as a sort item, '
               'a field id and 1 ascending or 2 descending'),
    list_of('KQPermissionList', 'KQPermissionStruct'),
    typedef('KQSortList', 'KQPermissionList'),
    list_of('KQPermissionListList', 'KQPermissionList'),
    typedef('KQSortListList', 'KQPermissionListList'),

    _GROUP,
    variant(_GROUP, 'KQGroupInfoStructV15', drop=('word6',), memory_of='KQGroupInfoStruct'),
    variant(_GROUP, 'KQGroupInfoStructV12', {'groupName': ref('groupName', 'KQNameListV8')},
            drop=('id5', 'word6')),
    _GROUP_V10,
    variant(_GROUP_V10, 'KQGroupInfoStructV7', drop=('word4',), memory_of='KQGroupInfoStructV10'),
    list_of('KQGroupInfoList', 'KQGroupInfoStruct'),
    list_of('KQGroupInfoListV15', 'KQGroupInfoStructV15', memory_of='KQGroupInfoList'),
    list_of('KQGroupInfoListV12', 'KQGroupInfoStructV12'),
    list_of('KQGroupInfoListV10', 'KQGroupInfoStructV10'),
    list_of('KQGroupInfoListV7', 'KQGroupInfoStructV7', memory_of='KQGroupInfoListV10'),

    _ROLE,
    variant(_ROLE, 'KQRoleInfoStructV10', {'roleName': ref('roleName', 'KQNameTypeV8')},
            memory_of='KQRoleInfoStruct'),
    list_of('KQRoleInfoList', 'KQRoleInfoStruct'),
    list_of('KQRoleInfoListV10', 'KQRoleInfoStructV10', memory_of='KQRoleInfoList'),

    _USER, _USER_V10,
    variant(_USER_V10, 'KQUserInfoStructV8', memory_of='KQUserInfoStructV10'),
    variant(_USER_V10, 'KQUserInfoStructV7', memory_of='KQUserInfoStructV10'),
    list_of('KQUserInfoList', 'KQUserInfoStruct'),
    list_of('KQUserInfoListV10', 'KQUserInfoStructV10'),
    list_of('KQUserInfoListV8', 'KQUserInfoStructV8', memory_of='KQUserInfoListV10'),
    list_of('KQUserInfoListV7', 'KQUserInfoStructV7', memory_of='KQUserInfoListV10'),
]
