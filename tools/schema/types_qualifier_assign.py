"""Assignments and their parts, automation (COM) calls, and the small
records that form, index and workflow definitions carry: workflow
connections, statistics results, indexes, archive and audit settings and
display instances. Newest layouts and the older ones (V7, V12) that the
records of older protocol versions still use. Members in wire order."""
from wire_model import (noted, codes, i32, list_of, ptr, ref, string, struct, text, u32,
                        union, variant, variant_union, vector)

ASSIGN = codes('KQ_ASSIGN_', 'Assignment kinds (KQAssignStruct.assignType).',
               NONE=0, VALUE=1, FIELD=2, PROCESS=3, ARITHMETIC=4, FUNCTION=5, DDE=6, SQL=7,
               FILTER_API=8)
ASSIGN_FIELD_PART = codes('KQ_ASSIGN_FIELD_PART_', 'What an assignment from a field reads '
                          '(KQAssignFieldDataStruct.tag).', FIELD=1, STATUS_HISTORY=4,
                          CURRENCY=6)
NO_MATCH = codes('KQ_NO_MATCH_', 'What an SQL assignment does when no row matches '
                 '(KQAssignSQLStruct.noMatchOption).', ERROR=1, NULL=2)
MULTI_MATCH = codes('KQ_MULTI_MATCH_', 'What an SQL assignment does when several rows match '
                    '(KQAssignSQLStruct.multiMatchOption).', ERROR=1, NULL=2, FIRST=3,
                    PICK_LIST=4)
FUNCTION = codes(
    'KQ_FUNCTION_', 'Functions of a function assignment (KQFunctionAssignStruct.functionCode).',
    DATE=1, TIME=2, MONTH=3, DAY=4, YEAR=5, WEEKDAY=6, HOUR=7, MINUTE=8, SECOND=9, TRUNC=10,
    ROUND=11, CONVERT=12, LENGTH=13, UPPER=14, LOWER=15, SUBSTR=16, LEFT=17, RIGHT=18, LTRIM=19,
    RTRIM=20, LPAD=21, RPAD=22, REPLACE=23, STRSTR=24, MIN=25, MAX=26, DATEADD=32, DATEDIFF=33,
    DATENAME=34, DATENUM=35, CURRCONVERT=36, CURRSETDATE=37, CURRSETTYPE=38, CURRSETVALUE=39,
    LENGTHC=40, LEFTC=41, RIGHTC=42, LPADC=43, RPADC=44, STRSTRC=45, SUBSTRC=46, ENCRYPT=47,
    DECRYPT=48, HOVER=49, TEMPLATE=50, DROPPEDROWINDEX=52, DROPPEDCOLUMNINDEX=53, MAPGET=54,
    LISTGET=55, LISTSIZE=56, STRIPHTML=57, VISIBLEROWS=58)
COM_VALUE = codes('KQ_COM_VALUE_', 'What an automation value holds (KQCOMValueDataStruct.'
                  'valueType).', NONE=0, FIELD=1, VALUE=2)
WORKFLOW_CONNECT = codes('KQ_WORKFLOW_CONNECT_', 'What a workflow object is attached to '
                         '(KQWorkflowConnectStruct.type).', NONE=0, FORMS=1)
# Destination kinds 3, 4 and 8 combine or extend these; their names are the
# server's.
ARCHIVE = codes('KQ_ARCHIVE_', 'Archive type bits (KQArchiveInfoStruct.archiveType): entries '
                'copied to a form, or deleted; also the destination kinds of '
                'KQArchiveDestStruct.', NONE=0, FORM=0x1, DELETE=0x2)
CODES = [ASSIGN, ASSIGN_FIELD_PART, NO_MATCH, MULTI_MATCH, FUNCTION, COM_VALUE,
         WORKFLOW_CONNECT, ARCHIVE]

# ------------------------------------------------------------ assignments
_ASSIGN = union('KQAssignStruct', 'assignType', [
    ((0,), None),
    ((1,), ref('u.value', 'KQValueStruct')),
    ((2,), ptr('u.field', 'KQAssignFieldStruct')),
    ((3,), string('u.process', 256)),
    ((4,), ptr('u.arithOp', 'KQArithOpAssignStruct')),
    ((5,), ptr('u.function', 'KQFunctionAssignStruct')),
    ((6,), ptr('u.dde', 'KQDDEStruct')),
    ((7,), ptr('u.sql', 'KQAssignSQLStruct')),
    ((8,), ptr('u.filterApi', 'KQAssignFilterApiStruct')),
], doc='an assignment: 1 value, 2 field, 3 process, 4 arithmetic, 5 function, '
       '6 DDE, 7 SQL, 8 filter API', codes=ASSIGN)

# The two option codes (1 to 4 and 1 to 7) are carried as they come.
_ASSIGN_FIELD = struct('KQAssignFieldStruct', [
    text('server', 65), ref('schema', 'KQNameTypeV8'), ref('qualifier', 'KQQualifierStruct'),
    ref('dataField', 'KQAssignFieldDataStruct'), u32('firstOption'), u32('secondOption')],
    doc='assignment from a field of a (possibly other) form')

