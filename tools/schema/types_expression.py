"""Condition trees: operands, relational and arithmetic operations,
qualifiers and query values, in the newest and the version-7 layouts."""
from wire_model import (noted, codes, fixed, i32, list_of, ptr, ref, struct, text, typedef, u32, union,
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
], codes=OPERAND, unnamed=UNNAMED_OPERAND_TAGS,
   doc='an operand, by its tag (KQ_OPERAND_...): a call refuses 0 and the tags without an '
       'arm here (148); a local variable is numbered 0 to 10 (220)')
_RELOP = struct('KQRelOpStruct', [
    noted(u32('operation'), 'a relation 1 to 9 (144); in a KQArithOpStruct an arithmetic '
          'operation 1 to 6 (146), of which 6 reads the right operand only: the call makes the '
          'left one a field reference (tag 1)'),
    ref('left', 'KQFieldValueOrArithStruct'), ref('right', 'KQFieldValueOrArithStruct')],
    doc='also the arithmetic operation KQArithOpStruct')
_ANDOR = struct('KQAndOrStruct', [ptr('left', 'KQQualifierStruct'), ptr('right', 'KQQualifierStruct')])
_QUALIFIER = union('KQQualifierStruct', 'operation', [
    ((0,), None),
    ((1, 2), ref('u.andor', 'KQAndOrStruct')),
    ((3,), ptr('u.notQual', 'KQQualifierStruct')),
    ((4,), ptr('u.relOp', 'KQRelOpStruct')),
    ((5,), ref('u.id', 'KQInternalId')),
], codes=QUALIFIER,
   doc='a condition, by its operation (KQ_QUALIFIER_..., at most 5: 142): AND and OR need '
       'both sub-conditions, NOT its one (141); 0, no condition, only at the top where the '
       'call takes an empty qualifier (141)')
_QUERY = struct('KQQueryValueStruct', [
    noted(ref('formName', 'KQNameTypeV8'), '1 to 254 bytes (222)'),
    noted(text('server', 65), '1 to 64 bytes (222)'), ptr('qualifier', 'KQQualifierStruct'),
    noted(ref('valueField', 'KQInternalId'), 'not 0 (222)'),
    noted(u32('multiMatch'), 'KQ_QUERY_MULTI_MATCH_ERROR, _FIRST or _SET (223)')])

TYPES = [
    struct('KQStatHistoryValue', [u32('enumVal'), noted(u32('userOrTime'), '1 or 2 (170)')]),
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
