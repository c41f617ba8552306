"""Basic, value, control-record and status types, and the small records
built directly on the text primitives. Members are listed in wire order."""
from dataclasses import replace

from wire_model import (noted, alias, bytes_, carray, codes, counted, cvec, f64, fixed, hand, i32, list_of,
                        ptr, ref, string, struct, text, typedef, u32, union, variant)

DATA_TYPE = codes(
    'KQ_DATA_TYPE_', 'Data types of a value (KQValueStruct.dataType), a field and its limits '
    '(KQFieldLimitStruct.dataType). ATTACH_WIRE and ATTACH_V8 occur on the wire only.',
    NULL=0, KEYWORD=1, INTEGER=2, REAL=3, CHAR=4, DIARY=5, ENUM=6, TIME=7, BITMASK=8, BYTES=9,
    DECIMAL=10, ATTACH=11, CURRENCY=12, DATE=13, TIME_OF_DAY=14, JOIN=30, TRIM=31, CONTROL=32,
    TABLE=33, COLUMN=34, ULONG=40, COORDS=41, VIEW=42, DISPLAY=43, ATTACH_WIRE=49, ATTACH_V8=50)
LOCATOR = codes('KQ_LOC_', 'Where attachment data is (KQLocStruct.locType).',
                NULL=0, FILENAME=1, BUFFER=2)
# 0 to 2 are KQ_MESSAGE_NOTE, KQ_MESSAGE_WARNING and KQ_MESSAGE_ERROR (kq/core_types.h).
WORKFLOW_MESSAGE = codes('KQ_MESSAGE_', 'Further message types of a workflow message '
                         '(KQMessageStruct.messageType) beside note, warning and error.',
                         PROMPT=5, ACCESSIBLE=6, TOOLTIP=7)
CODES = [DATA_TYPE, LOCATOR, WORKFLOW_MESSAGE]

