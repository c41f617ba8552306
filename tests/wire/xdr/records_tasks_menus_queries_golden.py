"""Reference encodings of task and checkpoint records, the shared
name-argument records, character-menu records and the multi-form list
request, written with Python's xdrlib straight from the protocol's member
tables (not from the library's schema). Prints one line per case as
"layout:name hex"; records_tasks_menus_queries_test.cpp decodes each with
that layout, encodes it back and compares, and builds some of them in C."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, build, u, i, s, control as control_record  # noqa: E402


def name_v8(text):
    return lambda p: fixed(p, 255, text)


def access(text):
    return lambda p: fixed(p, 31, text)


# ------------------------------------------------------- control, statuses
def control(layout):
    """The control record of a layout as a part, every member zero or empty."""
    return lambda p: control_record(p, layout)


def statuses(p):
    p.pack_uint(2)
    p.pack_uint(2); p.pack_int(8979); p.pack_string(b'No such task'); p.pack_string(b'T1')
    p.pack_uint(0); p.pack_int(66); p.pack_string(b'note'); p.pack_string(b'')


def properties(p):
    """A property list of two: an integer and a character value."""
    p.pack_uint(2)
    p.pack_uint(60001); p.pack_uint(2); p.pack_int(42)
    p.pack_uint(60002); p.pack_uint(4); p.pack_string(b'prop text')


CASES = []


def case(layout, label, *parts):
    CASES.append(('%s:%s' % (layout, label), build(*parts)))


# ------------------------------------------------------- tasks, checkpoints
def task_objects(p):
    p.pack_uint(2)
    p.pack_string(b'Form A'); p.pack_int(1)
    p.pack_string(b'Filter B'); p.pack_int(5)


def create_task(mask_coder):
    return (control('V12'), s(b'Release 7'), s(b'why'), task_objects, properties, mask_coder)


# The signed version-15 number and its unsigned successor: the same bytes.
case('CreateTaskArgs', 'create', *create_task(u(0x190)))
case('CreateTaskArgsV15', 'create', *create_task(i(0x190)))
case('SetTaskArgs', 'rename', control('V12'), s(b'Release 7'), s(b'Release 8'), i(0),
     s(b''), s(b''), u(0), u(0x1))
case('TaskNameArgs', 'commit', control('V12'), s(b'Release 8'), s(b''), u(0))
case('TaskNameArgsV15', 'commit', control('V12'), s(b'Release 8'), s(b''))
case('GetListTaskArgs', 'empty', control('V12'), s(b''), i(0), i(0), u(0))


def task_info(p):
    p.pack_uint(17)                     # task id
    p.pack_string(b'Release 8')
    p.pack_string(b'counted')           # counted text: length and bytes
    p.pack_string(b'Demo')
    p.pack_string(b'Admin')
    p.pack_int(3)
    p.pack_int(1700000000)
    properties(p)


def checkpoint_info(p):
    p.pack_uint(17); p.pack_uint(2)
    p.pack_string(b'before merge')
    p.pack_int(1700000100)
    p.pack_string(b'cp text')
    p.pack_uint(0)                      # no properties
    p.pack_uint(1)                      # objects at the checkpoint
    p.pack_uint(17); p.pack_uint(9); p.pack_string(b'Form A'); p.pack_int(1); p.pack_string(b'x')


case('GetListTaskResult', 'two', control('V12'), u(2), task_info, task_info, statuses)
case('GetTaskResult', 'detail', control('V12'), task_info, checkpoint_info,
     u(1), checkpoint_info, statuses)

# ----------------------------------------------------- shared name records
case('NameArgsV7', 'name', control('V7'), s(b'Short menu'))
case('ObjectNameArgs', 'get', control('V12'), s(b'Some form'), u(0x3F))
case('ObjectNameArgsV11', 'delete', control('V11'), s(b'Some form'), u(2))
case('DeleteObjectArgs', 'delete', control('V12'), s(b'Old filter'), u(1), s(b'task'), s(b''))
case('GetMultipleObjectsArgs', 'two', control('V12'), u(2), s(b'Menu A'), s(b'Menu B'),
     u(0x3FF), i(1700000000))
case('GetMultipleObjectsArgsV12', 'two', control('V12'), u(2), name_v8(b'Menu A'),
     name_v8(b'Menu B'), u(0x3FF), i(1700000000))
# Name lists in replies: counted texts in versions 8 to 10, 31-byte names in
# version 7 and strings from version 15.
case('ObjectNameListResultV8', 'two', control('V7'), u(2), s(b'Menu A'), s(b'Menu B'), statuses)
case('AccessNameListResultV7', 'two', control('V7'), u(2), access(b'Menu A'), access(b'Menu B'),
     statuses)
case('NameStringListResult', 'two', control('V12'), u(2), s(b'Menu A'), s(b'Menu B'), statuses)
case('TimestampArgsV7', 'since', control('V7'), i(1700000000))
case('FlagArgs', 'flag', control('V12'), u(3))


# ------------------------------------------------------------- char menus
def list_menu(p):
    """A list menu: a value item and an item holding a file menu."""
    p.pack_uint(1)
    p.pack_uint(2)
    p.pack_string(b'Yes'); p.pack_uint(1); p.pack_string(b'y')
    p.pack_string(b'More'); p.pack_uint(2); p.pack_uint(1)   # present sub-menu
    file_menu(p)


def file_menu(p):
    p.pack_uint(3); p.pack_uint(1); p.pack_string(b'/srv/menus/colours.txt')


case('GetCharMenuResult', 'list', control('V12'), u(2), list_menu, s(b'help me'),
     i(1700000000), s(b'Demo'), s(b'Admin'), s(b'diary'), properties, statuses)
case('GetCharMenuResultV11', 'file', control('V11'), u(1), file_menu, s(b''), i(5),
     access(b'Demo'), access(b'Admin'), s(b''), u(0), statuses)
case('SetCharMenuArgs', 'refresh_only', control('V12'), s(b'Colours'), u(0x2), s(b''), u(3),
     u(0), s(b''), s(b''), s(b''), u(0), s(b'last'), s(b''))
case('SetCharMenuArgsV7', 'rename', control('V7'), s(b'Colours'), u(0x1), s(b'Colors'), u(0),
     u(0), s(b''), s(b''), s(b''), u(0))
case('CreateCharMenuArgsV12', 'file', control('V12'), s(b'Colours'), u(1), file_menu,
     s(b'help'), s(b'Demo'), s(b'new'), properties)
case('GetListCharMenuArgs', 'lists', control('V12'), i(1700000000), u(1), s(b'Form A'),
     u(0), properties, u(0))
case('GetListCharMenuArgsV15', 'lists', control('V12'), i(1700000000), u(1), s(b'Form A'),
     u(0), properties)
case('GetListCharMenuArgsV10', 'lists', control('V7'), i(0), u(1), name_v8(b'Form A'), u(0), u(0))
# One menu found of two asked: the missing one keeps its place in every list.
case('GetMultipleCharMenusResultV12', 'one_of_two', control('V12'),
     u(2, 1, 0),                                         # exists
     u(2), name_v8(b'Colours'), name_v8(b''),             # names
     u(2, 1, 0),                                         # refresh codes
     u(2), file_menu, u(0),                              # menus: the second of type 0
     u(2), s(b'help'), s(b''),                           # help texts
     u(2, 1700000000, 0),                                # change times
     u(2), name_v8(b'Demo'), name_v8(b''),
     u(2), name_v8(b'Admin'), name_v8(b''),
     u(2), s(b''), s(b''),                               # diaries
     u(2), properties, u(0),                             # property lists
     statuses)


# ------------------------------------------------------ multi-form queries
def field_func(alias, field_id, func):
    return lambda p: (p.pack_string(alias), p.pack_uint(field_id), p.pack_int(func))


def field_id(alias, fid):
    return lambda p: (p.pack_string(alias), p.pack_uint(fid))


def field_id_v14(alias, fid):
    return lambda p: (fixed(p, 255, alias), p.pack_uint(fid))


def relop(op, left, right):
    """A relational operation behind a present pointer."""
    return lambda p: (p.pack_uint(1), p.pack_uint(op), left(p), right(p))


def operand_value(v):
    return lambda p: (p.pack_uint(2), p.pack_uint(2), p.pack_int(v))


def operand(tag, body):
    return lambda p: (p.pack_uint(tag), body(p))


def qualifier(tag, body=lambda p: None):
    return lambda p: (p.pack_uint(tag), body(p))


def and_or(left, right):
    """Two present children."""
    return lambda p: (p.pack_uint(1), left(p), p.pack_uint(1), right(p))


def v17_args(p):
    control('V12')(p)
    # Sources: a form and a recursive query over that form.
    p.pack_uint(2)
    p.pack_uint(0); fixed(p, 255, b'Staff'); p.pack_string(b'S'); p.pack_uint(0); p.pack_uint(0)
    p.pack_uint(2); p.pack_uint(1)                       # recursive query, present
    p.pack_string(b'S')                                  # its name as a string
    p.pack_uint(1)                                       # its one source
    p.pack_uint(0); fixed(p, 255, b'Staff'); p.pack_string(b'S'); p.pack_uint(0); p.pack_uint(0)
    p.pack_uint(1); field_func(b'S', 1, 0)(p)            # its fields
    p.pack_uint(1); qualifier(5, field_id(b'S', 7))(p)   # start condition
    p.pack_uint(0)                                       # no recursion condition
    p.pack_int(4)                                        # levels
    p.pack_uint(0)                                       # no group-by
    p.pack_uint(0)                                       # no having
    p.pack_string(b'R'); p.pack_uint(1)                  # alias, join type
    p.pack_uint(1)                                       # join qualifier present
    qualifier(4, relop(1, operand(1, field_id(b'S', 2)), operand(1, field_id(b'R', 3))))(p)
    # Fields with function codes.
    p.pack_uint(2); field_func(b'S', 1, 0)(p); field_func(b'R', 8, 3)(p)
    # Condition: field 9 of S above 10.
    qualifier(4, relop(4, operand(1, field_id(b'S', 9)), operand_value(10)))(p)
    p.pack_uint(1); field_id(b'S', 1)(p); p.pack_uint(2)  # sort descending
    p.pack_uint(0); p.pack_uint(100)                     # the caller's two numbers
    p.pack_uint(1)                                       # flag
    p.pack_uint(1)                                       # match count wanted
    p.pack_uint(1); field_id(b'S', 1)(p)                 # group by
    # Having: an AND of two function comparisons; below the AND the field
    # references carry no function codes.
    qualifier(1, and_or(
        qualifier(4, relop(3, operand(1, field_id(b'R', 8)), operand_value(5))),
        qualifier(4, relop(2, operand(1, field_id(b'S', 1)), operand_value(0)))))(p)


def v14_args(p):
    control('V12')(p)
    # One source: a nested query whose condition compares a value set query.
    p.pack_uint(1)
    p.pack_uint(1); p.pack_uint(1)                       # nested query, present
    p.pack_uint(1)
    p.pack_uint(0); fixed(p, 255, b'Staff'); fixed(p, 255, b'S'); p.pack_uint(0); p.pack_uint(0)
    p.pack_uint(1); field_id_v14(b'S', 1)(p)
    p.pack_uint(0)                                       # no condition
    fixed(p, 255, b'N'); p.pack_uint(0); p.pack_uint(0)
    p.pack_uint(1); field_id_v14(b'N', 1)(p)             # fields without function codes
    # Condition: NOT (field 1 of N in the values of a value-set query).
    qualifier(3, lambda q: (q.pack_uint(1), qualifier(4, relop(
        8, operand(1, field_id_v14(b'N', 1)),
        operand(7, lambda r: (r.pack_uint(1),
                              r.pack_uint(1), r.pack_uint(0), fixed(r, 255, b'Dept'),
                              fixed(r, 255, b'D'), r.pack_uint(0), r.pack_uint(0),
                              field_id_v14(b'D', 4)(r), r.pack_uint(0)))))(q)))(p)
    p.pack_uint(0)                                       # no sort
    p.pack_uint(0); p.pack_uint(0); p.pack_uint(0); p.pack_uint(0)


CASES.append(('GetListEntryWithMultiSchemaFieldsArgs:having_and', build(v17_args)))
CASES.append(('GetListEntryWithMultiSchemaFieldsArgsV14:nested', build(v14_args)))
# A request without sources, fields or conditions.
case('GetListEntryWithMultiSchemaFieldsArgs', 'empty', control('V12'), u(0, 0, 0, 0, 0, 0, 0, 0, 0, 0))
# A function operand of tag 50 names its source by a fixed 255-byte alias;
# tag 1 by a string with a function code.
case('KQMultiSchemaFuncFieldValueOrArithStruct', 'tag_50', u(50), name_v8(b'S'), u(6))
case('KQMultiSchemaFuncFieldValueOrArithStruct', 'tag_1', u(1), s(b'S'), u(6), i(2))

for label, data in CASES:
    print(label, data.hex())
