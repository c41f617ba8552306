"""Reference encodings of field limits, character menus, export items,
server and full-text settings and tasks, written with Python's xdrlib
straight from the protocol's member tables (not from the library's schema).
Prints one line per case: the layout, its name and the bytes in hexadecimal
as "layout:name hex". limits_menus_test.cpp decodes each with that layout,
encodes it back and compares, and builds some of them in C as well."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import (  # noqa: E402
    fixed, name_v8, access, server, value_int, no_condition, build, u, i, s)


def name(p, text):          # the string form of a name
    p.pack_string(text)


# ------------------------------------------------------------ field limits
def char_limits(layout):
    def pack(p):
        p.pack_uint(255)
        p.pack_uint(1)
        p.pack_uint(2)
        {'newest': name, 'V14': name_v8, 'V8': name_v8, 'V7': access}[layout](p, b'Menu')
        p.pack_string(b'$DIGIT$')
        p.pack_uint(4)
        if layout in ('newest', 'V14'):
            p.pack_uint(1)
            p.pack_uint(2)
    return pack


def enum_names(pack_name):
    def pack(p):
        p.pack_uint(1)
        p.pack_uint(2)
        pack_name(p, b'a')
        pack_name(p, b'bb')
    return pack


def enum_items(pack_name):
    def pack(p):
        p.pack_uint(2)
        p.pack_uint(1)
        pack_name(p, b'x')
        p.pack_uint(10)
    return pack


def enum_query(pack_name, qualified):
    def pack(p):
        p.pack_uint(3)
        pack_name(p, b'Form')
        server(p, b'srv')
        if qualified:
            p.pack_uint(1)          # present
            p.pack_uint(5)          # operation 5 with its id
            p.pack_uint(7)
        else:
            p.pack_uint(0)          # absent
        p.pack_uint(8)
        p.pack_uint(9)
    return pack


def currency_limits(p):
    p.pack_string(b'0')
    p.pack_string(b'100')
    p.pack_int(2)
    p.pack_uint(1)
    fixed(p, 4, b'USD')
    p.pack_int(2)
    p.pack_uint(2)
    fixed(p, 4, b'EUR')
    p.pack_int(2)
    fixed(p, 4, b'GBP')
    p.pack_int(3)


def table_limits(layout):
    def pack(p):
        p.pack_uint(3)
        no_condition(p)
        p.pack_uint(50)
        {'newest': name, 'V10': name_v8, 'V8': name_v8, 'V7': access}[layout](p, b'Form')
        server(p, b'srv')
        if layout in ('newest', 'V10'):
            (name if layout == 'newest' else name_v8)(p, b'SForm')
            server(p, b'ss')
    return pack


def limit(tag, *parts):
    return build(u(tag), *parts)


CASES = {}


def add(layout, label, data):
    CASES['%s:%s' % (layout, label)] = data


L = 'KQFieldLimitStruct'
for empty in (0, 7, 9):
    add(L, 'limit_%d' % empty, limit(empty))
add(L, 'limit_2', limit(2, i(-5, 100)))
add(L, 'limit_3', limit(3, lambda p: (p.pack_double(0.5), p.pack_double(99.25), p.pack_int(2))))
add(L, 'limit_4', limit(4, char_limits('newest')))
add(L, 'limit_5', limit(5, u(1)))
add(L, 'limit_6', limit(6, enum_names(name)))
add(L, 'limit_8', limit(8, enum_items(name)))
add(L, 'limit_6_query', limit(6, enum_query(name, True)))
add(L, 'limit_6_query_unqualified', limit(6, enum_query(name, False)))
add(L, 'limit_10', limit(10, s(b'1.5'), s(b'9.5'), i(2)))
add(L, 'limit_11', limit(11, u(1000, 1, 2)))
add(L, 'limit_12', limit(12, currency_limits))
add(L, 'limit_13', limit(13, i(2400000, 2500000)))
add(L, 'limit_33', limit(33, table_limits('newest')))
add(L, 'limit_34', limit(34, u(536870913, 7, 1, 20)))
add(L, 'limit_42', limit(42, u(40)))
add(L, 'limit_43', limit(43, u(100, 1)))
# Older layouts where they differ.
add('KQFieldLimitStructV14', 'limit_4', limit(4, char_limits('V14')))
add('KQFieldLimitStructV14', 'limit_6', limit(6, enum_names(name_v8)))
add('KQFieldLimitStructV14', 'limit_8', limit(8, enum_query(name_v8, True)))
add('KQFieldLimitStructV14', 'limit_33', limit(33, table_limits('V10')))
add('KQFieldLimitStructV12', 'limit_4', limit(4, char_limits('V8')))
add('KQFieldLimitStructV12', 'limit_43', limit(43, u(100)))
add('KQFieldLimitStructV12', 'limit_11', limit(11, u(1000, 1, 2)))
add('KQFieldLimitStructV10', 'limit_11', limit(11, u(1000, 1)))
add('KQFieldLimitStructV8', 'limit_33', limit(33, table_limits('V8')))
add('KQFieldLimitStructV8', 'limit_43', limit(43, u(100)))
add('KQFieldLimitStructV7', 'limit_4', limit(4, char_limits('V7')))
add('KQFieldLimitStructV7', 'limit_6', limit(6, u(2), lambda p: (access(p, b'a'), access(p, b'bb'))))
add('KQFieldLimitStructV7', 'limit_33', limit(33, table_limits('V7')))
add('KQFieldLimitStructV7', 'limit_34', limit(34, u(536870913, 7, 1)))


# ------------------------------------------------------------ character menus
def spelled_menu(label):
    """A list menu whose second item holds a sub-menu with one value item."""
    def pack(p):
        p.pack_uint(1)              # menu type: list
        p.pack_uint(2)              # two items
        label(p, b'Yes')
        p.pack_uint(1)              # a value
        p.pack_string(b'y')
        label(p, b'More')
        p.pack_uint(2)              # a sub-menu
        p.pack_uint(1)              # present
        p.pack_uint(1)              # menu type: list
        p.pack_uint(1)              # one item
        label(p, b'Deep')
        p.pack_uint(1)
        p.pack_string(b'd')
    return pack


def query_menu(layout):
    def pack(p):
        p.pack_uint(2)
        {'newest': name, 'V10': name_v8, 'V8': name_v8, 'V7': access}[layout](p, b'Form')
        server(p, b'srv')
        no_condition(p)
        if layout == 'V7':
            p.pack_uint(536870913)  # one label field
        else:
            for field in (1, 2, 3, 4, 5):
                p.pack_uint(field)
        p.pack_uint(179)
        p.pack_uint(1)              # sort on label
        if layout in ('newest', 'V10'):
            (name if layout == 'newest' else name_v8)(p, b'SForm')
            server(p, b'ss')
    return pack


def sql_menu(v7):
    def pack(p):
        p.pack_uint(4)
        server(p, b'db')
        p.pack_string(b'select a, b from t')
        if v7:
            p.pack_int(1)
        else:
            for column in (1, 2, 3, 4, 5):
                p.pack_int(column)
        p.pack_int(-1)
    return pack


def ss_menu(p):
    p.pack_uint(5)
    name(p, b'SSMenu')
    p.pack_uint(1)                  # keywords: field 1, integer 2
    p.pack_uint(1)
    value_int(p, 2)
    p.pack_uint(0)                  # no parameters
    p.pack_uint(1)                  # one qualifier: no condition
    no_condition(p)


def dd_menu(kind, v8=False):
    def pack(p):
        p.pack_uint(6)
        server(p, b'srv')
        p.pack_uint(1)
        p.pack_uint(2)
        p.pack_uint(kind)
        if kind == 1:
            p.pack_uint(3)
            p.pack_uint(1)
        elif kind == 2:
            p.pack_uint(5)
            (name_v8 if v8 else name)(p, b'Form')
    return pack


M = 'KQCharMenuStruct'
add(M, 'menu_0', build(u(0)))
add(M, 'menu_spelled', build(spelled_menu(name)))
add(M, 'menu_query', build(query_menu('newest')))
add(M, 'menu_file', build(u(3, 2), s(b'/tmp/menu.txt')))
add(M, 'menu_sql', build(sql_menu(False)))
add(M, 'menu_ss', build(ss_menu))
add(M, 'menu_dd_0', build(dd_menu(0)))
add(M, 'menu_dd_1', build(dd_menu(1)))
add(M, 'menu_dd_2', build(dd_menu(2)))
add('KQCharMenuStructV10', 'menu_spelled', build(spelled_menu(name_v8)))
add('KQCharMenuStructV10', 'menu_query', build(query_menu('V10')))
add('KQCharMenuStructV10', 'menu_dd_2', build(dd_menu(2, v8=True)))
add('KQCharMenuStructV8', 'menu_spelled', build(spelled_menu(name_v8)))
add('KQCharMenuStructV8', 'menu_query', build(query_menu('V8')))
add('KQCharMenuStructV7', 'menu_spelled', build(spelled_menu(access)))
add('KQCharMenuStructV7', 'menu_query', build(query_menu('V7')))
add('KQCharMenuStructV7', 'menu_sql', build(sql_menu(True)))


# ------------------------------------------------------------ export items
def struct_item(p):
    p.pack_uint(1)
    name_v8(p, b'Form')
    p.pack_uint(2)
    p.pack_opaque(b'f1\0')          # element names travel with their NUL
    p.pack_opaque(b'field two\0')


add('KQStructItemStruct', 'struct_item', build(struct_item))
add('KQStructItemListV7', 'struct_items_v7', build(u(1, 1), lambda p: access(p, b'Form')))
add('KQExportControlStruct', 'export_control', build(i(0), lambda p: access(p, b'')))

# ------------------------------------------------------------ server information
add('KQServerInfoList', 'server_info', build(u(2, 6), lambda p: value_int(p, 3),
                                             u(24), lambda p: (p.pack_uint(4), p.pack_string(b'x'))))
F = 'KQFullTextInfoStruct'
add(F, 'fulltext_0', build(u(0)))
add(F, 'fulltext_1', build(u(1), lambda p: (p.pack_uint(4), p.pack_string(b'/ft'))))
add(F, 'fulltext_2', build(u(2, 2), lambda p: (p.pack_uint(4), p.pack_string(b'a'),
                                               p.pack_uint(4), p.pack_string(b'the'))))
for tag in (3, 4, 5, 6):
    add(F, 'fulltext_%d' % tag, build(u(tag), lambda p: value_int(p, 1)))


# ------------------------------------------------------------ tasks and checkpoints
def task_info(p):
    p.pack_uint(11)
    name(p, b'Task')
    p.pack_opaque(b'notes\0')       # a counted text with its NUL
    name(p, b'owner')
    name(p, b'changer')
    p.pack_int(2)
    p.pack_int(1700000000)
    p.pack_uint(1)                  # properties: tag 4, integer 3
    p.pack_uint(4)
    value_int(p, 3)


def checkpoint(p):
    p.pack_uint(21)
    p.pack_uint(22)
    name(p, b'CP')
    p.pack_int(1700000100)
    p.pack_opaque(b'why\0')
    p.pack_uint(0)
    p.pack_uint(1)                  # one object
    p.pack_uint(31)
    p.pack_uint(32)
    name(p, b'Obj')
    p.pack_int(5)
    p.pack_string(b'detail')


add('KQTaskDetailStruct', 'task_detail', build(task_info, checkpoint, u(1), checkpoint))
add('KQTaskObjectList', 'task_objects', build(u(1), lambda p: name(p, b'Form'), i(1)))

for label, data in CASES.items():
    print(label, data.hex())
