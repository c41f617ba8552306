"""Workflow actions: the filter action and the active-link action unions in
their five layouts each, and every action record inside them. Members in
wire order. Every older layout has a C type of its own (the version
adapters convert between them), so that any layout can be held inline."""
from wire_model import (codes, i32, list_of, ptr, ref, string, struct, text, u32, union,
                        variant, variant_union)

FILTER_ACTION = codes('KQ_FILTER_ACTION_', 'Filter and escalation actions '
                      '(KQFilterActionStruct.action).',
                      NONE=0, NOTIFY=1, MESSAGE=2, LOG=3, SET_FIELDS=4, PROCESS=5, PUSH_FIELDS=6,
                      SQL=7, GOTO=8, CALL_GUIDE=9, EXIT_GUIDE=10, GOTO_GUIDE_LABEL=11, SERVICE=12)
ACTIVE_LINK_ACTION = codes(
    'KQ_ACTIVE_LINK_ACTION_', 'Active link actions (KQActiveLinkActionStruct.action).',
    NONE=0, MACRO=1, SET_FIELDS=2, PROCESS=3, MESSAGE=4, FIELD_CHARACTERISTICS=5, DDE=6,
    PUSH_FIELDS=7, SQL=8, AUTOMATION=9, OPEN_WINDOW=10, COMMIT_CHANGES=11, CLOSE_WINDOW=12,
    CALL_GUIDE=13, EXIT_GUIDE=14, GOTO_GUIDE_LABEL=15, WAIT=16, GOTO=17, SERVICE=18)
NOTIFY = codes('KQ_NOTIFY_', 'Notification mechanisms (KQFilterActionNotify.notifyMechanism).',
               ALERT=1, EMAIL=2, DEFAULT=3, CROSS_REFERENCE=99)
NOTIFY_FIELDS = codes('KQ_NOTIFY_FIELDS_', 'Fields a notification includes '
                      '(KQFilterActionNotify.fieldIdListType).', NONE=0, ALL=1, LISTED=2,
                      CHANGED=3)
GOTO = codes('KQ_GOTO_', 'Where a goto action goes on (KQGotoActionStruct.tag): the execution '
             'order a field holds, an execution order, or an offset forward or backward.',
             FIELD=1, EXECUTION_ORDER=2, OFFSET_FORWARD=3, OFFSET_BACKWARD=4)
CODES = [FILTER_ACTION, ACTIVE_LINK_ACTION, NOTIFY, NOTIFY_FIELDS, GOTO]

# ------------------------------------------------------------ notification
_NOTIFY = struct('KQFilterActionNotify', [
    string('user', 256), string('notifyText'), u32('notifyPriority'), u32('notifyMechanism'),
    ref('notifyMechanismXRef', 'KQInternalId'), string('subjectText', 256),
    u32('fieldIdListType'), ref('fieldIdList', 'KQInternalIdList'), u32('notifyBehavior'),
    u32('notifyPermission'), ptr('notifyAdvanced', 'KQFilterActionNotifyAdvanced')],
    doc='mechanism: 1 alert, 2 e-mail, 3 default, 99 cross-reference; fields to include: '
        '0 none, 1 all, 2 the list, 3 the changed ones')
_NOTIFY_V8 = variant(_NOTIFY, 'KQFilterActionNotifyV8',
                     drop=('notifyBehavior', 'notifyPermission', 'notifyAdvanced'))
_NOTIFY_V7 = variant(_NOTIFY_V8, 'KQFilterActionNotifyV7',
                     {'notifyText': string('notifyText', 256)})

NOTIFY_TYPES = [
    struct('KQFilterActionNotifyAdvanced', [
        string('from', 256), string('replyTo', 256), string('cc', 256), string('bcc', 256),
        string('organization', 256), string('mailboxName', 256), string('headerTemplate', 256),
        string('footerTemplate', 256), string('contentTemplate', 256),
        u32('reserved1'), u32('reserved2'), u32('reserved3')],
        doc='mail settings of a notification'),
    _NOTIFY, _NOTIFY_V8, _NOTIFY_V7,
]

# ------------------------------------------------------------ field actions
_PUSH_FIELDS = struct('KQPushFieldsStruct', [ref('field', 'KQAssignFieldStruct'),
                                             ref('assign', 'KQAssignStruct')],
                      doc='the target (server, form, entries, field) and the value pushed')

