"""Field limits, character menus, export items, server information, full-text
settings, tasks and checkpoints, in every layout. Members in wire order.

Every older layout has a C type of its own (the version adapters convert
between them), so that any layout can be held inline in another."""
from dataclasses import replace

from types_basic import DATA_TYPE
from wire_model import (noted, codes, f64, hand, i32, list_of, ptr, ref, string, struct, text,
                        typedef, u32, union, variant, variant_union, vector)

ENUM_STYLE = codes('KQ_ENUM_STYLE_', 'Where the values of an enumerated field come from '
                   '(KQEnumLimitsStruct.listStyle): names numbered from 0, names with '
                   'numbers of their own, or the entries of a form.',
                   REGULAR=1, CUSTOM=2, QUERY=3)
ATTACH_TYPE = codes('KQ_ATTACH_', 'How an attachment field keeps its files '
                    '(KQAttachLimitsStruct.attachType).', EMBEDDED=1, LINK=2)
CHAR_MENU = codes('KQ_CHAR_MENU_', 'Character menu types (KQCharMenuStruct.menuType).',
                  NONE=0, LIST=1, QUERY=2, FILE=3, SQL=4, SS=5, DATA_DICTIONARY=6)
MENU_ITEM = codes('KQ_MENU_ITEM_', 'Items of a list menu (KQCharMenuItemDataStruct.itemType): '
                  'a value, or a sub-menu.', NONE=0, VALUE=1, MENU=2)
MENU_FILE = codes('KQ_MENU_FILE_', 'Where a menu file lies (KQCharMenuFileStruct.fileLocation).',
                  SERVER=1, CLIENT=2)
CHAR_MENU_DD = codes('KQ_CHAR_MENU_DD_', 'Data-dictionary menus (KQCharMenuDDDataStruct.'
                     'structType): a menu of forms, or of the fields of a form.',
                     NONE=0, FORM=1, FIELD=2)
FULL_TEXT = codes('KQ_FULL_TEXT_', 'Full-text settings (KQFullTextInfoStruct.optionTag).',
                  NONE=0, COLLECTION_DIRECTORY=1, STOP_WORDS=2, REINDEX=3, CASE_INSENSITIVE=4,
                  STATE=5, MATCH_OPERATOR=6)
CODES = [ENUM_STYLE, ATTACH_TYPE, CHAR_MENU, MENU_ITEM, MENU_FILE, CHAR_MENU_DD, FULL_TEXT]


def _hand_filter(t):
    """The filter of t is written by hand in src/wire (declared, not defined)."""
    return replace(t, hand_filter=True)


# ------------------------------------------------------------ field limits
_CHAR_LIMITS = struct('KQCharLimitsStruct', [
    u32('maxLength'), noted(u32('menuStyle'), '1 or 2 (129)'),
    noted(u32('qbeMatchOperation'), '1 to 3 (129)'),
    noted(ref('charMenu', 'KQNameType'), 'at most 254 bytes (129)'),
    noted(string('pattern', 256), 'at most 255 bytes; NULL is made an empty text (129)'),
    noted(u32('fullTextOptions'), '0 to 7 (129)'), noted(u32('lengthUnits'), '0 or 1 (129)'),
    noted(u32('storageOption'), '0 to 3 (129)')])
_CHAR_LIMITS_V14 = variant(_CHAR_LIMITS, 'KQCharLimitsStructV14',
                           {'charMenu': ref('charMenu', 'KQNameTypeV8')})
_CHAR_LIMITS_V8 = variant(_CHAR_LIMITS_V14, 'KQCharLimitsStructV8',
                          drop=('lengthUnits', 'storageOption'))
_CHAR_LIMITS_V7 = variant(_CHAR_LIMITS_V8, 'KQCharLimitsStructV7',
                          {'charMenu': ref('charMenu', 'KQAccessNameType')})

_ENUM_ITEM = struct('KQEnumItemStruct', [ref('itemName', 'KQNameType'), u32('itemNumber')])

# The qualifier is held in place in memory but travels as an optional
# object: its filter is hand-written (operation 0 travels as absent).
_ENUM_QUERY = _hand_filter(struct('KQEnumQueryStruct', [
    noted(ref('schema', 'KQNameType'), '1 to 254 bytes'), noted(text('server', 65), '1 to 64 bytes'),
    hand('qualifier', 'KQQualifierStruct', ''),
    ref('nameField', 'KQInternalId'), ref('numberField', 'KQInternalId')],
    doc='enumeration values taken from the entries of a form'))
