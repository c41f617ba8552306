"""Condition trees: operands, relational and arithmetic operations,
qualifiers and query values, in the newest and the version-7 layouts."""
from wire_model import (codes, fixed, i32, list_of, ptr, ref, struct, text, typedef, u32, union,
                        variant, variant_union)

OPERAND = codes(
    'KQ_OPERAND_', 'Operand tags (KQFieldValueOrArithStruct.tag and the operands of '
    'multi-form queries). FIELD_TRANSACTION and FIELD_DATABASE read a field\'s value in '
    'the transaction or in the database, FIELD_SCREEN on the current screen; the '
    'CURRENCY_ tags do the same for a part of a currency field (KQCurrencyPartStruct).',
    NONE=0, FIELD=1, VALUE=2, ARITHMETIC=3, STATUS_HISTORY=4, VALUE_SET=5, CURRENCY_FIELD=6,
    VALUE_SET_QUERY=7, FIELD_TRANSACTION=50, FIELD_DATABASE=51, LOCAL_VARIABLE=52, QUERY=53,
    CURRENCY_TRANSACTION=54, CURRENCY_DATABASE=55, CURRENCY_SCREEN=56, FIELD_SCREEN=99)
# Field ids under tags whose role the protocol does not show.
UNNAMED_OPERAND_TAGS = tuple(range(12, 27))
RELATION = codes('KQ_RELATION_', 'Relational operators (KQRelOpStruct.operation).',
                 EQUAL=1, GREATER=2, GREATER_EQUAL=3, LESS=4, LESS_EQUAL=5, NOT_EQUAL=6,
                 LIKE=7, IN=8, NOT_IN=9)
ARITHMETIC = codes('KQ_ARITHMETIC_', 'Arithmetic operators (KQArithOpStruct.operation, '
                   'KQArithOpAssignStruct.operation); NEGATE takes the right operand only.',
                   ADD=1, SUBTRACT=2, MULTIPLY=3, DIVIDE=4, MODULO=5, NEGATE=6)
QUALIFIER = codes('KQ_QUALIFIER_', 'Qualifier operations (KQQualifierStruct.operation and '
                  'the multi-form qualifiers).', NONE=0, AND=1, OR=2, NOT=3, RELATION=4, FIELD=5)
STATUS_HISTORY = codes('KQ_STATUS_HISTORY_', 'What a status-history operand reads '
                       '(KQStatHistoryValue.userOrTime).', USER=1, TIME=2)
QUERY_MULTI_MATCH = codes('KQ_QUERY_MULTI_MATCH_', 'What a query operand does when several '
                          'entries match (KQQueryValueStruct.multiMatch).', ERROR=1, FIRST=2,
                          SET=3)
CODES = [OPERAND, RELATION, ARITHMETIC, QUALIFIER, STATUS_HISTORY, QUERY_MULTI_MATCH]

_OPERAND = union('KQFieldValueOrArithStruct', 'tag', [
    ((0,), None),
    ((1, 50, 51, 99) + tuple(range(12, 27)), ref('u.fieldId', 'KQInternalId')),
    ((2,), ref('u.value', 'KQValueStruct')),
    ((3,), ptr('u.arithOp', 'KQArithOpStruct')),
    ((4,), ref('u.statHistory', 'KQStatHistoryValue')),
    ((5,), ref('u.valueSet', 'KQValueList')),
    ((6, 54, 55, 56), ptr('u.currencyField', 'KQCurrencyPartStruct')),
    ((52,), u32('u.variable')),
    ((53,), ptr('u.queryValue', 'KQQueryValueStruct')),
], codes=OPERAND, unnamed=UNNAMED_OPERAND_TAGS)
_RELOP = struct('KQRelOpStruct', [u32('operation'), ref('left', 'KQFieldValueOrArithStruct'),
                                  ref('right', 'KQFieldValueOrArithStruct')],
                doc='also the arithmetic operation KQArithOpStruct')
_ANDOR = struct('KQAndOrStruct', [ptr('left', 'KQQualifierStruct'), ptr('right', 'KQQualifierStruct')])
_QUALIFIER = union('KQQualifierStruct', 'operation', [
    ((0,), None),
    ((1, 2), ref('u.andor', 'KQAndOrStruct')),
    ((3,), ptr('u.notQual', 'KQQualifierStruct')),
    ((4,), ptr('u.relOp', 'KQRelOpStruct')),
    ((5,), ref('u.id', 'KQInternalId')),
], codes=QUALIFIER)
_QUERY = struct('KQQueryValueStruct', [
    ref('formName', 'KQNameTypeV8'), text('server', 65), ptr('qualifier', 'KQQualifierStruct'),
    ref('valueField', 'KQInternalId'), u32('multiMatch')])

TYPES = [
    struct('KQStatHistoryValue', [u32('enumVal'), u32('userOrTime')]),
    _OPERAND, _RELOP, typedef('KQArithOpStruct', 'KQRelOpStruct'),
    _ANDOR, _QUALIFIER, list_of('KQQualifierList', 'KQQualifierStruct'),
    _QUERY,
    variant_union(_OPERAND, 'KQFieldValueOrArithStructV7', {
        3: ptr('u.arithOp', 'KQArithOpStructV7'),
        53: ptr('u.queryValue', 'KQQueryValueStructV7')},
        drop_codes=(6, 24, 25, 26, 54, 55, 56)),
    variant(_RELOP, 'KQRelOpStructV7', {
        'left': ref('left', 'KQFieldValueOrArithStructV7'),
        'right': ref('right', 'KQFieldValueOrArithStructV7')}),
    typedef('KQArithOpStructV7', 'KQRelOpStructV7'),
    variant(_ANDOR, 'KQAndOrStructV7', {
        'left': ptr('left', 'KQQualifierStructV7'),
        'right': ptr('right', 'KQQualifierStructV7')}),
    variant_union(_QUALIFIER, 'KQQualifierStructV7', {
        1: ref('u.andor', 'KQAndOrStructV7'),
        3: ptr('u.notQual', 'KQQualifierStructV7'),
        4: ptr('u.relOp', 'KQRelOpStructV7')}, drop_codes=(5,)),
    variant(_QUERY, 'KQQueryValueStructV7', {
        'formName': ref('formName', 'KQAccessNameType'),
        'qualifier': ptr('qualifier', 'KQQualifierStructV7')}),
]
