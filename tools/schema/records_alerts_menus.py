"""Procedure records of form-cache validation, localized messages, signals,
the form list with aliases, alert registration and counting, external
candidates and the expansion of server-side and data-dictionary menus, with
the one-number result that other procedures share.

The control record changed with protocol versions 11 and 12. Records whose
filter is hand-written (records_alerts_menus_coders.cpp) decide part of
their coding at run time."""
from dataclasses import replace

from wire_model import i32, list_of, ref, string, struct, u32, variant, with_control

CONSTANTS = [
    # Wanted outputs of the localized-value requests.
    ('KQ_LOCALIZED_WANT_VALUE', 0x1),
    ('KQ_LOCALIZED_WANT_TIMESTAMP', 0x2),
]
CONSTANTS_DOC = 'Wanted outputs of the localized-value calls.'


def _hand(t):
    """The same layout with a hand-written filter."""
    return replace(t, hand_filter=True)


def _older(base, suffix_v11, suffix_v7, hand=False):
    """The version-11 and versions-before-11 layouts of a record that changed
    only in its control record."""
    wrap = _hand if hand else (lambda t: t)
    return [wrap(with_control(base, base.name + suffix_v11, 'RPCControlStructV11')),
            wrap(with_control(base, base.name + suffix_v7, 'RPCControlStructV7'))]


# ---------------------------------------------------------------- form cache
_CACHE_ARGS = struct('ValidateFormCacheArgs', [
    ref('control', 'RPCControlStruct'), string('formName', 255),
    ref('firstCacheTime', 'KQTimestamp'), ref('secondCacheTime', 'KQTimestamp'),
    ref('thirdCacheTime', 'KQTimestamp')])
_CACHE_ARGS_V7 = variant(_CACHE_ARGS, 'ValidateFormCacheArgsV7',
                         {'control': ref('control', 'RPCControlStructV7'),
                          'formName': string('formName', 31)},
                         drop=('thirdCacheTime',))
# The changed menus and guides reach the caller as name lists.
_CACHE_RESULT = struct('ValidateFormCacheResult', [
    ref('control', 'RPCControlStruct'), ref('formChanged', 'KQTimestamp'),
    i32('activeLinkCount'), i32('changedActiveLinkCount'),
    ref('changedMenus', 'KQCountedStringList'), ref('groupsChanged', 'KQTimestamp'),
    ref('userChanged', 'KQTimestamp'), ref('changedGuides', 'KQCountedStringList'),
    ref('status', 'KQStatusList')])
_CACHE_RESULT_V7 = variant(_CACHE_RESULT, 'ValidateFormCacheResultV7',
                           {'control': ref('control', 'RPCControlStructV7'),
                            'changedMenus': ref('changedMenus', 'KQAccessNameList')},
                           drop=('changedGuides',))

# ---------------------------------------------------------------- localized values
# The two numbers travel only for a message type other than 0 (hand-written
# filter); the first matters for some message types, the second is passed
# through.
_LOCALIZED_DATA = _hand(struct('KQLocalizedRequestDataStruct', [
    u32('messageType'), i32('firstNumber'), i32('secondNumber')],
    doc='the kind of a localized message and its numbers (sent for types other than 0)'))
_LOCALIZED_REQUEST = struct('KQLocalizedRequestStruct', [
    ref('messageName', 'KQNameTypeV8'), ref('data', 'KQLocalizedRequestDataStruct')],
    doc='one request for a localized message')
_LOCALIZED_ARGS = struct('GetLocalizedValueArgs', [
    ref('control', 'RPCControlStruct'), ref('request', 'KQLocalizedRequestStruct'),
    u32('wantedMask')])
_LOCALIZED_RESULT = struct('GetLocalizedValueResult', [
    ref('control', 'RPCControlStruct'), ref('value', 'KQValueStruct'),
    ref('timestamp', 'KQTimestamp'), ref('status', 'KQStatusList')])
_MULTIPLE_LOCALIZED_ARGS = struct('GetMultipleLocalizedValuesArgs', [
    ref('control', 'RPCControlStruct'), ref('requests', 'KQLocalizedRequestList'),
    u32('wantedMask')])
_MULTIPLE_LOCALIZED_RESULT = struct('GetMultipleLocalizedValuesResult', [
    ref('control', 'RPCControlStruct'), ref('values', 'KQValueList'),
    ref('timestamps', 'KQTimestampList'), ref('status', 'KQStatusList')])

# ---------------------------------------------------------------- signals
_SIGNAL_ARGS = struct('SignalArgs', [ref('control', 'RPCControlStruct'),
                                     ref('signals', 'KQSignalList')])