_ENUM_QUERY_V8 = _hand_filter(variant(_ENUM_QUERY, 'KQEnumQueryStructV8',
                                      {'schema': ref('schema', 'KQNameTypeV8')}))

_ENUM_LIMITS = union('KQEnumLimitsStruct', 'listStyle', [
    ((1,), ref('u.regularList', 'KQNameList')),
    ((2,), ref('u.customList', 'KQEnumItemList')),
    ((3,), ref('u.queryList', 'KQEnumQueryStruct')),
], doc='1 value names; 2 names with numbers; 3 values from a form', codes=ENUM_STYLE)

_TABLE_LIMITS = struct('KQTableLimitsStruct', [
    u32('numColumns'), ref('qualifier', 'KQQualifierStruct'),
    noted(u32('maxRetrieve'), 'at most 9999 (129)'),
    noted(ref('schema', 'KQNameType'), '1 to 254 bytes'),
    noted(ref('server', 'KQServerNameType'), '1 to 64 bytes'),
    ref('sampleSchema', 'KQNameType'), ref('sampleServer', 'KQServerNameType')])
_TABLE_LIMITS_V10 = variant(_TABLE_LIMITS, 'KQTableLimitsStructV10', {
    'schema': ref('schema', 'KQNameTypeV8'),
    'sampleSchema': ref('sampleSchema', 'KQNameTypeV8')})
_TABLE_LIMITS_V8 = variant(_TABLE_LIMITS_V10, 'KQTableLimitsStructV8',
                           drop=('sampleSchema', 'sampleServer'))
_TABLE_LIMITS_V7 = variant(_TABLE_LIMITS_V8, 'KQTableLimitsStructV7', {
    'qualifier': ref('qualifier', 'KQQualifierStructV7'),
    'schema': ref('schema', 'KQAccessNameType')})

_COLUMN_LIMITS = struct('KQColumnLimitsStruct', [
    ref('parent', 'KQInternalId'), ref('dataField', 'KQInternalId'),
    noted(u32('dataSource'), '0 to 4 (118)'), noted(u32('colLength'), 'at most 255 (129)')])

_FIELD_LIMIT = union('KQFieldLimitStruct', 'dataType', [
    ((0, 7, 9), None),
    ((2,), ref('u.intLimits', 'KQIntegerLimitsStruct')),
    ((3,), ref('u.realLimits', 'KQRealLimitsStruct')),
    ((4,), ref('u.charLimits', 'KQCharLimitsStruct')),
    ((5,), ref('u.diaryLimits', 'KQDiaryLimitsStruct')),
    ((6, 8), ref('u.enumLimits', 'KQEnumLimitsStruct')),
    ((10,), ref('u.decimalLimits', 'KQDecimalLimitsStruct')),
    ((11,), ref('u.attachLimits', 'KQAttachLimitsStruct')),
    ((12,), ref('u.currencyLimits', 'KQCurrencyLimitsStruct')),
    ((13,), ref('u.dateLimits', 'KQDateLimitsStruct')),
    ((33,), ref('u.tableLimits', 'KQTableLimitsStruct')),
    ((34,), ref('u.columnLimits', 'KQColumnLimitsStruct')),
    ((42,), ref('u.viewLimits', 'KQDiaryLimitsStruct')),
    ((43,), ref('u.displayLimits', 'KQDisplayLimitsStruct')),
], doc='limits of a field by its data type; a call that sends them refuses limits that do '
       'not hold together (129): an integer, date or real range whose low end is above its '
       'high end, a real precision below -1, a decimal or currency range without both ends '
       'or with a negative precision, an attachment above 2147483647 bytes or not embedded, '
       'diary and attachment full-text options other than 0, 1, 4 and 5, a display\'s '
       'length units other than 0 and 1', codes=DATA_TYPE)
_FIELD_LIMIT_V14 = variant_union(_FIELD_LIMIT, 'KQFieldLimitStructV14', {
    4: ref('u.charLimits', 'KQCharLimitsStructV14'),
    6: ref('u.enumLimits', 'KQEnumLimitsStructV8'),
    33: ref('u.tableLimits', 'KQTableLimitsStructV10')})
