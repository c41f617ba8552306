"""Queries over several forms joined together, and the request that lists
their entries.

Two generations: the version-14 one codes every name as a fixed 255-byte
field; the version-17 one codes most names as strings and adds function
codes, group-by lists and having conditions. Each type keeps its own
generation's layout wherever it is embedded, so some version-17 types carry
version-14 members; the tables below say exactly which. Every recursion
(qualifier, operation, operand, source, nested query) passes through an
optional pointer or a counted array, whose coding counts the nesting depth
against the limit on what a peer may send."""
from types_expression import OPERAND, QUALIFIER, UNNAMED_OPERAND_TAGS
from wire_model import codes, i32, list_of, ptr, ref, struct, typedef, u32, union, variant

QUERY_FROM = codes('KQ_QUERY_FROM_', 'Sources of a multi-form query '
                   '(KQMultiSchemaQueryFromDataStruct.type): a form, a nested query or a '
                   'recursive query.', FORM=0, NESTED_QUERY=1, RECURSIVE_QUERY=2)
CODES = [QUERY_FROM]

_FIELD_TAGS = (1, 99) + tuple(range(12, 27))
_STORED_FIELD_TAGS = (50, 51)
_CURRENCY_TAGS = (6,)
_STORED_CURRENCY_TAGS = (54, 55, 56)

# ---------------------------------------------------------- field references
_FIELD_ID = struct('KQMultiSchemaFieldIdStruct', [ref('queryFromAlias', 'KQNameType'),
                                                  ref('fieldId', 'KQInternalId')],
                   doc='a field of one source of a multi-form query, by the source alias')
# The same memory; the alias travels as a fixed 255-byte field.
_FIELD_ID_V14 = variant(_FIELD_ID, 'KQMultiSchemaFieldIdStructV14',
                        {'queryFromAlias': ref('queryFromAlias', 'KQNameTypeV8')},
                        memory_of='KQMultiSchemaFieldIdStruct')
_FIELD_FUNC = struct('KQMultiSchemaFieldFuncStruct', [ref('queryFromAlias', 'KQNameType'),
                                                      ref('fieldId', 'KQInternalId'),
                                                      i32('funcId')],
                     doc='a field of a multi-form query with the function applied to it')

_SORT = struct('KQMultiSchemaSortStruct', [ref('fieldId', 'KQMultiSchemaFieldIdStruct'),
                                           u32('sortOrder')])
_SORT_V14 = variant(_SORT, 'KQMultiSchemaSortStructV14',
                    {'fieldId': ref('fieldId', 'KQMultiSchemaFieldIdStructV14')},
                    memory_of='KQMultiSchemaSortStruct')

# ------------------------------------------------- currency parts, histories
_CURRENCY_PART = struct('KQMultiSchemaCurrencyPartStruct', [
    ref('fieldId', 'KQMultiSchemaFieldIdStructV14'), u32('partTag'),
    ref('currencyCode', 'KQCurrencyCodeType')])
_FUNC_CURRENCY_PART = struct('KQMultiSchemaFuncCurrencyPartStruct', [
    ref('fieldId', 'KQMultiSchemaFieldFuncStruct'), u32('partTag'),
    ref('currencyCode', 'KQCurrencyCodeType')])
_STAT_HISTORY_V14 = struct('KQMultiSchemaStatHistoryValueV14', [
    ref('queryFromAlias', 'KQNameTypeV8'), u32('enumVal'), u32('userOrTime')])
_STAT_HISTORY = variant(_STAT_HISTORY_V14, 'KQMultiSchemaStatHistoryValue',
                        append=[i32('further')])


# ------------------------------------------------------------------- operands
def _operand(name, field, stored_field, stat_history, relop, currency, stored_currency,
             value_set_query):
    """An operand union: the tags follow the single-form operand's."""
    return union(name, 'tag', [
        ((0,), None),
        (_FIELD_TAGS, field),
        (_STORED_FIELD_TAGS, stored_field),
        ((2,), ref('u.value', 'KQValueStruct')),
        ((3,), ptr('u.arithOp', relop)),
        ((4,), ref('u.statHistory', stat_history)),
        ((5,), ref('u.valueSet', 'KQValueList')),
        (_CURRENCY_TAGS, currency),
        (_STORED_CURRENCY_TAGS, stored_currency),
        ((7,), ptr('u.valueSetQuery', value_set_query)),
    ], codes=OPERAND, unnamed=UNNAMED_OPERAND_TAGS)