FIELD_ACTION_TYPES = [
    _PUSH_FIELDS,
    variant(_PUSH_FIELDS, 'KQPushFieldsStructV7', {
        'field': ref('field', 'KQAssignFieldStructV7'),
        'assign': ref('assign', 'KQAssignStructV7')}),
    list_of('KQPushFieldsList', 'KQPushFieldsStruct'),
    list_of('KQPushFieldsListV7', 'KQPushFieldsStructV7'),
    struct('KQPushFieldsActionStruct', [ref('pushFieldsList', 'KQPushFieldsList'),
                                        text('sampleServer', 65),
                                        ref('sampleSchema', 'KQNameTypeV8')]),
    struct('KQSetFieldsActionStruct', [ref('fieldList', 'KQFieldAssignList'),
                                       text('sampleServer', 65),
                                       ref('sampleSchema', 'KQNameTypeV8')]),
    struct('KQSQLStruct', [text('server', 65), string('command')]),
    struct('KQGotoActionStruct', [u32('tag'), u32('fieldIdOrValue')],
           doc='1 from a field, 2 absolute execution order, 3 offset forward, 4 offset backward'),
]

# ------------------------------------------------------------ guides and flow
_CALL_GUIDE = struct('KQCallGuideStruct', [
    ref('serverName', 'KQServerNameType'), ref('guideName', 'KQNameTypeV8'), u32('guideMode'),
    ref('guideTableId', 'KQInternalId'), ref('inputValueFieldPairs', 'KQFieldAssignList'),
    ref('outputValueFieldPairs', 'KQFieldAssignList'), ref('sampleServer', 'KQServerNameType'),
    ref('sampleGuide', 'KQNameTypeV8')])
_CALL_GUIDE_V8 = variant(_CALL_GUIDE, 'KQCallGuideStructV8', drop=(
    'inputValueFieldPairs', 'outputValueFieldPairs', 'sampleServer', 'sampleGuide'))
_CALL_GUIDE_V7 = variant(_CALL_GUIDE_V8, 'KQCallGuideStructV7', {
    'guideName': ref('guideName', 'KQAccessNameType')}, drop=('guideTableId',))

FLOW_TYPES = [
    _CALL_GUIDE, _CALL_GUIDE_V8, _CALL_GUIDE_V7,
    struct('KQExitGuideStruct', [ref('closeAll', 'KQBoolean')]),
    struct('KQGotoGuideLabelStruct', [string('label', 128)]),
    struct('KQWaitStruct', [string('continueButtonTitle', 64)]),
    struct('KQSvcActionStruct', [
        ref('serverName', 'KQServerNameType'), ref('serviceSchema', 'KQNameTypeV8'),
        ref('requestIdMap', 'KQInternalId'), ref('inputFieldMapping', 'KQFieldAssignList'),
        ref('outputFieldMapping', 'KQFieldAssignList'), ref('sampleServer', 'KQServerNameType'),
        ref('sampleSchema', 'KQNameTypeV8')]),
]

# ------------------------------------------------------------ macros
_MACRO_PARM = struct('KQMacroParmStruct', [ref('name', 'KQNameTypeV8'), string('value')])
_MACRO = struct('KQActiveLinkMacroStruct', [
    ref('macroName', 'KQNameTypeV8'), string('macroText'), ref('macroParms', 'KQMacroParmList')])

MACRO_TYPES = [
    _MACRO_PARM,
    variant(_MACRO_PARM, 'KQMacroParmStructV7', {'name': ref('name', 'KQAccessNameType')}),
    list_of('KQMacroParmList', 'KQMacroParmStruct'),
    list_of('KQMacroParmListV7', 'KQMacroParmStructV7'),
    _MACRO,
    variant(_MACRO, 'KQActiveLinkMacroStructV7', {
        'macroName': ref('macroName', 'KQAccessNameType'),
        'macroParms': ref('macroParms', 'KQMacroParmListV7')}),
]

# ------------------------------------------------------------ windows
_FIELD_CHARS = struct('KQFieldCharacteristicsStruct', [
    u32('option'), ref('fieldId', 'KQInternalId'), string('charMenu', 255),
    ref('props', 'KQPropList'), u32('focus'), u32('accessOption')])