_FIELD_LIMIT_V12 = variant_union(_FIELD_LIMIT_V14, 'KQFieldLimitStructV12', {
    4: ref('u.charLimits', 'KQCharLimitsStructV8'),
    43: ref('u.displayLimits', 'KQDiaryLimitsStruct')})
_FIELD_LIMIT_V10 = variant_union(_FIELD_LIMIT_V12, 'KQFieldLimitStructV10', {
    11: ref('u.attachLimits', 'KQStatHistoryValue')})
_FIELD_LIMIT_V8 = variant_union(_FIELD_LIMIT_V10, 'KQFieldLimitStructV8', {
    33: ref('u.tableLimits', 'KQTableLimitsStructV8')})
_FIELD_LIMIT_V7 = variant_union(_FIELD_LIMIT_V8, 'KQFieldLimitStructV7', {
    4: ref('u.charLimits', 'KQCharLimitsStructV7'),
    6: ref('u.enumLimits', 'KQAccessNameList'),
    33: ref('u.tableLimits', 'KQTableLimitsStructV7'),
    34: ref('u.columnLimits', 'KQColumnLimitsStructV7')}, drop_codes=(12, 13, 42, 43))

FIELD_LIMIT_TYPES = [
    typedef('KQIntegerLimitsStruct', 'KQCoordStruct'),
    struct('KQRealLimitsStruct', [f64('rangeLow'), f64('rangeHigh'), i32('precision')]),
    struct('KQDecimalLimitsStruct', [string('rangeLow'), string('rangeHigh'), i32('precision')]),
    struct('KQCurrencyDetailStruct', [ref('currencyCode', 'KQCurrencyCodeType'), i32('precision')]),
    list_of('KQCurrencyDetailList', 'KQCurrencyDetailStruct'),
    struct('KQCurrencyLimitsStruct', [
        string('rangeLow'), string('rangeHigh'), i32('precision'),
        ref('firstCurrencies', 'KQCurrencyDetailList'),
        ref('secondCurrencies', 'KQCurrencyDetailList')]),
    struct('KQAttachLimitsStruct', [u32('maxSize'), u32('attachType'), u32('fullTextOptions')],
           doc='attachment type: 1 embedded, 2 link'),
    struct('KQDateLimitsStruct', [i32('minDate'), i32('maxDate')]),
    struct('KQDisplayLimitsStruct', [u32('maxLength'), u32('lengthUnits')]),
    struct('KQDiaryLimitsStruct', [u32('fullTextOptions')],
           doc='diary limits; for view fields the number is the maximum length'),
    _COLUMN_LIMITS,
    variant(_COLUMN_LIMITS, 'KQColumnLimitsStructV7', drop=('dataSource',)),
    _CHAR_LIMITS, _CHAR_LIMITS_V14, _CHAR_LIMITS_V8, _CHAR_LIMITS_V7,
    _ENUM_ITEM,
    variant(_ENUM_ITEM, 'KQEnumItemStructV8', {'itemName': ref('itemName', 'KQNameTypeV8')}),
    list_of('KQEnumItemList', 'KQEnumItemStruct'),
    list_of('KQEnumItemListV8', 'KQEnumItemStructV8'),
    _ENUM_QUERY, _ENUM_QUERY_V8,
    _ENUM_LIMITS,
    variant_union(_ENUM_LIMITS, 'KQEnumLimitsStructV8', {
        1: ref('u.regularList', 'KQNameListV8'),
        2: ref('u.customList', 'KQEnumItemListV8'),
        3: ref('u.queryList', 'KQEnumQueryStructV8')}),
    _TABLE_LIMITS, _TABLE_LIMITS_V10, _TABLE_LIMITS_V8, _TABLE_LIMITS_V7,
    _FIELD_LIMIT, _FIELD_LIMIT_V14, _FIELD_LIMIT_V12, _FIELD_LIMIT_V10, _FIELD_LIMIT_V8,
    _FIELD_LIMIT_V7,
    list_of('KQFieldLimitList', 'KQFieldLimitStruct'),
    list_of('KQFieldLimitListV14', 'KQFieldLimitStructV14'),
    list_of('KQFieldLimitListV12', 'KQFieldLimitStructV12'),
    list_of('KQFieldLimitListV10', 'KQFieldLimitStructV10'),
    list_of('KQFieldLimitListV8', 'KQFieldLimitStructV8'),
    list_of('KQFieldLimitListV7', 'KQFieldLimitStructV7'),
]

