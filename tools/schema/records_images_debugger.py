"""Procedure records of images, of creating and changing many fields at
once, of the workflow debugger, object change times and cache events, and
of the procedures that no call of the library starts (137 to 150 and 180).

All of them exist from protocol version 12 on, so the control record is the
newest throughout; some of the records without a caller carry none. Filters
of records holding an optional char or the breakpoint's condition are
hand-written (records_images_debugger_coders.cpp)."""
from dataclasses import replace

from wire_model import (RESUME, SUSPEND, alias, counted, hand, i32, list_of, ptr, raw_counted,
                        ref, string, struct, u32, variant)

# Parts of a field given to the multiple-field change, one mask per field.
_SET_FIELD_PARTS = ['NAME', 'FIELD_OPTION', 'CREATE_MODE', 'DEFAULT_VALUE', 'PERMISSIONS', 'LIMIT',
                    'DISPLAY_INSTANCES', 'HELP_TEXT', 'OWNER', 'CHANGE_DIARY', 'MAPPING',
                    'FIELD_BIT_OPTION', 'OBJECT_PROPERTIES']
# Outputs of the image get, by bit.
_GET_IMAGE_PARTS = ['CHECKSUM', 'IMAGE_DATA', 'TYPE', 'DESCRIPTION', 'HELP_TEXT', 'OWNER',
                    'CHANGE_DIARY', 'OBJECT_PROPERTIES', 'LAST_CHANGED_BY']
# Parts given to the image set and create.
_SET_IMAGE_PARTS = ['NEW_NAME', 'IMAGE_DATA', 'TYPE', 'DESCRIPTION', 'HELP_TEXT', 'OWNER',
                    'CHANGE_DIARY', 'OBJECT_PROPERTIES']
# Outputs of the multiple-image get, by bit.
_MULTIPLE_IMAGE_PARTS = ['FLAGS', 'NAMES', 'TYPES', 'LAST_UPDATE_TIMES', 'DESCRIPTIONS', 'HELP_TEXTS',
                         'OWNERS', 'LAST_CHANGED_BY', 'CHANGE_DIARIES', 'OBJECT_PROPERTIES',
                         'CHECKSUMS', 'IMAGE_DATA']

CONSTANTS = ([('KQ_SET_MULTIPLE_FIELDS_' + part, 1 << bit) for bit, part in enumerate(_SET_FIELD_PARTS)] +
             [('KQ_GET_IMAGE_' + part, 1 << bit) for bit, part in enumerate(_GET_IMAGE_PARTS)] +
             [('KQ_SET_IMAGE_' + part, 1 << bit) for bit, part in enumerate(_SET_IMAGE_PARTS)] +
             [('KQ_GET_MULTIPLE_IMAGES_' + part, 1 << bit)
              for bit, part in enumerate(_MULTIPLE_IMAGE_PARTS)])
CONSTANTS_DOC = 'Mask bits of the several-fields change and of the image calls.'


def _hand(t):
    """The same layout with a hand-written filter."""
    return replace(t, hand_filter=True)


def _control():
    return ref('control', 'RPCControlStruct')


def _status():
    return ref('status', 'KQStatusList')


# ---------------------------------------------------------------- multiple fields
# Every list that is not empty holds one element per field, element i
# describing the field whose id is element i of the id list.
_CREATE_FIELDS = struct('CreateMultipleFieldsArgs', [
    _control(), string('formName', 255), ref('fieldIds', 'KQInternalIdList'),
    ref('idFlags', 'KQBooleanList'), ref('names', 'KQNameList'),
    ref('mappings', 'KQFieldMappingList'), ref('dataTypes', 'KQUnsignedIntList'),
    ref('fieldOptions', 'KQUnsignedIntList'), ref('createModes', 'KQUnsignedIntList'),
    ref('fieldBitOptions', 'KQUnsignedIntList'), ref('defaultValues', 'KQValueList'),
    ref('permissions', 'KQPermissionListList'), ref('limits', 'KQFieldLimitList'),
    ref('displayInstances', 'KQDisplayInstanceListList'), ref('helpTexts', 'KQCountedStringList'),
    ref('owners', 'KQNameList'), ref('changeDiaries', 'KQCountedStringList'),
    ref('objectProperties', 'KQFieldValueListList')])