_FIELD_CHARS_V8 = variant(_FIELD_CHARS, 'KQFieldCharacteristicsStructV8', drop=('option',))
_OPEN_DIALOG = struct('KQOpenDialogStruct', [
    ref('serverName', 'KQServerNameType'), ref('schemaName', 'KQNameTypeV8'),
    ref('vuiLabel', 'KQNameTypeV8'), ref('closeBox', 'KQBoolean'),
    ref('inputValueFieldPairs', 'KQFieldAssignList'),
    ref('outputValueFieldPairs', 'KQFieldAssignList'), i32('windowMode'),
    string('targetLocation'), ref('query', 'KQQualifierStruct'),
    ref('noMatchContinue', 'KQBoolean'), ref('suppressEmptyList', 'KQBoolean'),
    ref('msg', 'KQMessageStruct'), i32('pollingInterval'), string('reportString'),
    ref('sortOrderList', 'KQSortList')])

WINDOW_TYPES = [
    _FIELD_CHARS, _FIELD_CHARS_V8,
    variant(_FIELD_CHARS_V8, 'KQFieldCharacteristicsStructV7',
            {'charMenu': string('charMenu', 31)}),
    _OPEN_DIALOG,
    struct('KQOpenDialogStructV7', [
        ref('serverName', 'KQServerNameType'), ref('schemaName', 'KQAccessNameType'),
        ref('vuiLabel', 'KQAccessNameType'), ref('closeBox', 'KQBoolean'),
        ref('inputValueFieldPairs', 'KQFieldAssignListV7'),
        ref('outputValueFieldPairs', 'KQFieldAssignListV7')]),
]

# ------------------------------------------------------------ filter actions
_FILTER_ACTION = union('KQFilterActionStruct', 'action', [
    ((0,), None),
    ((1,), ref('u.notify', 'KQFilterActionNotify')),
    ((2,), ref('u.message', 'KQFilterStatusStruct')),
    ((3,), string('u.logFile')),
    ((4,), ref('u.setFields', 'KQSetFieldsActionStruct')),
    ((5,), string('u.process')),
    ((6,), ref('u.pushFields', 'KQPushFieldsActionStruct')),
    ((7,), ref('u.sqlCommand', 'KQSQLStruct')),
    ((8,), ref('u.gotoAction', 'KQGotoActionStruct')),
    ((9,), ref('u.callGuide', 'KQCallGuideStruct')),
    ((10,), ref('u.exitGuide', 'KQExitGuideStruct')),
    ((11,), ref('u.gotoGuide', 'KQGotoGuideLabelStruct')),
    ((12,), ref('u.serviceAction', 'KQSvcActionStruct')),
], doc='0 none, 1 notify, 2 message, 3 log to file, 4 set fields, 5 run process, '
       '6 push fields, 7 direct SQL, 8 goto, 9 call guide, 10 exit guide, '
       '11 goto guide label, 12 service', codes=FILTER_ACTION)
_FILTER_ACTION_V10 = variant_union(_FILTER_ACTION, 'KQFilterActionStructV10', drop_codes=(12,))
_FILTER_ACTION_V9 = variant_union(_FILTER_ACTION_V10, 'KQFilterActionStructV9', {
    4: ref('u.setFields', 'KQFieldAssignList'),
    6: ref('u.pushFields', 'KQPushFieldsList'),
    9: ref('u.callGuide', 'KQCallGuideStructV8')})
_FILTER_ACTION_V8 = variant_union(_FILTER_ACTION_V9, 'KQFilterActionStructV8', {
    1: ref('u.notify', 'KQFilterActionNotifyV8')})
_FILTER_ACTION_V7 = variant_union(_FILTER_ACTION_V8, 'KQFilterActionStructV7', {
    1: ref('u.notify', 'KQFilterActionNotifyV7'),
    4: ref('u.setFields', 'KQFieldAssignListV7'),
    6: ref('u.pushFields', 'KQPushFieldsListV7')}, drop_codes=(9, 10, 11))