# ---------------------------------------------------------------- forms with aliases
# The plain form-list request's arguments with a further text, whose role
# the server alone knows.
_ALIAS_ARGS = struct('GetListSchemaWithAliasArgs', [
    ref('control', 'RPCControlStruct'), ref('changedSince', 'KQTimestamp'),
    string('name', 255), u32('number'), ref('ids', 'KQInternalIdList'),
    string('aliasText', 255), ref('properties', 'KQPropList')])
_ALIAS_ARGS_V10 = with_control(_ALIAS_ARGS, 'GetListSchemaWithAliasArgsV10', 'RPCControlStructV7')
_ALIAS_RESULT = struct('GetListSchemaWithAliasResult', [
    ref('control', 'RPCControlStruct'), ref('formNames', 'KQCountedStringList'),
    ref('aliasNames', 'KQCountedStringList'), ref('status', 'KQStatusList')])

# ---------------------------------------------------------------- alerts
# The bound of the server address depends on the current server's protocol
# version, so the filter is hand-written. Deregistration sends port only,
# flags 0 and a null address.
_ALERT_ARGS = _hand(struct('AlertRegistrationArgs', [
    ref('control', 'RPCControlStruct'), string('clientHost', 65), u32('port'),
    u32('flags'), string('serverAddress')]))
# The qualifier keeps the oldest layout in every version; none is tag 0.
_ALERT_COUNT_ARGS = struct('GetAlertCountArgs', [ref('control', 'RPCControlStruct'),
                                                 ref('qualifier', 'KQQualifierStructV7')])
# One number: the alert count, or the workflow debugger's mode.
_UINT_RESULT = struct('UintResult', [ref('control', 'RPCControlStruct'), u32('value'),
                                     ref('status', 'KQStatusList')])

# ---------------------------------------------------------------- external candidates
_EXT_SCHEMA_RESULT = struct('GetListExtSchemaCandidatesResult', [
    ref('control', 'RPCControlStruct'), ref('schemas', 'KQCompoundSchemaList'),
    ref('status', 'KQStatusList')])
_EXT_SCHEMA_RESULT_V11 = variant(_EXT_SCHEMA_RESULT, 'GetListExtSchemaCandidatesResultV11',
                                 {'control': ref('control', 'RPCControlStructV11'),
                                  'schemas': ref('schemas', 'KQCompoundSchemaListV8')})
_EXT_FIELD_ARGS = struct('GetMultipleExtFieldCandidatesArgs', [
    ref('control', 'RPCControlStruct'), ref('schema', 'KQCompoundSchema')])
_EXT_FIELD_ARGS_V11 = variant(_EXT_FIELD_ARGS, 'GetMultipleExtFieldCandidatesArgsV11',
                              {'control': ref('control', 'RPCControlStructV11'),
                               'schema': ref('schema', 'KQCompoundSchemaV8')})
# Three parallel lists: element i of each describes candidate i.
_EXT_FIELD_RESULT = struct('GetMultipleExtFieldCandidatesResult', [
    ref('control', 'RPCControlStruct'), ref('mappings', 'KQFieldMappingList'),
    ref('limits', 'KQFieldLimitList'), ref('dataTypes', 'KQUnsignedIntList'),
    ref('status', 'KQStatusList')])


def _ext_field_result(suffix, control, mappings, limits):
    return variant(_EXT_FIELD_RESULT, 'GetMultipleExtFieldCandidatesResult' + suffix,
                   {'control': ref('control', control), 'mappings': ref('mappings', mappings),
                    'limits': ref('limits', limits)})


# ---------------------------------------------------------------- server-side and data-dictionary menus
# The members of a server-side menu, without the server name the caller's
# menu also holds.
_SS_MENU_ARGS = struct('ExpandSSMenuArgs', [
    ref('control', 'RPCControlStruct'), ref('menuName', 'KQNameType'),
    ref('keywordList', 'KQEntryFieldValueList'), ref('parameterList', 'KQEntryFieldValueList'),
    ref('qualifierList', 'KQQualifierList')])
_SS_MENU_ARGS_V12 = variant(_SS_MENU_ARGS, 'ExpandSSMenuArgsV12',
                            {'menuName': ref('menuName', 'KQNameTypeV8')})
# The expanded menu of procedure 108; both the argument and the result of
# procedure 118.
_MENU_RECORD = struct('CharMenuRecord', [ref('control', 'RPCControlStruct'),
                                         ref('menu', 'KQCharMenuStruct'),
                                         ref('status', 'KQStatusList')])
_MENU_RECORD_V12 = variant(_MENU_RECORD, 'CharMenuRecordV12', {'menu': ref('menu', 'KQCharMenuStructV10')})
_MENU_RECORD_V10 = with_control(_MENU_RECORD_V12, 'CharMenuRecordV10', 'RPCControlStructV7')

