"""Reference encodings of form and field records, written with Python's
xdrlib straight from the protocol's member tables (not from the library's
schema). Prints one line per case: "layout:name hex".
records_forms_fields_test.cpp decodes each with that layout, encodes it back
and compares, and builds some of them in C as well."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import (  # noqa: E402
    fixed, name_v8, access, control, statuses, pairs, value_int, prop_list, uints,
    no_condition, emit)


def char_vector(p, n, text):   # n characters, each an xdr char of four bytes
    for c in text.ljust(n, b'\0'):
        p.pack_int(c)


def index(p, ids, unique, newest, name=b''):
    p.pack_uint(len(ids))
    for i in range(16):
        p.pack_uint(ids[i] if i < len(ids) else 0)
    p.pack_uint(unique)
    if newest:
        name_v8(p, name)
        p.pack_uint(0)


def empty_archive(p):
    p.pack_uint(0)
    p.pack_uint(0)
    p.pack_uint(0)              # destination: nothing
    for _ in range(4):
        p.pack_int(0)
    no_condition(p)
    name_v8(p)


def empty_audit(p):
    p.pack_uint(0)
    p.pack_uint(0)
    name_v8(p)
    no_condition(p)
    p.pack_uint(0)


# ------------------------------------------------------------ forms
def get_schema_join(p):
    control(p, 'V12')
    p.pack_uint(2)              # join
    name_v8(p, b'Left')
    name_v8(p, b'Right')
    no_condition(p)
    p.pack_uint(1)              # join option
    p.pack_uint(1)              # inheritance: one entry
    name_v8(p, b'Parent')
    p.pack_uint(1)
    p.pack_uint(3)
    p.pack_uint(1)              # its data mappings: one
    p.pack_uint(1)
    name_v8(p, b'a')
    name_v8(p, b'b')
    uints(p, [7, 8])
    p.pack_uint(4)
    p.pack_uint(5)
    p.pack_uint(6)
    pairs(p, [(3, 2)])          # the second permission list
    pairs(p, [(3, 1), (4, 2)])  # the permission list
    uints(p, [12])              # sub-administrator groups
    p.pack_uint(1)              # entry-list fields
    p.pack_uint(1)
    p.pack_uint(20)
    fixed(p, 10, b' ')
    pairs(p, [(3, 1)])          # sort
    p.pack_uint(1)
    index(p, [1], 1, True, b'idx')
    p.pack_uint(1)              # archive: to a form, named
    p.pack_uint(1)
    p.pack_uint(1)
    name_v8(p, b'Arch')
    p.pack_int(1)
    p.pack_int(2)
    p.pack_int(3)
    p.pack_uint(4)
    no_condition(p)
    name_v8(p)
    p.pack_uint(1)              # audit
    p.pack_uint(2)
    name_v8(p, b'Audit')
    no_condition(p)
    p.pack_uint(9)
    p.pack_string(b'Default')   # default view, a string from version 15
    p.pack_string(b'Help')
    p.pack_int(1700000000)
    p.pack_string(b'Owner')
    p.pack_string(b'Changer')
    p.pack_string(b'Diary')
    prop_list(p, [(60001, 5)])
    statuses(p)


def get_schema_v7_view(p):
    control(p, 'V7')
    p.pack_uint(3)              # view: 256 characters, a 31-byte name, a text
    char_vector(p, 256, b'T_VIEW')
    access(p, b'Key')
    p.pack_string(b'text')
    pairs(p, [(3, 1)])          # one permission list
    uints(p, [])
    p.pack_uint(0)
    pairs(p, [])
    p.pack_uint(1)              # the oldest index layout
    index(p, [1, 2], 0, False)
    p.pack_string(b'Help')
    p.pack_int(5)
    access(p, b'Owner')
    access(p, b'Changer')
    p.pack_string(b'')
    prop_list(p, [])
    statuses(p)


def set_schema_help_only(p):
    control(p, 'V12')
    p.pack_string(b'Form')
    p.pack_uint(128)            # only the help text is given
    p.pack_string(b'')
    p.pack_uint(0)              # kind: none
    p.pack_uint(0)              # inheritance
    pairs(p, [])
    uints(p, [])
    p.pack_uint(0)
    pairs(p, [])
    p.pack_uint(0)              # indexes
    empty_archive(p)
    empty_audit(p)
    p.pack_string(b'')          # default view
    p.pack_string(b'New help')
    p.pack_string(b'')          # owner
    p.pack_string(b'')          # diary
    prop_list(p, [])
    p.pack_uint(0)
    p.pack_string(b'')
    p.pack_string(b'')


def set_schema_v7_join(p):
    control(p, 'V7')
    p.pack_string(b'Form')
    p.pack_uint(2)
    p.pack_string(b'')
    p.pack_uint(2)              # join of 31-byte member names
    access(p, b'A')
    access(p, b'B')
    p.pack_uint(4)              # relation: field 1 equals the value 5
    p.pack_uint(1)              # present
    p.pack_uint(1)              # equal
    p.pack_uint(1)              # left: a field
    p.pack_uint(1)
    p.pack_uint(2)              # right: a value
    value_int(p, 5)
    p.pack_uint(0)              # join option
    pairs(p, [])
    uints(p, [])
    p.pack_uint(0)
    pairs(p, [])
    p.pack_uint(0)
    p.pack_string(b'')
    p.pack_string(b'')
    p.pack_string(b'')
    prop_list(p, [])


def get_multiple_schemas_v8_view(p):
    control(p, 'V7')
    p.pack_uint(1)
    p.pack_uint(1)              # exists
    p.pack_uint(1)
    name_v8(p, b'Tickets')      # names: 255-byte fixed
    p.pack_uint(1)              # a view form in the layout of versions 8 to 11
    p.pack_uint(3)
    char_vector(p, 256, b'T_VIEW')
    name_v8(p, b'Key')
    p.pack_uint(1)              # one permission list per form, no inheritance
    pairs(p, [(3, 1)])
    p.pack_uint(1)
    uints(p, [12])              # sub-administrator groups
    p.pack_uint(1)              # entry-list fields
    p.pack_uint(1)
    p.pack_uint(1)
    p.pack_uint(20)
    fixed(p, 10, b' ')
    p.pack_uint(1)
    pairs(p, [(1, 2)])          # sort
    p.pack_uint(1)              # indexes in the oldest layout, no archive
    p.pack_uint(1)
    index(p, [1, 2], 1, False)
    p.pack_uint(1)
    name_v8(p, b'Default')      # default views
    p.pack_uint(1)
    p.pack_string(b'Help')
    p.pack_uint(1)
    p.pack_int(5)
    p.pack_uint(1)
    access(p, b'Owner')         # owners and last changers: 31 bytes
    p.pack_uint(1)
    access(p, b'Changer')
    p.pack_uint(1)
    p.pack_string(b'Diary')
    p.pack_uint(1)
    prop_list(p, [])
    statuses(p)


# ------------------------------------------------------------ fields
def get_field_join(p):
    control(p, 'V12')
    p.pack_string(b'Status')
    p.pack_uint(2)              # join mapping: member form 1, field 7
    p.pack_uint(1)
    p.pack_uint(7)
    p.pack_uint(6)              # data type
    p.pack_uint(1)              # option
    p.pack_uint(2)              # create mode
    p.pack_uint(0)              # bit option
    value_int(p, 42)
    pairs(p, [(3, 2)])          # permissions
    pairs(p, [(4, 1)])          # the second list
    p.pack_uint(2)              # integer limits
    p.pack_int(0)
    p.pack_int(100)
    prop_list(p, [(1, 1)])      # display: common properties
    p.pack_uint(1)              # and one view's
    p.pack_uint(536870912)
    prop_list(p, [])
    p.pack_string(b'Help')
    p.pack_int(1700000000)
    p.pack_string(b'Owner')
    p.pack_string(b'Changer')
    p.pack_string(b'Diary')
    prop_list(p, [(7, 3)])
    statuses(p)


def get_field_v7_view(p):
    control(p, 'V7')
    access(p, b'Col')
    p.pack_uint(3)              # view mapping with a 31-byte column name
    access(p, b'EXTCOL')
    p.pack_uint(4)
    p.pack_uint(2)
    p.pack_uint(1)
    p.pack_uint(4)              # default: a character value
    p.pack_string(b'x')
    pairs(p, [(3, 1)])
    p.pack_uint(2)
    p.pack_int(-5)
    p.pack_int(5)
    prop_list(p, [])
    p.pack_uint(0)
    p.pack_string(b'')
    p.pack_int(5)
    access(p, b'Owner')
    access(p, b'')
    p.pack_string(b'')
    statuses(p)


def set_field_v7_no_mapping(p):
    control(p, 'V7')
    p.pack_string(b'F')
    p.pack_uint(536870913)
    p.pack_string(b'')
    p.pack_uint(2)              # the mask, then at once the option
    p.pack_uint(1)
    p.pack_uint(0)              # create mode
    p.pack_uint(0)              # default: null
    pairs(p, [])
    p.pack_uint(0)              # limits: none
    prop_list(p, [])
    p.pack_uint(0)
    p.pack_string(b'')
    p.pack_string(b'')
    p.pack_string(b'')


def set_field_kind5(p):
    control(p, 'V12')
    p.pack_string(b'Form')
    p.pack_uint(600)
    p.pack_string(b'New')
    p.pack_uint(1025)           # new name and mapping
    p.pack_uint(5)
    name_v8(p, b'X')
    p.pack_uint(1)
    p.pack_uint(2)
    p.pack_uint(0)
    p.pack_uint(0)
    p.pack_uint(0)
    p.pack_uint(0)              # default: null
    pairs(p, [])
    p.pack_uint(0)              # limits: none
    prop_list(p, [])
    p.pack_uint(0)
    p.pack_string(b'')
    p.pack_string(b'')
    p.pack_string(b'')
    prop_list(p, [(60000, 1)])


def create_field_v7_view(p):
    control(p, 'V7')
    p.pack_string(b'F')
    p.pack_uint(536870913)
    p.pack_uint(0)              # the flag, one byte in four
    p.pack_string(b'Col')
    p.pack_uint(3)              # unlike a change, a create carries the mapping in version 7
    access(p, b'EXTCOL')
    p.pack_uint(4)              # data type
    p.pack_uint(1)              # option
    p.pack_uint(1)              # create mode; no bit option before version 12
    p.pack_uint(0)              # default: null
    pairs(p, [(3, 2)])
    p.pack_uint(0)              # limits: none
    prop_list(p, [])
    p.pack_uint(0)
    p.pack_string(b'')
    p.pack_string(b'')
    p.pack_string(b'')


def get_multiple_fields_vendor(p):
    control(p, 'V12')
    p.pack_uint(1)
    p.pack_uint(1)              # exists
    uints(p, [536870913])
    p.pack_uint(1)
    p.pack_string(b'Status')    # names: strings from version 15
    p.pack_uint(1)              # a vendor mapping
    p.pack_uint(4)
    name_v8(p, b'COL')
    uints(p, [6])               # data types
    uints(p, [1])               # options
    uints(p, [2])               # create modes
    uints(p, [0])               # bit options
    p.pack_uint(1)
    value_int(p, 42)            # defaults
    p.pack_uint(1)
    pairs(p, [(4, 1)])          # the second permission lists come first
    p.pack_uint(1)
    pairs(p, [(3, 2)])
    p.pack_uint(1)              # limits: integer
    p.pack_uint(2)
    p.pack_int(0)
    p.pack_int(100)
    p.pack_uint(1)              # display: no common properties, no views
    prop_list(p, [])
    p.pack_uint(0)
    p.pack_uint(1)
    p.pack_string(b'Help')
    p.pack_uint(1)
    p.pack_int(1700000000)
    p.pack_uint(1)
    p.pack_string(b'Owner')
    p.pack_uint(1)
    p.pack_string(b'Changer')
    p.pack_uint(1)
    p.pack_string(b'Diary')
    p.pack_uint(1)
    prop_list(p, [(7, 3)])
    statuses(p)


emit('GetSchemaResult:join', get_schema_join)
emit('GetSchemaResultV7:view', get_schema_v7_view)
emit('SetSchemaArgs:help_only', set_schema_help_only)
emit('SetSchemaArgsV7:join', set_schema_v7_join)
emit('GetFieldResult:join', get_field_join)
emit('GetFieldResultV7:view', get_field_v7_view)
emit('SetFieldArgsV7:no_mapping', set_field_v7_no_mapping)
emit('SetFieldArgs:kind5', set_field_kind5)
emit('GetMultipleSchemasResultV8:view', get_multiple_schemas_v8_view)
emit('CreateFieldArgsV7:view', create_field_v7_view)
emit('GetMultipleFieldsResult:vendor', get_multiple_fields_vendor)