_FIELD_V14 = ref('u.fieldId', 'KQMultiSchemaFieldIdStructV14')
_FIELD = ref('u.fieldId', 'KQMultiSchemaFieldIdStruct')
_FIELD_WITH_FUNC = ref('u.fieldFunc', 'KQMultiSchemaFieldFuncStruct')
_CURRENCY = ptr('u.currencyPart', 'KQMultiSchemaCurrencyPartStruct')
_FUNC_CURRENCY = ptr('u.funcCurrencyPart', 'KQMultiSchemaFuncCurrencyPartStruct')

_OPERAND_V14 = _operand('KQMultiSchemaFieldValueOrArithStructV14', _FIELD_V14, _FIELD_V14,
                        'KQMultiSchemaStatHistoryValueV14', 'KQMultiSchemaRelOpStructV14',
                        _CURRENCY, _CURRENCY, 'KQMultiSchemaValueSetQueryStruct')
_OPERAND = _operand('KQMultiSchemaFieldValueOrArithStruct', _FIELD, _FIELD,
                    'KQMultiSchemaStatHistoryValue', 'KQMultiSchemaRelOpStruct',
                    _FUNC_CURRENCY, _FUNC_CURRENCY, 'KQMultiSchemaValueSetFuncQueryStruct')
# Tags 50 and 51 carry the version-14 field reference and tag 6 the
# version-14 currency part, unlike the other field and currency tags: that
# is the wire format peers speak.
_FUNC_OPERAND = _operand('KQMultiSchemaFuncFieldValueOrArithStruct', _FIELD_WITH_FUNC,
                         _FIELD_V14, 'KQMultiSchemaStatHistoryValue',
                         'KQMultiSchemaFuncRelOpStruct', _CURRENCY, _FUNC_CURRENCY,
                         'KQMultiSchemaValueSetFuncQueryStruct')


def _relop(name, operand):
    """A relational operation, or an arithmetic one as an operand's arm; both
    operands are always coded, also for the unary negation."""
    return struct(name, [u32('operation'), ref('left', operand), ref('right', operand)])


# ----------------------------------------------------------------- qualifiers
def _qualifier(name, andor, relop, field):
    return union(name, 'operation', [
        ((0,), None),
        ((1, 2), ref('u.andor', andor)),
        ((3,), ptr('u.notQual', name)),
        ((4,), ptr('u.relOp', relop)),
        ((5,), field),
    ], codes=QUALIFIER)


def _andor(name, qualifier):
    return struct(name, [ptr('left', qualifier), ptr('right', qualifier)])


# The and/or arms of a having condition are the plain and/or: below them,
# field references travel without their function codes.
_QUALIFIER_V14 = _qualifier('KQMultiSchemaQualifierStructV14', 'KQMultiSchemaAndOrStructV14',
                            'KQMultiSchemaRelOpStructV14', _FIELD_V14)
_QUALIFIER = _qualifier('KQMultiSchemaQualifierStruct', 'KQMultiSchemaAndOrStruct',
                        'KQMultiSchemaRelOpStruct', _FIELD)
_FUNC_QUALIFIER = _qualifier('KQMultiSchemaFuncQualifierStruct', 'KQMultiSchemaAndOrStruct',
                             'KQMultiSchemaFuncRelOpStruct', _FIELD_WITH_FUNC)


# -------------------------------------------------------------------- sources
def _source_data(name, nested, recursive):
    return union(name, 'type', [
        ((0,), ref('u.formName', 'KQNameTypeV8')),
        ((1,), ptr('u.nestedQuery', nested)),
        ((2,), ptr('u.recursiveQuery', recursive)),
    ], codes=QUERY_FROM)