# ------------------------------------------------------------ active-link actions
_AL_ACTION = union('KQActiveLinkActionStruct', 'action', [
    ((0, 11), None),
    ((1,), ref('u.macro', 'KQActiveLinkMacroStruct')),
    ((2,), ref('u.setFields', 'KQSetFieldsActionStruct')),
    ((3,), string('u.process')),
    ((4,), ref('u.message', 'KQMessageStruct')),
    ((5,), ref('u.characteristics', 'KQFieldCharacteristicsStruct')),
    ((6,), ref('u.dde', 'KQDDEStruct')),
    ((7,), ref('u.pushFields', 'KQPushFieldsActionStruct')),
    ((8,), ref('u.sqlCommand', 'KQSQLStruct')),
    ((9,), ref('u.automation', 'KQAutomationStruct')),
    ((10,), ref('u.openDialog', 'KQOpenDialogStruct')),
    ((12,), ref('u.closeWindow', 'KQExitGuideStruct')),
    ((13,), ref('u.callGuide', 'KQCallGuideStruct')),
    ((14,), ref('u.exitGuide', 'KQExitGuideStruct')),
    ((15,), ref('u.gotoGuide', 'KQGotoGuideLabelStruct')),
    ((16,), ref('u.waitAction', 'KQWaitStruct')),
    ((17,), ref('u.gotoAction', 'KQGotoActionStruct')),
    ((18,), ref('u.serviceAction', 'KQSvcActionStruct')),
], doc='0 none, 1 run macro, 2 set fields, 3 run process, 4 message, 5 field '
       'characteristics, 6 DDE, 7 push fields, 8 direct SQL, 9 automation, 10 open '
       'window, 11 commit changes, 12 close window, 13 call guide, 14 exit guide, '
       '15 goto guide label, 16 wait, 17 goto, 18 service', codes=ACTIVE_LINK_ACTION)
_AL_ACTION_V13 = variant_union(_AL_ACTION, 'KQActiveLinkActionStructV13', {
    3: string('u.process', 256)})
_AL_ACTION_V10 = variant_union(_AL_ACTION_V13, 'KQActiveLinkActionStructV10', drop_codes=(18,))
_AL_ACTION_V8 = variant_union(_AL_ACTION_V10, 'KQActiveLinkActionStructV8', {
    2: ref('u.setFields', 'KQFieldAssignList'),
    5: ref('u.characteristics', 'KQFieldCharacteristicsStructV8'),
    7: ref('u.pushFields', 'KQPushFieldsList'),
    13: ref('u.callGuide', 'KQCallGuideStructV8')})
# Version 7: close window (12) carries no flag.
_AL_ACTION_V7 = variant_union(_AL_ACTION_V8, 'KQActiveLinkActionStructV7', {
    1: ref('u.macro', 'KQActiveLinkMacroStructV7'),
    2: ref('u.setFields', 'KQFieldAssignListV7'),
    5: ref('u.characteristics', 'KQFieldCharacteristicsStructV7'),
    7: ref('u.pushFields', 'KQPushFieldsListV7'),
    10: ref('u.openDialog', 'KQOpenDialogStructV7'),
    12: None,
    13: ref('u.callGuide', 'KQCallGuideStructV7')})


def _lists(base, suffixes, lists_of_lists):
    out = []
    for s in suffixes:
        out.append(list_of(base + 'List' + s, base + 'Struct' + s))
    for s in lists_of_lists:
        out.append(list_of(base + 'ListList' + s, base + 'List' + s))
    return out


ACTION_TYPES = [
    _FILTER_ACTION, _FILTER_ACTION_V10, _FILTER_ACTION_V9, _FILTER_ACTION_V8, _FILTER_ACTION_V7,
    *_lists('KQFilterAction', ('', 'V10', 'V9', 'V8', 'V7'), ('', 'V10', 'V9', 'V8')),
    _AL_ACTION, _AL_ACTION_V13, _AL_ACTION_V10, _AL_ACTION_V8, _AL_ACTION_V7,
    *_lists('KQActiveLinkAction', ('', 'V13', 'V10', 'V8', 'V7'), ('', 'V13', 'V10', 'V8')),
]

TYPES = NOTIFY_TYPES + FIELD_ACTION_TYPES + FLOW_TYPES + MACRO_TYPES + WINDOW_TYPES + ACTION_TYPES