# ------------------------------------------------------------ character menus
# A list menu is a tree: an item may hold a sub-menu, coded inside the item.
_MENU = union('KQCharMenuStruct', 'menuType', [
    ((0,), None),
    ((1,), ref('u.menuList', 'KQCharMenuList')),
    ((2,), ref('u.menuQuery', 'KQCharMenuQueryStruct')),
    ((3,), ref('u.menuFile', 'KQCharMenuFileStruct')),
    ((4,), ref('u.menuSQL', 'KQCharMenuSQLStruct')),
    ((5,), ref('u.menuSS', 'KQCharMenuSSStruct')),
    ((6,), ref('u.menuDD', 'KQCharMenuDDStruct')),
], doc='0 none, 1 list, 2 query, 3 file, 4 SQL, 5 server side, 6 data dictionary (206 '
       'otherwise); a list holds 1 to 199 items (112, 357), and sub-menus nest at most 15 '
       'levels below the top (321)',
   codes=CHAR_MENU)
_MENU_ITEM_DATA = union('KQCharMenuItemDataStruct', 'itemType', [
    ((0,), None),
    ((1,), noted(string('u.value', 256), 'not NULL, at most 255 bytes (130)')),
    ((2,), ptr('u.childMenu', 'KQCharMenuStruct')),
], doc='1 a value text; 2 a sub-menu (131 otherwise)', codes=MENU_ITEM)
_MENU_ITEM = struct('KQCharMenuItemStruct', [
    noted(ref('label', 'KQNameType'), '1 to 254 bytes (130)'),
    ref('item', 'KQCharMenuItemDataStruct')])

_MENU_QUERY = struct('KQCharMenuQueryStruct', [
    noted(ref('schema', 'KQNameType'), '1 to 254 bytes (130)'),
    noted(text('server', 65), '1 to 64 bytes (130)'), ref('qualifier', 'KQQualifierStruct'),
    noted(vector('labelField', 'KQInternalId', 5), 'the first not 0 (314, 130)'),
    noted(ref('valueField', 'KQInternalId'), 'not 0 (314, 130)'),
    ref('sortOnLabel', 'KQBoolean'), ref('sampleSchema', 'KQNameType'),
    ref('sampleServer', 'KQServerNameType')])
_MENU_QUERY_V10 = variant(_MENU_QUERY, 'KQCharMenuQueryStructV10', {
    'schema': ref('schema', 'KQNameTypeV8'),
    'sampleSchema': ref('sampleSchema', 'KQNameTypeV8')})
_MENU_QUERY_V8 = variant(_MENU_QUERY_V10, 'KQCharMenuQueryStructV8',
                         drop=('sampleSchema', 'sampleServer'))
_MENU_QUERY_V7 = variant(_MENU_QUERY_V8, 'KQCharMenuQueryStructV7', {
    'schema': ref('schema', 'KQAccessNameType'),
    'qualifier': ref('qualifier', 'KQQualifierStructV7'),
    'labelField': ref('labelField', 'KQInternalId')})

# The six column indexes are coded in one block when the stream offers an
# inline buffer, so the filter is hand-written; the bytes are the same.
# (The label columns are declared through a hand member: an int[5].)
_MENU_SQL = _hand_filter(struct('KQCharMenuSQLStruct', [
    noted(text('server', 65), '1 to 64 bytes (130)'),
    noted(string('sqlCommand'), 'not NULL or empty (130)'),
    noted(hand('labelIndex[5]', 'int32_t', ''), 'the first not 0 (130)'),
    noted(i32('valueIndex'), 'not 0 (130)')]))
_MENU_SQL_V7 = struct('KQCharMenuSQLStructV7', [
    text('server', 65), string('sqlCommand'), i32('labelIndex'), i32('valueIndex')])

_MENU_SS = struct('KQCharMenuSSStruct', [
    noted(ref('menuName', 'KQNameType'), '1 to 254 bytes (130)'), ref('keywordList', 'KQEntryFieldValueList'),
    ref('parameterList', 'KQEntryFieldValueList'), ref('qualifierList', 'KQQualifierList')],
    doc='a menu the server builds')