_QUERY_FROM = struct('KQMultiSchemaQueryFromStruct', [
    ref('queryFrom', 'KQMultiSchemaQueryFromDataStruct'),
    ref('queryFromAlias', 'KQNameTypeV8'),
    u32('joinType'),
    ptr('joinQualifier', 'KQMultiSchemaQualifierStructV14')])
_FUNC_QUERY_FROM = struct('KQMultiSchemaFuncQueryFromStruct', [
    ref('queryFrom', 'KQMultiSchemaFuncQueryFromDataStruct'),
    ref('queryFromAlias', 'KQNameType'),
    u32('joinType'),
    ptr('joinQualifier', 'KQMultiSchemaQualifierStruct')])

# The version-17 generation's tail: group-by fields and a having condition.
_GROUPING = [ref('groupBy', 'KQMultiSchemaFieldIdList'),
             ptr('having', 'KQMultiSchemaFuncQualifierStruct')]

_NESTED = struct('KQMultiSchemaNestedQueryStruct', [
    ref('queryFromList', 'KQMultiSchemaQueryFromList'),
    ref('fields', 'KQMultiSchemaFieldIdListV14'),
    ptr('qualifier', 'KQMultiSchemaQualifierStructV14')])
# The condition stays in the version-14 qualifier layout.
_NESTED_FUNC = struct('KQMultiSchemaNestedFuncQueryStruct', [
    ref('queryFromList', 'KQMultiSchemaFuncQueryFromList'),
    ref('fields', 'KQMultiSchemaFieldFuncList'),
    ptr('qualifier', 'KQMultiSchemaQualifierStructV14'),
    *_GROUPING])

_RECURSIVE = struct('KQMultiSchemaRecursiveQueryStruct', [
    ref('recursiveSchemaAlias', 'KQNameTypeV8'),
    ref('queryFromList', 'KQMultiSchemaQueryFromList'),
    ref('fields', 'KQMultiSchemaFieldIdListV14'),
    ptr('startQual', 'KQMultiSchemaQualifierStructV14'),
    ptr('recursionQual', 'KQMultiSchemaQualifierStructV14'),
    i32('levelsToRetrieve')])
_RECURSIVE_FUNC = struct('KQMultiSchemaRecursiveFuncQueryStruct', [
    ref('recursiveSchemaAlias', 'KQNameType'),
    ref('queryFromList', 'KQMultiSchemaFuncQueryFromList'),
    ref('fields', 'KQMultiSchemaFieldFuncList'),
    ptr('startQual', 'KQMultiSchemaQualifierStruct'),
    ptr('recursionQual', 'KQMultiSchemaQualifierStruct'),
    i32('levelsToRetrieve'),
    *_GROUPING])

_VALUE_SET = struct('KQMultiSchemaValueSetQueryStruct', [
    ref('queryFromList', 'KQMultiSchemaQueryFromList'),
    ref('fieldId', 'KQMultiSchemaFieldIdStructV14'),
    ptr('qualifier', 'KQMultiSchemaQualifierStructV14')])
_VALUE_SET_FUNC = struct('KQMultiSchemaValueSetFuncQueryStruct', [
    ref('queryFromList', 'KQMultiSchemaFuncQueryFromList'),
    ref('fieldId', 'KQMultiSchemaFieldIdStruct'),
    ptr('qualifier', 'KQMultiSchemaQualifierStructV14'),
    *_GROUPING])


# ------------------------------------------------------------------ the request
# The control record's chunk-size word carries the session's response size;
# the two numbers and the flag after the sort list are the caller's.
_ARGS = struct('GetListEntryWithMultiSchemaFieldsArgs', [
    ref('control', 'RPCControlStruct'),
    ref('queryFromList', 'KQMultiSchemaFuncQueryFromList'),
    ref('fields', 'KQMultiSchemaFieldFuncList'),
    ref('qualifier', 'KQMultiSchemaQualifierStruct'),
    ref('sortList', 'KQMultiSchemaSortList'),
    u32('firstNumber'),
    u32('secondNumber'),
    ref('flag', 'KQBoolean'),
    u32('wantMatchCount'),
    ref('groupBy', 'KQMultiSchemaFieldIdList'),
    ref('having', 'KQMultiSchemaFuncQualifierStruct')])