TYPES = [
    # Scalars and names. KQBoolean, KQNameType and KQServerNameType are
    # declared by the session's public header; only their filters are ours.
    alias('KQBoolean', 'u8', external=True),
    alias('KQInternalId', 'u32', doc='id of a field, view, group or other object'),
    alias('KQTimestamp', 'i32', doc='seconds since 1970-01-01 00:00 UTC'),
    fixed('KQEntryIdType', 16, doc='entry id: at most 15 characters and NUL'),
    fixed('KQAccessNameType', 31, doc='user, group or access name'),
    fixed('KQNameTypeV8', 255, doc='object name sent as a fixed opaque'),
    fixed('KQNameType', 255, 'named', external=True),
    fixed('KQServerNameType', 65, external=True),
    fixed('KQCurrencyCodeType', 4, doc='three-letter currency code and NUL'),

    list_of('KQBooleanList', 'KQBoolean'),
    list_of('KQInternalIdList', 'KQInternalId'),
    list_of('KQInternalIdListList', 'KQInternalIdList'),
    list_of('KQEntryIdList', 'KQEntryIdType',
            doc='one entry: one id for a plain form, several for a join'),
    list_of('KQEntryIdListList', 'KQEntryIdList'),
    list_of('KQAccessNameList', 'KQAccessNameType'),
    list_of('KQNameListV8', 'KQNameTypeV8'),
    list_of('KQNameList', 'KQNameType'),
    list_of('KQServerNameList', 'KQServerNameType', external=True),
    struct('KQCountedString', [counted('text', 'length')]),
    list_of('KQCountedStringList', 'KQCountedString'),
    list_of('KQTimestampList', 'KQTimestamp'),
    list_of('KQUnsignedIntList', 'uint32'),
    typedef('KQServerInfoRequestList', 'KQUnsignedIntList'),
    # Two plain lists whose elements the protocol never carries: callers
    # that keep them release them as they release any plain list.
    typedef('KQDisplayList', 'KQUnsignedIntList',
            doc='a count and an array whose elements own nothing'),
    typedef('KQHostIDTypeList', 'KQUnsignedIntList',
            doc='a count and an array whose elements own nothing'),
    struct('KQCoordStruct', [i32('x'), i32('y')]),
    list_of('KQCoordList', 'KQCoordStruct'),

    struct('KQByteList', [u32('type'), carray('bytes', 'numItems', 'uint8')],
           doc='raw bytes; each byte takes four bytes on the wire'),

    # Attachment buffers and locators: one memory shape, three layouts.
    struct('KQBufStruct', [bytes_('buffer', 'length')]),
    struct('KQBufStructV7', [carray('buffer', 'length', 'uint8')], memory_of='KQBufStruct'),
    union('KQLocStruct', 'locType', [
        ((0,), None),
        ((1,), string('u.filename')),
        ((2,), ref('u.buf', 'KQBufStruct')),
    ], doc='1: a file on the client; 2: the data in memory', codes=LOCATOR),
    struct('KQLocStructV8', [u32('locType'), ref('u.buf', 'KQBufStruct')], memory_of='KQLocStruct'),
    struct('KQLocStructV7', [u32('locType'), ref('u.buf', 'KQBufStructV7')], memory_of='KQLocStruct'),
    struct('KQAttachStruct', [
        noted(string('name', 256), 'the file\'s name: 1 to 255 bytes where a call sends the '
              'value (102 empty, 109 longer)'),
        i32('origSize'), i32('compSize'), ref('loc', 'KQLocStruct')]),
    struct('KQAttachStructV8', [string('name', 256), i32('origSize'), i32('compSize'),
                                ref('loc', 'KQLocStructV8')], memory_of='KQAttachStruct'),
    struct('KQAttachStructV7', [string('name', 256), i32('origSize'), i32('compSize'),
                                ref('loc', 'KQLocStructV7')], memory_of='KQAttachStruct'),

    struct('KQFuncCurrencyStruct', [string('value'), ref('currencyCode', 'KQCurrencyCodeType')]),
    list_of('KQFuncCurrencyList', 'KQFuncCurrencyStruct'),
    struct('KQCurrencyStruct', [string('value'), ref('currencyCode', 'KQCurrencyCodeType'),
                                ref('conversionDate', 'KQTimestamp'),
                                ref('funcList', 'KQFuncCurrencyList')]),
    struct('KQCurrencyPartStruct', [
        ref('fieldId', 'KQInternalId'),
        noted(u32('partTag'), '0 to 4 (8733); in a qualifier, part 4 takes a currencyCode of '
              'exactly 3 bytes (8734)'),
        ref('currencyCode', 'KQCurrencyCodeType')]),

    # The attachment arm picks its tag and layout by the server's protocol
    # version, so it is coded by a hand-written hook.
    union('KQValueStruct', 'dataType', [
        ((0, 30, 31, 32), None),
        ((1,), u32('u.keyNum')),
        ((2,), i32('u.intVal')),
        ((3,), f64('u.realVal')),
        ((4,), string('u.charVal')),
        ((5,), string('u.diaryVal')),
        ((6,), u32('u.enumVal')),
        ((7,), ref('u.timeVal', 'KQTimestamp')),
        ((8,), u32('u.maskVal')),
        ((9,), ptr('u.byteListVal', 'KQByteList')),
        ((10,), string('u.decimalVal')),
        ((11, 49, 50), ptr('u.attachVal', 'KQAttachStruct')),
        ((12,), ptr('u.currencyVal', 'KQCurrencyStruct')),
        ((13,), i32('u.dateVal')),
        ((14,), i32('u.timeOfDayVal')),
        ((40,), u32('u.ulongVal')),
        ((41,), ptr('u.coordListVal', 'KQCoordList')),
        ((42,), string('u.viewVal')),
        ((43,), string('u.displayVal')),
    ], hooked=(11, 49, 50), hook='CodeValueAttachment', codes=DATA_TYPE,
        doc='a value of the data type its tag names (KQ_DATA_TYPE_...). A call that sends '
            'values takes data types below 44 (110) and keyword numbers below 54 (197); it '
            'makes a value of a pointer type whose pointer is NULL, and a currency value '
            'without its value text, a null value (dataType 0) in the caller\'s structure.'),
    list_of('KQValueList', 'KQValueStruct'),
    list_of('KQValueListList', 'KQValueList'),
    struct('KQFieldValueStruct', [ref('fieldId', 'KQInternalId'), ref('value', 'KQValueStruct')],
           doc='also an item of KQPropList, the field id being the property tag'),
    list_of('KQFieldValueList', 'KQFieldValueStruct'),
    typedef('KQPropStruct', 'KQFieldValueStruct'),
    typedef('KQPropList', 'KQFieldValueList'),
    list_of('KQFieldValueListList', 'KQFieldValueList'),
    # Field 102's value is sent without conversion: hand-written filter.
    struct('KQEntryFieldValueStruct', [ref('fieldId', 'KQInternalId'), ref('value', 'KQValueStruct')],
           memory_of='KQFieldValueStruct', hand_filter=True),
    list_of('KQEntryFieldValueList', 'KQEntryFieldValueStruct', memory_of='KQFieldValueList'),
    list_of('KQEntryFieldValueListList', 'KQEntryFieldValueList', memory_of='KQFieldValueListList'),

    # Control record in its three layouts.
    struct('RPCControlLocaleInfo', [string('locale'), string('charSet'), string('localeText3'),
                                    string('localeText4'), string('localeText5'),
                                    string('localeText6')]),
    struct('RPCControlStruct', [
        i32('sessionId'), ref('operationTime', 'KQTimestamp'),
        string('user'), string('password'),
        ref('clientString', 'KQByteList'), string('name'),
        ref('localeInfo', 'RPCControlLocaleInfo'),
        u32('apiLogMask'), u32('clientValue'), u32('clientKind'), u32('timeout'),
        ref('properties', 'KQFieldValueList'),
        ref('reserved13', 'KQTimestamp'), u32('reserved14'), u32('reserved15'),
        u32('optionWord'), u32('chunkSize'), i32('transferId'), ref('lastChunk', 'KQBoolean')]),
]