_MENU_DD_DATA = union('KQCharMenuDDDataStruct', 'structType', [
    ((0,), None),
    ((1,), ref('u.formDefn', 'KQCharMenuDDFormStruct')),
    ((2,), ref('u.fieldDefn', 'KQCharMenuDDFieldStruct')),
], doc='1 a menu of forms; 2 a menu of the fields of a form', codes=CHAR_MENU_DD)
_MENU_DD = struct('KQCharMenuDDStruct', [
    noted(text('server', 65), '1 to 64 bytes (130)'), u32('nameType'), u32('valueFormat'),
    ref('menuData', 'KQCharMenuDDDataStruct')], doc='a data-dictionary menu')

_MENU_V10 = variant_union(_MENU, 'KQCharMenuStructV10', {
    1: ref('u.menuList', 'KQCharMenuListV10'),
    2: ref('u.menuQuery', 'KQCharMenuQueryStructV10'),
    5: ref('u.menuSS', 'KQCharMenuSSStructV8'),
    6: ref('u.menuDD', 'KQCharMenuDDStructV8')})
_MENU_V8 = variant_union(_MENU_V10, 'KQCharMenuStructV8', {
    1: ref('u.menuList', 'KQCharMenuListV8'),
    2: ref('u.menuQuery', 'KQCharMenuQueryStructV8')})
_MENU_V7 = variant_union(_MENU_V8, 'KQCharMenuStructV7', {
    1: ref('u.menuList', 'KQCharMenuListV7'),
    2: ref('u.menuQuery', 'KQCharMenuQueryStructV7'),
    4: ref('u.menuSQL', 'KQCharMenuSQLStructV7')}, drop_codes=(5, 6))


def _menu_item_layouts(suffix, label):
    data = variant_union(_MENU_ITEM_DATA, 'KQCharMenuItemDataStruct' + suffix, {
        2: ptr('u.childMenu', 'KQCharMenuStruct' + suffix)})
    item = variant(_MENU_ITEM, 'KQCharMenuItemStruct' + suffix, {
        'label': ref('label', label),
        'item': ref('item', 'KQCharMenuItemDataStruct' + suffix)})
    return [data, item, list_of('KQCharMenuList' + suffix, 'KQCharMenuItemStruct' + suffix)]


MENU_TYPES = [
    _MENU, _MENU_V10, _MENU_V8, _MENU_V7,
    _MENU_ITEM_DATA, _MENU_ITEM, list_of('KQCharMenuList', 'KQCharMenuItemStruct'),
    *_menu_item_layouts('V10', 'KQNameTypeV8'),
    *_menu_item_layouts('V8', 'KQNameTypeV8'),
    *_menu_item_layouts('V7', 'KQAccessNameType'),
    _MENU_QUERY, _MENU_QUERY_V10, _MENU_QUERY_V8, _MENU_QUERY_V7,
    struct('KQCharMenuFileStruct', [
        noted(u32('fileLocation'), 'in a menu 1 or 2 (208)'),
        noted(string('filename'), 'in a menu 1 to 255 bytes (209)')],
        doc='file location: 1 on the server, 2 on the client'),
    typedef('KQSignalStruct', 'KQCharMenuFileStruct'),
    list_of('KQSignalList', 'KQSignalStruct'),
    _MENU_SQL, _MENU_SQL_V7,
    _MENU_SS,
    variant(_MENU_SS, 'KQCharMenuSSStructV8', {'menuName': ref('menuName', 'KQNameTypeV8')}),
    struct('KQCharMenuDDFormStruct', [u32('schemaType'), ref('includeHidden', 'KQBoolean')]),
    struct('KQCharMenuDDFieldStruct', [u32('fieldType'),
                                       noted(ref('schema', 'KQNameType'), 'at most 254 bytes (130)')]),
    _MENU_DD_DATA, _MENU_DD,
    struct('KQContainerOwnerObj', [u32('type'), ref('ownerName', 'KQNameTypeV8')]),
    variant_union(_MENU_DD_DATA, 'KQCharMenuDDDataStructV8', {
        2: ref('u.fieldDefn', 'KQContainerOwnerObj')}),
    variant(_MENU_DD, 'KQCharMenuDDStructV8', {
        'menuData': ref('menuData', 'KQCharMenuDDDataStructV8')}),
    list_of('KQCharMenuStructList', 'KQCharMenuStruct'),
    list_of('KQCharMenuStructListV10', 'KQCharMenuStructV10'),
    list_of('KQCharMenuStructListV8', 'KQCharMenuStructV8'),
]