_ARGS_V14 = variant(_ARGS, 'GetListEntryWithMultiSchemaFieldsArgsV14', {
    'queryFromList': ref('queryFromList', 'KQMultiSchemaQueryFromList'),
    'fields': ref('fields', 'KQMultiSchemaFieldIdListV14'),
    'qualifier': ref('qualifier', 'KQMultiSchemaQualifierStructV14'),
    'sortList': ref('sortList', 'KQMultiSchemaSortListV14')}, drop=('groupBy', 'having'))

TYPES = [
    _FIELD_ID, _FIELD_ID_V14, _FIELD_FUNC,
    list_of('KQMultiSchemaFieldIdList', 'KQMultiSchemaFieldIdStruct'),
    list_of('KQMultiSchemaFieldIdListV14', 'KQMultiSchemaFieldIdStructV14',
            memory_of='KQMultiSchemaFieldIdList'),
    list_of('KQMultiSchemaFieldFuncList', 'KQMultiSchemaFieldFuncStruct'),
    _SORT, _SORT_V14,
    list_of('KQMultiSchemaSortList', 'KQMultiSchemaSortStruct'),
    list_of('KQMultiSchemaSortListV14', 'KQMultiSchemaSortStructV14',
            memory_of='KQMultiSchemaSortList'),
    _CURRENCY_PART, _FUNC_CURRENCY_PART, _STAT_HISTORY_V14, _STAT_HISTORY,

    _OPERAND_V14, _OPERAND, _FUNC_OPERAND,
    _relop('KQMultiSchemaRelOpStructV14', 'KQMultiSchemaFieldValueOrArithStructV14'),
    _relop('KQMultiSchemaRelOpStruct', 'KQMultiSchemaFieldValueOrArithStruct'),
    typedef('KQMultiSchemaArithOpStruct', 'KQMultiSchemaRelOpStruct'),
    _relop('KQMultiSchemaFuncRelOpStruct', 'KQMultiSchemaFuncFieldValueOrArithStruct'),
    typedef('KQMultiSchemaFuncArithOpStruct', 'KQMultiSchemaFuncRelOpStruct'),

    _andor('KQMultiSchemaAndOrStructV14', 'KQMultiSchemaQualifierStructV14'),
    _andor('KQMultiSchemaAndOrStruct', 'KQMultiSchemaQualifierStruct'),
    _QUALIFIER_V14, _QUALIFIER, _FUNC_QUALIFIER,

    _source_data('KQMultiSchemaQueryFromDataStruct', 'KQMultiSchemaNestedQueryStruct',
                 'KQMultiSchemaRecursiveQueryStruct'),
    _source_data('KQMultiSchemaFuncQueryFromDataStruct', 'KQMultiSchemaNestedFuncQueryStruct',
                 'KQMultiSchemaRecursiveFuncQueryStruct'),
    _QUERY_FROM, _FUNC_QUERY_FROM,
    list_of('KQMultiSchemaQueryFromList', 'KQMultiSchemaQueryFromStruct'),
    list_of('KQMultiSchemaFuncQueryFromList', 'KQMultiSchemaFuncQueryFromStruct'),
    _NESTED, _NESTED_FUNC, _RECURSIVE, _RECURSIVE_FUNC, _VALUE_SET, _VALUE_SET_FUNC,

    _ARGS, _ARGS_V14,

    # The rows of a multi-form list as the client hands them over: each
    # value beside the description of the field it belongs to. (Servers send
    # the rows as entry-list text, not in this layout.)
    struct('KQMultiSchemaFieldFuncValueStruct', [ref('fieldFunc', 'KQMultiSchemaFieldFuncStruct'),
                                                 ref('value', 'KQValueStruct')]),
    list_of('KQMultiSchemaFieldFuncValueList', 'KQMultiSchemaFieldFuncValueStruct'),
    list_of('KQMultiSchemaFieldFuncValueListList', 'KQMultiSchemaFieldFuncValueList'),
]
