"""Condition trees: operands, relational and arithmetic operations,
qualifiers and query values, in the newest and the version-7 layouts."""
from wire_model import (fixed, i32, list_of, ptr, ref, struct, text, typedef,
                        u32, union, variant, variant_union)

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
])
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
])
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