# ------------------------------------------------------------ export items
# Callers name the elements of an item as 255-byte names; on the wire they
# travel as counted strings with their NUL. The filter packs and unpacks
# them, so it is hand-written.
_STRUCT_ITEM = _hand_filter(struct('KQStructItemStruct', [
    noted(u32('type'), 'with bit 0x20000000 cleared, 1 to 18, 30, 103, 0x40000001, 0x40000005, '
          '0x40000006, 0x40000008 to 0x4000000A, 0x4000000C to 0x40000012 or 0x4000001E; an '
          'import takes none of 2, 4 and 103 (133, 134)'),
    noted(ref('name', 'KQNameTypeV8'), '1 to 254 bytes (134)'),
    ref('selectedElements', 'KQNameList')]))

EXPORT_TYPES = [
    _STRUCT_ITEM,
    list_of('KQStructItemList', 'KQStructItemStruct'),
    struct('KQStructItemStructV7', [u32('type'), ref('name', 'KQAccessNameType')]),
    list_of('KQStructItemListV7', 'KQStructItemStructV7'),
    struct('KQExportControlStruct', [i32('option'), ref('name', 'KQAccessNameType')]),
]

# ------------------------------------------------------------ server information
_FULL_TEXT_INFO = union('KQFullTextInfoStruct', 'optionTag', [
    ((0,), None),
    ((1, 3, 4, 5, 6), ref('u.value', 'KQValueStruct')),
    ((2,), ref('u.valueList', 'KQValueList')),
], doc='1 collection directory, 2 stop words, 3 reindex, 4 case-insensitive search, '
       '5 operations state, 6 search match operator', codes=FULL_TEXT)

SERVER_INFO_TYPES = [
    struct('KQServerInfoStruct', [u32('operation'), ref('value', 'KQValueStruct')],
           doc='one server setting: its tag and its value'),
    list_of('KQServerInfoList', 'KQServerInfoStruct'),
    _FULL_TEXT_INFO,
    list_of('KQFullTextInfoList', 'KQFullTextInfoStruct'),
]

# ------------------------------------------------------------ tasks and checkpoints
# The counted texts are KQCountedString members, so that the records keep
# their documented sizes (816 and 320 bytes).
_TASK_INFO_MEMBERS = [
    ref('taskId', 'KQInternalId'), ref('taskName', 'KQNameType'),
    ref('text', 'KQCountedString'), ref('name2', 'KQNameType'), ref('name3', 'KQNameType'),
    i32('number'), ref('timestamp', 'KQTimestamp'), ref('properties', 'KQFieldValueList')]
_CHECKPOINT_INFO = struct('KQCheckpointInfoStruct', [
    ref('id1', 'KQInternalId'), ref('id2', 'KQInternalId'),
    ref('checkpointName', 'KQNameType'), ref('timestamp', 'KQTimestamp'),
    ref('text', 'KQCountedString'), ref('properties', 'KQFieldValueList'),
    ref('objects', 'KQTaskObjectInfoList')])

TASK_TYPES = [
    struct('KQTaskObjectStruct', [ref('objectName', 'KQNameType'), i32('objectType')]),
    list_of('KQTaskObjectList', 'KQTaskObjectStruct'),
    struct('KQTaskInfoStruct', list(_TASK_INFO_MEMBERS)),
    list_of('KQTaskInfoList', 'KQTaskInfoStruct'),
    struct('KQTaskObjectInfoStruct', [
        ref('id1', 'KQInternalId'), ref('id2', 'KQInternalId'), ref('name', 'KQNameType'),
        i32('number'), string('text')]),
    list_of('KQTaskObjectInfoList', 'KQTaskObjectInfoStruct'),
    _CHECKPOINT_INFO,
    list_of('KQCheckpointInfoList', 'KQCheckpointInfoStruct'),
    struct('KQTaskDetailStruct', _TASK_INFO_MEMBERS + [
        ref('checkpoint', 'KQCheckpointInfoStruct'),
        ref('checkpoints', 'KQCheckpointInfoList')]),
]

TYPES = FIELD_LIMIT_TYPES + MENU_TYPES + EXPORT_TYPES + SERVER_INFO_TYPES + TASK_TYPES