_FIELD_ASSIGN = struct('KQFieldAssignStruct', [ref('fieldId', 'KQInternalId'),
                                               ref('assignment', 'KQAssignStruct')])
_ARITH_ASSIGN = struct('KQArithOpAssignStruct', [
    u32('operation'), ref('operandLeft', 'KQAssignStruct'), ref('operandRight', 'KQAssignStruct')],
    doc='operation as in KQArithOpStruct: 1 add, 2 subtract, 3 multiply, 4 divide, '
        '5 modulo, 6 negate')
_FUNCTION_ASSIGN = struct('KQFunctionAssignStruct', [
    u32('functionCode'), ref('parameterList', 'KQAssignList')])

ASSIGN_TYPES = [
    _ASSIGN, list_of('KQAssignList', 'KQAssignStruct'),
    _ASSIGN_FIELD,
    union('KQAssignFieldDataStruct', 'tag', [
        ((1,), ref('u.fieldId', 'KQInternalId')),
        ((4,), ref('u.statHistory', 'KQStatHistoryValue')),
        ((6,), ptr('u.currencyField', 'KQCurrencyPartStruct')),
    ], doc='which field: 1 a field, 4 status history, 6 a currency field part',
        codes=ASSIGN_FIELD_PART),
    _FIELD_ASSIGN, list_of('KQFieldAssignList', 'KQFieldAssignStruct'),
    _ARITH_ASSIGN, _FUNCTION_ASSIGN,
    struct('KQDDEStruct', [string('serviceName'), string('topic'), string('item'),
                           u32('action'), string('pathToProgram'), string('command')]),
    struct('KQAssignSQLStruct', [
        text('server', 65), string('sqlCommand'), u32('valueIndex'),
        u32('noMatchOption'), u32('multiMatchOption')],
        doc='no match: 1 error, 2 null; multiple matches: 1 error, 2 null, 3 first, 4 pick list'),
    struct('KQAssignFilterApiStruct', [ref('serviceName', 'KQNameTypeV8'),
                                       ref('inputValues', 'KQAssignList'), u32('valueIndex')]),

    # Version 7: no filter-API kind; the parts below refer to V7 layouts.
    variant_union(_ASSIGN, 'KQAssignStructV7', {
        2: ptr('u.field', 'KQAssignFieldStructV7'),
        4: ptr('u.arithOp', 'KQArithOpAssignStructV7'),
        5: ptr('u.function', 'KQFunctionAssignStructV7')}, drop_codes=(8,)),
    list_of('KQAssignListV7', 'KQAssignStructV7'),
    variant(_ASSIGN_FIELD, 'KQAssignFieldStructV7', {
        'schema': ref('schema', 'KQAccessNameType'),
        'qualifier': ref('qualifier', 'KQQualifierStructV7')}),
    variant(_FIELD_ASSIGN, 'KQFieldAssignStructV7', {
        'assignment': ref('assignment', 'KQAssignStructV7')}),
    list_of('KQFieldAssignListV7', 'KQFieldAssignStructV7'),
    variant(_ARITH_ASSIGN, 'KQArithOpAssignStructV7', {
        'operandLeft': ref('operandLeft', 'KQAssignStructV7'),
        'operandRight': ref('operandRight', 'KQAssignStructV7')}),
    variant(_FUNCTION_ASSIGN, 'KQFunctionAssignStructV7', {
        'parameterList': ref('parameterList', 'KQAssignListV7')}),
]

# ------------------------------------------------------- automation (COM)
AUTOMATION_TYPES = [
    struct('KQAutomationStruct', [
        string('autoServerName', 1025), string('clsId', 128), string('action', 2000),
        ref('isVisible', 'KQBoolean'), ref('methodList', 'KQCOMMethodList')]),
    struct('KQCOMMethodStruct', [
        string('methodName', 128), string('methodInterfaceId', 128), u32('methodType'),
        ref('methodValue', 'KQCOMValueStruct'), ref('parameterList', 'KQCOMMethodParmList')]),
    list_of('KQCOMMethodList', 'KQCOMMethodStruct'),
    struct('KQCOMMethodParmStruct', [string('parmName', 1025), u32('parmType'),
                                     ref('parmValue', 'KQCOMValueStruct')]),
    list_of('KQCOMMethodParmList', 'KQCOMMethodParmStruct'),
    struct('KQCOMValueStruct', [string('valueInterfaceId', 128), ref('transactionId', 'KQInternalId'),
                                ref('valueData', 'KQCOMValueDataStruct')]),
    union('KQCOMValueDataStruct', 'valueType', [
        ((0,), None),
        ((1,), ref('u.fieldId', 'KQInternalId')),
        ((2,), ref('u.value', 'KQValueStruct')),
    ], doc='0 nothing, 1 a field, 2 a value', codes=COM_VALUE),
]