_CONTROL = TYPES[-1]
TYPES += [
    variant(_CONTROL, 'RPCControlStructV11', {
        'user': ref('user', 'KQAccessNameType'),
        'password': hand('password', 'KQAccessNameType', 'xdr_RawAccessName'),
        'name': ref('name', 'KQAccessNameType')}),
    struct('RPCControlStructV7', [
        i32('sessionId'), ref('operationTime', 'KQTimestamp'),
        ref('user', 'KQAccessNameType'),
        hand('password', 'KQAccessNameType', 'xdr_RawAccessName'),
        text('locale', 16), ref('clientString', 'KQByteList'),
        u32('apiLogMask'), u32('clientValue'), u32('clientKind'), u32('timeout'),
        ref('reserved13', 'KQTimestamp'), u32('reserved14'), u32('reserved15'),
        u32('optionWord'), u32('chunkSize'), i32('transferId'), ref('lastChunk', 'KQBoolean')]),

    # The wire bounds the texts of a status; what a caller gets of them is
    # cut further (wire/status_text.h).
    struct('KQStatusStruct', [u32('messageType'), i32('messageNum'),
                              replace(string('messageText', 4096), hand='kq::wire::StatusText'),
                              replace(string('appendedText', 256), hand='kq::wire::StatusText')],
           external=True),
    list_of('KQStatusList', 'KQStatusStruct', external=True),
    list_of('KQStatusListList', 'KQStatusList'),
    struct('KQFilterStatusStruct', [u32('messageType'), i32('messageNum'),
                                    string('messageText', 256)]),
    list_of('KQFilterStatusList', 'KQFilterStatusStruct'),
    struct('KQMessageStruct', [u32('messageType'), i32('messageNum'), string('messageText', 4096),
                               ref('usePromptingPane', 'KQBoolean')]),

    struct('KQEntryListFieldStruct', [
        noted(ref('fieldId', 'KQInternalId'), 'not 0; an item of field 99 is taken as it is (214)'),
        noted(u32('columnWidth'), 'not 0 (214)'),
        noted(text('separator', 10), 'at most 10 bytes in the server\'s character set, '
              'NUL-terminated when shorter (214)')]),
    list_of('KQEntryListFieldList', 'KQEntryListFieldStruct'),
    list_of('KQEntryListFieldListList', 'KQEntryListFieldList'),
    struct('KQEntryListStruct', [ref('entryId', 'KQEntryIdList'), string('shortDesc', 255)]),
]
TYPES += [
    variant(TYPES[-1], 'KQEntryListStructV7', {'shortDesc': string('shortDesc', 129)}),
    list_of('KQEntryListListV7', 'KQEntryListStructV7'),
    list_of('KQEntryListList', 'KQEntryListStruct'),
    struct('KQEntryListFieldValueStruct', [ref('entryId', 'KQEntryIdList'),
                                           ptr('entryValues', 'KQEntryFieldValueList')]),
    list_of('KQEntryListFieldValueList', 'KQEntryListFieldValueStruct'),

    # Table-name arms of the compound schema.
    struct('KQViewSchema', [cvec('viewTableName', 2048), ref('name', 'KQNameTypeV8')]),
    struct('KQVendorSchema', [ref('vendorName', 'KQNameTypeV8'), cvec('vendorTableName', 2048)]),
]
