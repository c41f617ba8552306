"""Reference encodings of the entry-point, XML entry, currency ratio set,
service entry and object-name list records, written with Python's xdrlib
straight from the protocol's member tables (not from the library's schema).
Prints one line per case: "layout:name hex". records_entry_services_test.cpp
decodes each with that layout, encodes it back and compares, and builds some
in C."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import (  # noqa: E402
    fixed, name_v8, control, statuses, prop_list, uints, pairs, emit)


def name_list(p, layout, names):
    """Names as strings from version 15, as fixed 255-byte names before."""
    p.pack_uint(len(names))
    for n in names:
        if layout == 'V15':
            p.pack_string(n)
        else:
            name_v8(p, n)


# ---- entry points

def entry_points_args(p, layout):
    control(p, 'V12')
    p.pack_uint(0x10 | 0x40)    # wanted: owner objects, references
    p.pack_int(1700000000)      # a time
    name_list(p, layout, [b'EP1'])
    p.pack_uint(2); p.pack_int(-1); p.pack_int(2)   # numbers, coded as ints
    if layout == 'V15':
        p.pack_string(b'App')   # a name: a string
    else:
        name_v8(p, b'App')      # a fixed name
    p.pack_uint(5)
    p.pack_uint(6)


def entry_points_result(p, layout):
    """Two entry points; the parallel lists carry their own counts."""
    control(p, 'V7' if layout == 'V10' else 'V12')
    name_list(p, layout, [b'EP1', b'EP2'])
    uints(p, [1, 2])            # types
    p.pack_uint(2); p.pack_string(b'Open'); p.pack_string(b'')   # display labels
    name_list(p, layout, [b'App'])                               # owner applications
    p.pack_uint(0)              # owner application labels
    p.pack_uint(1); pairs(p, [(3, 2)])                           # permissions
    p.pack_uint(1)              # owner objects: one list of two
    p.pack_uint(2)
    p.pack_uint(1); name_v8(p, b'')
    p.pack_uint(2); name_v8(p, b'HPD:Help Desk')
    p.pack_uint(0)              # descriptions
    p.pack_uint(1)              # references: one list of one external reference
    p.pack_uint(1)
    p.pack_string(b'Site'); p.pack_string(b''); p.pack_uint(32794)
    p.pack_uint(1)              # data type 1: group ids and a value
    uints(p, [0])
    p.pack_uint(4); p.pack_string(b'http://example.com')
    p.pack_uint(0)              # help texts
    p.pack_uint(2); p.pack_int(10); p.pack_int(20)               # change times
    p.pack_uint(1); prop_list(p, [(60000, 7)])                   # properties
    statuses(p)


# ---- XML entries, currency ratio sets, service entry, object names

def xml_set_entry(p):           # six texts; the fourth is the document
    control(p, 'V12')
    for text in (b'Form', b'<q/>', b'map', b'<doc/>', b'', b'opt'):
        p.pack_string(text)


def xml_delete_entry_v9(p):     # five texts, the oldest control record
    control(p, 'V7')
    for text in (b'Form', b'<q/>', b'map', b'', b'opt'):
        p.pack_string(text)


def currency_ratio_sets_v9(p):
    control(p, 'V7')
    p.pack_uint(2); p.pack_int(0); p.pack_int(1700000000)


def service_entry(p):
    control(p, 'V12')
    p.pack_string(b'Form')
    p.pack_uint(1); fixed(p, 16, b'000000000000001')
    prop_list(p, [(536870913, 4)])
    uints(p, [1, 7])
    p.pack_uint(1)


def object_names_v11(p):        # counted texts
    control(p, 'V11')
    p.pack_uint(2); p.pack_string(b'Form A'); p.pack_string(b'Form B')
    statuses(p)


emit('GetMultipleEntryPointsArgs:wanted', lambda p: entry_points_args(p, 'V15'))
emit('GetMultipleEntryPointsArgsV12:wanted', lambda p: entry_points_args(p, 'V12'))
emit('GetMultipleEntryPointsResult:two', lambda p: entry_points_result(p, 'V15'))
emit('GetMultipleEntryPointsResultV10:two', lambda p: entry_points_result(p, 'V10'))
emit('XMLSetEntryArgs:document', xml_set_entry)
emit('XMLDeleteEntryArgsV9:oldest', xml_delete_entry_v9)
emit('GetMultipleCurrencyRatioSetsArgsV9:two', currency_ratio_sets_v9)
emit('ServiceEntryArgs:one', service_entry)
emit('ObjectNameListResultV11:two', object_names_v11)