# ------------------------------------------------- definition details
# The forms a workflow object is attached to. Callers hold their names as
# 255-byte names; on the wire they travel as counted texts whose length
# counts the NUL. The calls convert between the two (api/definition/
# name_lists.h), so the requests and replies carry the wire form.
_WORKFLOW_CONNECT = union('KQWorkflowConnectStruct', 'type', [
    ((0,), None),
    ((1,), ptr('u.schemaList', 'KQNameList')),
], doc='1: the names of the forms a workflow object is attached to', codes=WORKFLOW_CONNECT)
_WORKFLOW_CONNECT_WIRE = union('WorkflowConnectWire', 'type', [
    ((0,), None),
    ((1,), ptr('u.schemaList', 'KQCountedStringList')),
], doc='a KQWorkflowConnectStruct as it travels: its names as counted texts',
   codes=WORKFLOW_CONNECT)

_INDEX = struct('KQIndexStruct', [
    noted(u32('numFields'), '1 to 16 (211)'), vector('fieldIds', 'KQInternalId', 16),
    ref('unique', 'KQBoolean'),
    ref('indexName', 'KQNameTypeV8'), u32('indexOption')],
    doc='always 16 field ids on the wire, whatever numFields says')

_AUDIT = struct('KQAuditInfoStruct', [
    u32('enable'), u32('auditType'), ref('formName', 'KQNameTypeV8'),
    ref('query', 'KQQualifierStruct'), u32('auditOption')])

DETAIL_TYPES = [
    _WORKFLOW_CONNECT,
    list_of('KQWorkflowConnectList', 'KQWorkflowConnectStruct'),
    _WORKFLOW_CONNECT_WIRE,
    variant_union(_WORKFLOW_CONNECT_WIRE, 'WorkflowConnectWireV7', {
        1: ptr('u.schemaList', 'KQAccessNameList')}),
    list_of('WorkflowConnectWireList', 'WorkflowConnectWire'),

    struct('KQStatisticsResultStruct', [ref('groupByValues', 'KQValueList'),
                                        ref('result', 'KQValueStruct')]),
    list_of('KQStatisticsResultList', 'KQStatisticsResultStruct'),

    _INDEX,
    variant(_INDEX, 'KQIndexStructV7', drop=('indexName', 'indexOption'),
            memory_of='KQIndexStruct'),
    list_of('KQIndexList', 'KQIndexStruct'),
    list_of('KQIndexListList', 'KQIndexList'),
    list_of('KQIndexListV7', 'KQIndexStructV7', memory_of='KQIndexList'),
    list_of('KQIndexListListV8', 'KQIndexListV7', memory_of='KQIndexListList'),

    struct('KQDayStruct', [
        noted(i32('monthday'), 'this or weekday not 0 (248)'), i32('weekday'),
        noted(i32('hourmask'), 'not 0 (249)'), noted(u32('minute'), '0 to 59 (250)')],
        doc='a schedule: day of the month, weekday, hour mask and minute'),

    # The wire record of archive settings: the destination carries its kind.
    union('KQArchiveDestStruct', 'type', [
        ((0, 2), None),
        ((1, 3), ref('u.formName', 'KQNameTypeV8')),
        ((4, 8), string('u.dirPath', 256)),
    ], doc='1 and 3: a form name; 4 and 8: a directory path; 0 and 2: nothing',
        codes=ARCHIVE, unnamed=(3, 4, 8)),
    struct('KQArchiveInfoStruct', [
        u32('enable'),
        noted(u32('archiveType'), '0, or with KQ_ARCHIVE_FORM or KQ_ARCHIVE_DELETE (8995) and a '
              'valid archiveWhen; with KQ_ARCHIVE_FORM the form name of archiveDest is not '
              'empty (8993)'),
        ref('archiveDest', 'KQArchiveDestStruct'), ref('archiveWhen', 'KQDayStruct'), ref('query', 'KQQualifierStruct'),
        ref('archiveFrom', 'KQNameTypeV8')],
        doc='archive type bits: 0x1 to a form, 0x4 and 0x8 to a directory path'),
    list_of('KQArchiveInfoList', 'KQArchiveInfoStruct'),

    _AUDIT,
    variant(_AUDIT, 'KQAuditInfoStructV12', drop=('auditOption',), memory_of='KQAuditInfoStruct'),
    list_of('KQAuditInfoList', 'KQAuditInfoStruct'),
    list_of('KQAuditInfoListV12', 'KQAuditInfoStructV12', memory_of='KQAuditInfoList'),

    struct('KQDisplayInstanceStruct', [ref('vuiId', 'KQInternalId'), ref('props', 'KQPropList')],
           doc='the properties specific to one view'),
    # The per-view items sit in a list of their own: on the wire and in
    # memory the same count and array as a counted array inline.
    list_of('KQDisplayInstanceStructList', 'KQDisplayInstanceStruct'),
    struct('KQDisplayInstanceList', [
        ref('commonProps', 'KQPropList'), ref('instances', 'KQDisplayInstanceStructList')],
        doc='properties common to all views, then those of each view'),
    list_of('KQDisplayInstanceListList', 'KQDisplayInstanceList'),
]

TYPES = ASSIGN_TYPES + AUTOMATION_TYPES + DETAIL_TYPES