TYPES = [
    _CACHE_ARGS,
    with_control(_CACHE_ARGS, 'ValidateFormCacheArgsV11', 'RPCControlStructV11'),
    with_control(_CACHE_ARGS, 'ValidateFormCacheArgsV8', 'RPCControlStructV7'),
    _CACHE_ARGS_V7,
    _CACHE_RESULT,
    with_control(_CACHE_RESULT, 'ValidateFormCacheResultV11', 'RPCControlStructV11'),
    with_control(_CACHE_RESULT, 'ValidateFormCacheResultV8', 'RPCControlStructV7'),
    _CACHE_RESULT_V7,

    _LOCALIZED_DATA,
    _LOCALIZED_REQUEST,
    list_of('KQLocalizedRequestList', 'KQLocalizedRequestStruct'),
    _LOCALIZED_ARGS, *_older(_LOCALIZED_ARGS, 'V11', 'V8'),
    _LOCALIZED_RESULT, *_older(_LOCALIZED_RESULT, 'V11', 'V8'),
    _MULTIPLE_LOCALIZED_ARGS, *_older(_MULTIPLE_LOCALIZED_ARGS, 'V11', 'V8'),
    _MULTIPLE_LOCALIZED_RESULT, *_older(_MULTIPLE_LOCALIZED_RESULT, 'V11', 'V8'),

    _SIGNAL_ARGS, *_older(_SIGNAL_ARGS, 'V11', 'V9'),
    # The oldest servers take the signal types alone; the argument texts do
    # not reach them.
    struct('SignalArgsV7', [ref('control', 'RPCControlStructV7'),
                            ref('signalTypes', 'KQContainerTypeList')]),

    _ALIAS_ARGS,
    with_control(_ALIAS_ARGS, 'GetListSchemaWithAliasArgsV11', 'RPCControlStructV11'),
    _ALIAS_ARGS_V10,
    variant(_ALIAS_ARGS_V10, 'GetListSchemaWithAliasArgsV8', drop=('properties',)),
    _ALIAS_RESULT, *_older(_ALIAS_RESULT, 'V11', 'V8'),

    _ALERT_ARGS, *_older(_ALERT_ARGS, 'V11', 'V8', hand=True),
    _ALERT_COUNT_ARGS, *_older(_ALERT_COUNT_ARGS, 'V11', 'V8'),
    _UINT_RESULT,
    with_control(_UINT_RESULT, 'GetAlertCountResultV11', 'RPCControlStructV11'),
    with_control(_UINT_RESULT, 'GetAlertCountResultV8', 'RPCControlStructV7'),

    # The form type asked for; the other versions send the shared flag record.
    struct('GetListExtSchemaCandidatesArgsV11', [ref('control', 'RPCControlStructV11'),
                                                 u32('schemaType')]),

    _EXT_SCHEMA_RESULT,
    _EXT_SCHEMA_RESULT_V11,
    with_control(_EXT_SCHEMA_RESULT_V11, 'GetListExtSchemaCandidatesResultV8', 'RPCControlStructV7'),
    _EXT_FIELD_ARGS,
    _EXT_FIELD_ARGS_V11,
    with_control(_EXT_FIELD_ARGS_V11, 'GetMultipleExtFieldCandidatesArgsV8', 'RPCControlStructV7'),
    _EXT_FIELD_RESULT,
    _ext_field_result('V14', 'RPCControlStruct', 'KQFieldMappingList', 'KQFieldLimitListV14'),
    _ext_field_result('V12', 'RPCControlStruct', 'KQFieldMappingList', 'KQFieldLimitListV12'),
    _ext_field_result('V11', 'RPCControlStructV11', 'KQFieldMappingList', 'KQFieldLimitListV10'),
    _ext_field_result('V10', 'RPCControlStructV7', 'KQFieldMappingList', 'KQFieldLimitListV10'),
    _ext_field_result('V8', 'RPCControlStructV7', 'KQFieldMappingListV8', 'KQFieldLimitListV8'),

    _SS_MENU_ARGS,
    _SS_MENU_ARGS_V12,
    with_control(_SS_MENU_ARGS_V12, 'ExpandSSMenuArgsV11', 'RPCControlStructV11'),
    with_control(_SS_MENU_ARGS_V12, 'ExpandSSMenuArgsV8', 'RPCControlStructV7'),
    _MENU_RECORD,
    _MENU_RECORD_V12,
    with_control(_MENU_RECORD_V12, 'CharMenuRecordV11', 'RPCControlStructV11'),
    _MENU_RECORD_V10,
    variant(_MENU_RECORD_V10, 'CharMenuRecordV8', {'menu': ref('menu', 'KQCharMenuStructV8')}),
]
