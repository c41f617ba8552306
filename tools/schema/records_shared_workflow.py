"""Older layouts that filters, escalations and active links share: the
records of these objects changed alike from version 11 down.

Version 11 brought its control record and owner names of 31 characters (in
the requests) or in the access-name form (in the replies); 10 and older use
the version-7 control record; versions 9 and 8 (filters and escalations) or
8 alone (active links) new action-list layouts, each derived from the
version-10 layout; 7 the older forms and condition layouts and 31-character
names in the requests.

A helper module: it declares no types of its own."""
from wire_model import ref, string, variant, with_control


def actions(layout):
    """The if-action and else-action lists in another layout."""
    return {name: ref(name, layout) for name in ('ifActions', 'elseActions')}


def names(layout, members):
    """Members that all take one named layout."""
    return {name: ref(name, layout) for name in members}


def _older(v12, record, v11_members, action_list, action_versions, v7_members=None):
    """Versions 11 down to 7 of a record from its version-12 layout, newest
    first. `action_list` names the action-list family; each version in
    `action_versions` takes its own layout of it. Version 7 comes only with
    `v7_members`, derived from version 8."""
    v11 = variant(v12, record + 'V11', {'control': ref('control', 'RPCControlStructV11'),
                                        **v11_members})
    v10 = with_control(v11, record + 'V10', 'RPCControlStructV7')
    older = [variant(v10, record + 'V%d' % version, actions(action_list + 'V%d' % version))
             for version in action_versions]
    layouts = [v11, v10, *older]
    if v7_members is not None:
        v8 = layouts[-1]
        layouts.append(variant(v8, record + 'V7', {
            'forms': ref('forms', 'WorkflowConnectWireV7'),
            'query': ref('query', 'KQQualifierStructV7'),
            **v7_members,
            **actions(action_list + 'V7')}))
    return layouts


def older_get_layouts(v12, record, action_list, action_versions):
    """The get reply of one object, versions 11 to 7."""
    return _older(v12, record, names('KQAccessNameType', ('owner', 'lastChanger')),
                  action_list, action_versions, {})


def older_multiple_layouts(v12, record, action_list_list, action_versions):
    """The get-several reply, versions 11 to 8."""
    return _older(v12, record, names('KQAccessNameList', ('owners', 'lastChangers')),
                  action_list_list, action_versions)


def older_change_layouts(v12, record, action_list, action_versions):
    """A change or create request, versions 11 to 7."""
    return _older(v12, record, {'owner': string('owner', 31)}, action_list, action_versions,
                  {'name': string('name', 31), 'newName': string('newName', 31)})