# The given-parts list holds one mask per field; a list the caller gives
# has one element per field, those of fields whose bit is clear left empty.
_SET_FIELDS = struct('SetMultipleFieldsArgs', [
    _control(), string('formName', 255), ref('fieldIds', 'KQInternalIdList'),
    ref('names', 'KQNameList'), ref('givenParts', 'KQUnsignedIntList'),
    ref('mappings', 'KQFieldMappingList'), ref('fieldOptions', 'KQUnsignedIntList'),
    ref('createModes', 'KQUnsignedIntList'), ref('fieldBitOptions', 'KQUnsignedIntList'),
    ref('defaultValues', 'KQValueList'), ref('permissions', 'KQPermissionListList'),
    ref('limits', 'KQFieldLimitList'), ref('displayInstances', 'KQDisplayInstanceListList'),
    ref('helpTexts', 'KQCountedStringList'), ref('owners', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'), ref('numbers', 'KQUnsignedIntList'),
    ref('objectProperties', 'KQFieldValueListList')])


def _multiple_fields_older(base):
    """The layouts of versions 15, 14 and 13 of a multiple-field request."""
    v15 = variant(base, base.name + 'V15', drop=('objectProperties',))
    v14 = variant(v15, base.name + 'V14', {'names': ref('names', 'KQNameListV8'),
                                           'owners': ref('owners', 'KQNameListV8'),
                                           'limits': ref('limits', 'KQFieldLimitListV14')})
    v13 = variant(v14, base.name + 'V13', {'limits': ref('limits', 'KQFieldLimitListV12')})
    return [v15, v14, v13]


# ---------------------------------------------------------------- images
_LIST_IMAGE_ARGS = struct('GetListImageArgs', [
    _control(), ref('changedSince', 'KQTimestamp'), ref('names', 'KQNameList'),
    string('text'), ref('properties', 'KQPropList')])
_LIST_IMAGE_ARGS_V15 = variant(_LIST_IMAGE_ARGS, 'GetListImageArgsV15', drop=('properties',))

# Only the outputs the request's mask asks for are filled; the checksum and
# the image bytes travel unconverted.
_GET_IMAGE_RESULT = struct('GetImageResult', [
    _control(), counted('imageType', 'imageTypeLength'), ref('lastUpdate', 'KQTimestamp'),
    ref('owner', 'KQNameTypeV8'), ref('lastChangedBy', 'KQNameTypeV8'),
    ref('objectProperties', 'KQFieldValueList'), counted('helpText', 'helpTextLength'),
    counted('changeDiary', 'changeDiaryLength'), counted('description', 'descriptionLength'),
    *raw_counted('checksum', 'checksumLength'),
    SUSPEND, ref('imageData', 'KQCountedString'), RESUME,
    _status()])

# Set and create: texts not given are sent empty; the image bytes travel
# unconverted. The reserved text is always sent null.
_IMAGE_ARGS = struct('ImageArgs', [
    _control(), string('name', 255), u32('givenParts'), string('newName', 255),
    string('imageType', 32), string('description'), string('helpText'), string('owner', 255),
    string('changeDiary'), ref('objectProperties', 'KQFieldValueList'),
    SUSPEND, ref('imageData', 'KQCountedString'), RESUME,
    string('extraText'), string('reservedText')])

_DELETE_IMAGE_ARGS = struct('DeleteImageArgs', [
    _control(), string('name', 255), ref('flag', 'KQBoolean'), string('text'),
    string('reservedText')])

_MULTIPLE_IMAGES_ARGS = struct('GetMultipleImagesArgs', [
    _control(), ref('names', 'KQNameList'), ref('changedSince', 'KQTimestamp'),
    u32('wantedMask')])
# One element per image in every list; the image data of all images is
# concatenated and sent in chunks, to be cut by the sizes.
_MULTIPLE_IMAGES_RESULT = struct('GetMultipleImagesResult', [
    _control(), ref('flags', 'KQBooleanList'), ref('names', 'KQNameList'),
    ref('types', 'KQCountedStringList'), ref('lastUpdates', 'KQTimestampList'),
    ref('descriptions', 'KQCountedStringList'), ref('helpTexts', 'KQCountedStringList'),
    ref('owners', 'KQNameList'), ref('lastChangedBy', 'KQNameList'),
    ref('changeDiaries', 'KQCountedStringList'), ref('objectProperties', 'KQFieldValueListList'),
    ref('imageSizes', 'KQUnsignedIntList'),
    SUSPEND, ref('checksums', 'KQCountedStringList'), RESUME,
    *raw_counted('imageData', 'imageDataLength'),
    _status()])

# ---------------------------------------------------------------- workflow debugger
# The roles of most debugger members are the server's; the library passes
# them through.
_LOCATION = struct('KQWfdLocationStruct', [
    string('firstText'), string('secondText'), ref('entryIds', 'KQEntryIdList'),
    string('thirdText'), u32('firstNumber'), ref('firstFlag', 'KQBoolean'),
    u32('secondNumber'), string('fourthText'), ref('secondFlag', 'KQBoolean')],
    doc='where the workflow debugger stands')
# The caller holds the condition through a pointer (null for none); the wire
# carries it in place, none as operation 0.
_BREAKPOINT = _hand(struct('KQWfdBreakpointStruct', [
    u32('breakpointNumber'), ref('flag', 'KQBoolean'), u32('secondNumber'),
    hand('condition', 'KQQualifierStruct *', ''), string('firstName', 255),
    string('secondName', 255), u32('thirdNumber'), u32('fourthNumber'),
    ref('secondFlag', 'KQBoolean')], doc='a breakpoint of the workflow debugger'))
_USER_CONTEXT = struct('KQWfdUserContextStruct', [
    ref('userName', 'KQNameTypeV8'), u32('firstNumber'), u32('secondNumber'),
    u32('thirdNumber'), u32('fourthNumber'), u32('fifthNumber'),
    ref('ids', 'KQInternalIdList'), ref('firstFlag', 'KQBoolean'), ref('secondFlag', 'KQBoolean')],
    doc='the user context of the workflow debugger')

# ---------------------------------------------------------------- change times and cache events
_CHANGE_TIMES = struct('KQObjectChangeTimesStruct', [
    u32('objectKind'), ref('created', 'KQTimestamp'), ref('modified', 'KQTimestamp'),
    ref('deleted', 'KQTimestamp')], doc='when objects of one kind last changed')

# ---------------------------------------------------------------- procedures without a caller
# One char behind a presence flag: the char travels as a four-byte item.
_CHAR_ITEM = _hand(alias('CharItem', 'u8'))


def _char(name):
    return ptr(name, 'CharItem')


_PROC137_ARGS_V12 = struct('Proc137ArgsV12', [string('name', 255),
                                               ref('fieldValues', 'KQEntryFieldValueList')])
_PROC138_ARGS_V12 = struct('Proc138ArgsV12', [string('name', 255), ref('entryIds', 'KQEntryIdList'),
                                               ref('fieldValues', 'KQEntryFieldValueList')])
_PROC139_ARGS_V12 = struct('Proc139ArgsV12', [ref('fieldValues', 'KQEntryFieldValueList')])

TYPES = [
    _CREATE_FIELDS, *_multiple_fields_older(_CREATE_FIELDS),
    _SET_FIELDS, *_multiple_fields_older(_SET_FIELDS),
    struct('SetMultipleFieldsResult', [_control(), ref('fieldStatus', 'KQStatusListList'), _status()]),

    _LIST_IMAGE_ARGS,
    _LIST_IMAGE_ARGS_V15,
    variant(_LIST_IMAGE_ARGS_V15, 'GetListImageArgsV14', {'names': ref('names', 'KQNameListV8')}),
    _GET_IMAGE_RESULT,
    _IMAGE_ARGS,
    variant(_IMAGE_ARGS, 'ImageArgsV14', drop=('extraText', 'reservedText')),
    _DELETE_IMAGE_ARGS,
    variant(_DELETE_IMAGE_ARGS, 'DeleteImageArgsV14', drop=('text', 'reservedText')),
    _MULTIPLE_IMAGES_ARGS,
    variant(_MULTIPLE_IMAGES_ARGS, 'GetMultipleImagesArgsV14', {'names': ref('names', 'KQNameListV8')}),
    _MULTIPLE_IMAGES_RESULT,
    variant(_MULTIPLE_IMAGES_RESULT, 'GetMultipleImagesResultV14',
            {n: ref(n, 'KQNameListV8') for n in ('names', 'owners', 'lastChangedBy')}),

    _LOCATION,
    struct('WfdGetCurrentLocationResult', [_control(), ref('location', 'KQWfdLocationStruct'),
                                           _status()]),
    struct('WfdGetFieldValuesResult', [_control(), ref('firstValues', 'KQEntryFieldValueList'),
                                       ref('secondValues', 'KQEntryFieldValueList'), _status()]),
    struct('WfdSetFieldValuesArgs', [_control(), ref('firstValues', 'KQEntryFieldValueList'),
                                     ref('secondValues', 'KQEntryFieldValueList')]),
    struct('WfdGetFilterQualResult', [_control(), ref('qualifier', 'KQQualifierStruct'), _status()]),
    struct('WfdSetQualifierResultArgs', [_control(), ref('result', 'KQBoolean')]),
    struct('WfdGetKeywordValueResult', [_control(), ref('value', 'KQValueStruct'), _status()]),
    _BREAKPOINT,
    list_of('KQWfdBreakpointList', 'KQWfdBreakpointStruct'),
    struct('WfdSetBreakpointArgs', [_control(), ref('breakpoint', 'KQWfdBreakpointStruct')]),
    struct('WfdListBreakpointsResult', [_control(), ref('breakpoints', 'KQWfdBreakpointList'),
                                        _status()]),
    _USER_CONTEXT,
    struct('WfdGetUserContextResult', [_control(), ref('context', 'KQWfdUserContextStruct'),
                                       _status()]),

    _CHANGE_TIMES,
    list_of('KQObjectChangeTimesList', 'KQObjectChangeTimesStruct'),
    struct('GetObjectChangeTimesResult', [_control(), ref('changeTimes', 'KQObjectChangeTimesList'),
                                          _status()]),
    struct('GetCacheEventArgs', [_control(), ref('eventIds', 'KQInternalIdList'), u32('number')]),
    struct('GetCacheEventResult', [_control(), ref('eventIds', 'KQInternalIdList'), u32('number'),
                                   _status()]),

    _CHAR_ITEM,
    _PROC137_ARGS_V12,
    variant(_PROC137_ARGS_V12, 'Proc137Args', append=[u32('number')]),
    struct('Proc137Result', [ref('entryId', 'KQEntryIdType'), _status()]),
    _PROC138_ARGS_V12,
    variant(_PROC138_ARGS_V12, 'Proc138Args', append=[u32('number')]),
    _PROC139_ARGS_V12,
    variant(_PROC139_ARGS_V12, 'Proc139Args', append=[u32('number')]),
    # The members of the entry-list request without its control record.
    struct('Proc140Args', [string('formName', 255), ref('qualifier', 'KQQualifierStruct'),
                           ref('fields', 'KQEntryListFieldList'), ref('sortList', 'KQSortList'),
                           u32('firstNumber'), u32('secondNumber'), ref('flag', 'KQBoolean'),
                           u32('thirdNumber')]),
    struct('Proc140Result', [ref('entries', 'KQEntryListFieldValueList'), u32('number'), _status()]),
    struct('Proc141Result', [ref('value', 'KQValueStruct'), _status()]),
    struct('Proc143Args', [_char('first'), ref('value', 'KQValueStruct'), _char('second')]),
    struct('Proc144Result', [ref('qualifier', 'KQQualifierStruct'), _status()]),
    struct('Proc145Args', [_control(), i32('first'), i32('second'), ref('firstFlag', 'KQBoolean'),
                           ref('statusList', 'KQStatusList'), ref('secondFlag', 'KQBoolean'),
                           string('text'), u32('number')]),
    struct('Proc146Args', [string('name', 255), ref('entryIds', 'KQEntryIdList'), u32('number')]),
    struct('Proc147Args', [string('name', 255), ref('entryIds', 'KQEntryIdList'),
                           ref('ids', 'KQInternalIdList'), u32('number')]),
    struct('Proc147Result', [ref('fieldValues', 'KQEntryFieldValueList'), _status()]),
    struct('Proc148Args', [_control(), i32('first'), i32('second'), i32('third')]),
    struct('Proc149Args', [_control(), _char('first'), _char('second'), _char('third'),
                           ref('time', 'KQTimestamp')]),
    struct('Proc149Result', [_control(), i32('number'), _status()]),
    struct('Proc150Args', [_control(), i32('number')]),
    struct('Proc180Args', [string('name', 255), ref('values', 'KQValueList')]),
    struct('Proc180Result', [ref('values', 'KQValueList'), _status()]),
]
