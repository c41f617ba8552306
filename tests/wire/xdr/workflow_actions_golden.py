"""Reference encodings of workflow actions, written with Python's xdrlib
straight from the protocol's member tables (not from the library's schema).
Prints one line per case: its name and the bytes in hexadecimal.
workflow_actions_test.cpp decodes each, encodes it back and compares, and
builds some of them in C as well."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, name_v8, server, uints, assign_value_int  # noqa: E402


# ------------------------------------------------------------ parts
def assign_process(p, text):
    p.pack_uint(3)
    p.pack_string(text)


def field_assign_list(p, pairs):
    p.pack_uint(len(pairs))
    for field_id, value in pairs:
        p.pack_uint(field_id)
        assign_value_int(p, value)


def assign_field(p, v7=False):
    server(p, b'src')
    if v7:
        fixed(p, 31, b'Form')
    else:
        name_v8(p, b'Form')
    p.pack_uint(0)          # qualifier: no condition
    p.pack_uint(1)          # which field: a field id
    p.pack_uint(536870913)
    p.pack_uint(1)          # option codes
    p.pack_uint(2)


def push_fields_list(p, v7=False):
    p.pack_uint(1)
    assign_field(p, v7)
    assign_process(p, b'echo')


def notify(p, layout, advanced=False):
    p.pack_string(b'Demo')
    p.pack_string(b'hello')
    p.pack_uint(1)          # priority
    p.pack_uint(2)          # mechanism: e-mail
    p.pack_uint(0)          # cross-reference field
    p.pack_string(b'subj')
    p.pack_uint(2)          # include the listed fields
    uints(p, [1, 7])
    if layout in ('V8', 'V7'):
        return
    p.pack_uint(3)          # behaviour
    p.pack_uint(4)          # permission
    if not advanced:
        p.pack_uint(0)      # no mail settings
        return
    p.pack_uint(1)
    for text in (b'from', b'reply', b'cc', b'bcc', b'org', b'box', b'head', b'foot', b'body'):
        p.pack_string(text)
    for n in (5, 6, 7):
        p.pack_uint(n)


def set_fields_action(p):
    field_assign_list(p, [(8, 5)])
    server(p, b'sample')
    name_v8(p, b'SampleForm')


def push_fields_action(p):
    push_fields_list(p)
    server(p, b'sample')
    name_v8(p, b'SampleForm')


def sql(p):
    server(p, b'db')
    p.pack_string(b'select 1')


def goto(p):
    p.pack_uint(2)
    p.pack_uint(100)


def call_guide(p, layout):
    server(p, b'guides')
    if layout == 'V7':
        fixed(p, 31, b'Guide')
    else:
        name_v8(p, b'Guide')
    p.pack_uint(1)          # mode
    if layout == 'V7':
        return
    p.pack_uint(12)         # table field
    if layout == 'V8':
        return
    field_assign_list(p, [(3, 4)])
    field_assign_list(p, [])
    server(p, b'ss')
    name_v8(p, b'SG')


def service(p):
    server(p, b'svc')
    name_v8(p, b'ServiceForm')
    p.pack_uint(179)
    field_assign_list(p, [(1, 2)])
    field_assign_list(p, [(3, 4)])
    server(p, b'ss')
    name_v8(p, b'SF')


def message(p):
    p.pack_uint(5)          # prompt
    p.pack_int(4000)
    p.pack_string(b'hi')
    p.pack_uint(1)          # prompting pane


def macro(p, v7=False):
    fixed(p, 31, b'M') if v7 else name_v8(p, b'M')
    p.pack_string(b'macro text')
    p.pack_uint(1)
    fixed(p, 31, b'parm') if v7 else name_v8(p, b'parm')
    p.pack_string(b'value')


def field_characteristics(p, layout):
    if layout == 'newest':
        p.pack_uint(9)
    p.pack_uint(536870920)
    p.pack_string(b'menu')
    p.pack_uint(1)          # display properties: one, integer 1
    p.pack_uint(20)
    p.pack_uint(2)
    p.pack_int(1)
    p.pack_uint(1)          # focus
    p.pack_uint(2)          # access option


def dde(p):
    for text in (b'svc', b'topic', b'item'):
        p.pack_string(text)
    p.pack_uint(2)
    p.pack_string(b'path')
    p.pack_string(b'cmd')


def automation(p):
    p.pack_string(b'auto')
    p.pack_string(b'{clsid}')
    p.pack_string(b'act')
    p.pack_uint(1)
    p.pack_uint(0)          # no methods


def open_dialog(p, v7=False):
    server(p, b'srv')
    if v7:
        fixed(p, 31, b'Form')
        fixed(p, 31, b'View')
    else:
        name_v8(p, b'Form')
        name_v8(p, b'View')
    p.pack_uint(1)          # close box
    if v7:
        field_assign_list(p, [(1, 2)])
        field_assign_list(p, [])
        return
    field_assign_list(p, [(1, 2)])
    field_assign_list(p, [])
    p.pack_int(3)           # window mode
    p.pack_string(b'target')
    p.pack_uint(0)          # qualifier: no condition
    p.pack_uint(1)
    p.pack_uint(0)
    message(p)
    p.pack_int(60)
    p.pack_string(b'report')
    p.pack_uint(0)          # sort order: empty


def case(tag, body=None):
    p = xdrlib.Packer()
    p.pack_uint(tag)
    if body:
        body(p)
    return p.get_buffer()


CASES = {
    # Filter actions, newest layout: one of each type.
    'filter_0': case(0),
    'filter_1': case(1, lambda p: notify(p, 'newest')),
    'filter_1_mail': case(1, lambda p: notify(p, 'newest', advanced=True)),
    'filter_2': case(2, lambda p: (p.pack_uint(2), p.pack_int(10000), p.pack_string(b'stop'))),
    'filter_3': case(3, lambda p: p.pack_string(b'log.txt')),
    'filter_4': case(4, set_fields_action),
    'filter_5': case(5, lambda p: p.pack_string(b'cmd')),
    'filter_6': case(6, push_fields_action),
    'filter_7': case(7, sql),
    'filter_8': case(8, goto),
    'filter_9': case(9, lambda p: call_guide(p, 'newest')),
    'filter_10': case(10, lambda p: p.pack_uint(1)),
    'filter_11': case(11, lambda p: p.pack_string(b'label')),
    'filter_12': case(12, service),
    # Older filter layouts where they differ.
    'filterV9_4': case(4, lambda p: field_assign_list(p, [(8, 5)])),
    'filterV9_6': case(6, push_fields_list),
    'filterV9_9': case(9, lambda p: call_guide(p, 'V8')),
    'filterV8_1': case(1, lambda p: notify(p, 'V8')),
    'filterV7_1': case(1, lambda p: notify(p, 'V7')),
    'filterV7_6': case(6, lambda p: push_fields_list(p, v7=True)),

    # Active-link actions, newest layout: one of each type.
    'al_0': case(0),
    'al_1': case(1, macro),
    'al_2': case(2, set_fields_action),
    'al_3': case(3, lambda p: p.pack_string(b'run')),
    'al_4': case(4, message),
    'al_5': case(5, lambda p: field_characteristics(p, 'newest')),
    'al_6': case(6, dde),
    'al_7': case(7, push_fields_action),
    'al_8': case(8, sql),
    'al_9': case(9, automation),
    'al_10': case(10, open_dialog),
    'al_11': case(11),
    'al_12': case(12, lambda p: p.pack_uint(1)),
    'al_13': case(13, lambda p: call_guide(p, 'newest')),
    'al_14': case(14, lambda p: p.pack_uint(0)),
    'al_15': case(15, lambda p: p.pack_string(b'label')),
    'al_16': case(16, lambda p: p.pack_string(b'Continue')),
    'al_17': case(17, goto),
    'al_18': case(18, service),
    # Older active-link layouts where they differ.
    'alV8_5': case(5, lambda p: field_characteristics(p, 'V8')),
    'alV8_13': case(13, lambda p: call_guide(p, 'V8')),
    'alV7_1': case(1, lambda p: macro(p, v7=True)),
    'alV7_10': case(10, lambda p: open_dialog(p, v7=True)),
    'alV7_12': case(12),
    'alV7_13': case(13, lambda p: call_guide(p, 'V7')),
}

for name, data in CASES.items():
    print(name, data.hex())
