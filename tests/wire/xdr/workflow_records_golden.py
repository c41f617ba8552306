"""Reference encodings of the filter, escalation and overlay procedure
records, written with Python's xdrlib straight from the protocol's member
tables (not from the library's schema). Prints one line per case: its name
(the record layout, a dot, a label) and the bytes in hexadecimal."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import (  # noqa: E402
    fixed, control, statuses, uints, prop_list, no_condition, no_forms)


def counted(p, text):
    p.pack_bytes(text + b'\0' if text else b'')   # the NUL travels with the text


def forms(p, names, v7=False):
    """Workflow connection of arm 1: a present list of form names."""
    p.pack_uint(1)
    p.pack_uint(1)          # pointer present
    p.pack_uint(len(names))
    for name in names:
        if v7:
            fixed(p, 31, name)
        else:
            counted(p, name)


def condition(p):
    """Field 7 equals the integer 1 (a relational operation)."""
    p.pack_uint(4)
    p.pack_uint(1)          # pointer present
    p.pack_uint(1)          # equal
    p.pack_uint(1); p.pack_uint(7)                  # operand: field id 7
    p.pack_uint(2); p.pack_uint(2); p.pack_int(1)   # operand: integer value 1


def actions(p, files):
    """A list of log-to-file actions."""
    p.pack_uint(len(files))
    for name in files:
        p.pack_uint(3)
        p.pack_string(name)


def names(p, items, width=None):
    p.pack_uint(len(items))
    for item in items:
        if width:
            fixed(p, width, item)
        else:
            p.pack_string(item)


def escalation_time(p, kind, *arm):
    p.pack_uint(kind)
    if kind == 1:
        p.pack_int(arm[0])
    elif kind == 2:
        for v in arm[:3]:
            p.pack_int(v)   # month days, weekdays, hours
        p.pack_uint(arm[3])  # minute


def owner(p, text, layout):
    if layout in ('V11', 'V7'):
        fixed(p, 31, text)
    else:
        fixed(p, 255, text)


# ----------------------------------------------------------------- filters
def get_filter(layout):
    p = xdrlib.Packer()
    control(p, {'newest': 'V12', 'V12': 'V12', 'V11': 'V11', 'V7': 'V7'}[layout])
    p.pack_uint(500)                      # execution order
    forms(p, [b'Orders', b'Items'], v7=(layout == 'V7'))
    p.pack_uint(6)                        # operations mask
    p.pack_uint(1)                        # enabled
    condition(p)
    actions(p, [b'if.log'])
    actions(p, [])
    counted(p, b'help')
    p.pack_int(1700000000)
    owner(p, b'Demo', layout)
    owner(p, b'Joe', layout)
    counted(p, b'')
    prop_list(p, [(90016, 3)])
    statuses(p)
    if layout == 'newest':
        p.pack_uint(1)                    # error-handler options
        fixed(p, 255, b'OnError')
    return p.get_buffer()


def get_multiple_filters(layout):
    """Two names asked for; the second does not exist but keeps its place
    in every list."""
    p = xdrlib.Packer()
    control(p, 'V12')
    uints(p, [1, 0])                      # existence flags
    width = 255 if layout == 'V14' else None
    names(p, [b'First', b''], width)
    uints(p, [10, 0])
    p.pack_uint(2)
    forms(p, [b'Orders'])
    no_forms(p)
    uints(p, [6, 0])
    uints(p, [1, 0])
    p.pack_uint(2)
    condition(p)
    no_condition(p)
    p.pack_uint(2)
    actions(p, [b'a.log'])
    actions(p, [])
    p.pack_uint(2)
    actions(p, [])
    actions(p, [])
    p.pack_uint(2)
    counted(p, b'help')
    counted(p, b'')
    uints(p, [1700000000, 0])             # times of the last change
    names(p, [b'Demo', b''], width)
    names(p, [b'Joe', b''], width)
    p.pack_uint(2)
    counted(p, b'')
    counted(p, b'')
    p.pack_uint(2)
    prop_list(p, [(90016, 3)])
    prop_list(p, [])
    statuses(p)
    uints(p, [1, 0])
    names(p, [b'OnError', b''], width)
    return p.get_buffer()


def set_filter_enable_only():
    """A change of the enable flag alone: mask 0x10, everything else empty."""
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_string(b'Check')
    p.pack_uint(0x10)
    p.pack_string(b'')                    # new name
    p.pack_uint(0)                        # execution order
    no_forms(p)
    p.pack_uint(0)                        # operations mask
    p.pack_uint(1)                        # enable flag
    no_condition(p)
    actions(p, [])
    actions(p, [])
    for _ in range(3):                    # help, owner, diary
        p.pack_string(b'')
    prop_list(p, [])
    p.pack_uint(0)                        # error-handler options
    for _ in range(3):                    # error handler, two trailing texts
        p.pack_string(b'')
    return p.get_buffer()


def create_filter_v11():
    p = xdrlib.Packer()
    control(p, 'V11')
    p.pack_string(b'A' * 255)             # names may be long from version 8
    p.pack_uint(500)
    forms(p, [b'Orders'])
    p.pack_uint(2)
    p.pack_uint(1)
    condition(p)
    actions(p, [b'if.log', b'more.log'])
    actions(p, [b'else.log'])
    p.pack_string(b'help')
    p.pack_string(b'Demo')
    p.pack_string(b'first version')
    prop_list(p, [])
    return p.get_buffer()


# ------------------------------------------------------------- escalations
def get_escalation(layout):
    p = xdrlib.Packer()
    control(p, 'V12' if layout == 'newest' else 'V11')
    if layout == 'newest':
        escalation_time(p, 2, 0x1, 0x3e, 0x100, 30)
    else:
        escalation_time(p, 1, 3600)
    forms(p, [b'Orders'])
    p.pack_uint(1)
    condition(p)
    actions(p, [b'esc.log'])
    actions(p, [])
    counted(p, b'help')
    p.pack_int(1700000000)
    owner(p, b'Demo', layout)
    owner(p, b'Joe', layout)
    counted(p, b'diary')
    prop_list(p, [])
    statuses(p)
    return p.get_buffer()


def get_multiple_escalations():
    p = xdrlib.Packer()
    control(p, 'V12')
    uints(p, [1, 1])
    names(p, [b'Hourly', b'Never'])
    p.pack_uint(2)                        # escalation times
    escalation_time(p, 1, 3600)
    escalation_time(p, 0)
    p.pack_uint(2)
    forms(p, [b'Orders'])
    forms(p, [b'Items'])
    uints(p, [1, 0])
    p.pack_uint(2)
    no_condition(p)
    condition(p)
    p.pack_uint(2)
    actions(p, [])
    actions(p, [b'x.log'])
    p.pack_uint(2)
    actions(p, [])
    actions(p, [])
    p.pack_uint(2)
    counted(p, b'')
    counted(p, b'')
    uints(p, [1, 2])
    names(p, [b'Demo', b'Demo'])
    names(p, [b'Joe', b'Ann'])
    p.pack_uint(2)
    counted(p, b'')
    counted(p, b'')
    p.pack_uint(2)
    prop_list(p, [])
    prop_list(p, [(90016, 1)])
    statuses(p)
    return p.get_buffer()


def set_escalation_enable_only():
    """A change of the enable flag alone: mask 0x8; the time still travels
    as an interval of 300."""
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_string(b'Hourly')
    p.pack_uint(0x8)
    p.pack_string(b'')
    escalation_time(p, 1, 300)
    no_forms(p)
    p.pack_uint(1)                        # enable flag
    no_condition(p)
    actions(p, [])
    actions(p, [])
    for _ in range(3):
        p.pack_string(b'')
    prop_list(p, [])
    p.pack_string(b'')
    p.pack_string(b'')
    return p.get_buffer()


def create_escalation_v7():
    p = xdrlib.Packer()
    control(p, 'V7')
    p.pack_string(b'Nightly')
    escalation_time(p, 2, 0, 0x7f, 0x4, 0)
    forms(p, [b'Orders'], v7=True)
    p.pack_uint(1)
    condition(p)
    actions(p, [b'night.log'])
    actions(p, [])
    p.pack_string(b'')
    p.pack_string(b'Demo')
    p.pack_string(b'')
    prop_list(p, [(90016, 2)])
    return p.get_buffer()


# ---------------------------------------------------------------- overlays
def overlay_object(p, name, kind, second, ident, newest=False):
    p.pack_string(name)
    p.pack_uint(kind)
    p.pack_string(second)
    p.pack_uint(ident)
    if newest:
        p.pack_uint(4)
        p.pack_uint(5)


def create_overlay(newest):
    p = xdrlib.Packer()
    control(p, 'V12')
    overlay_object(p, b'', 14, b'Orders', 536870913, newest)
    p.pack_string(b'text')
    return p.get_buffer()


def create_overlay_from_one_object():
    """Only the first object given: the second has empty names and zeros."""
    p = xdrlib.Packer()
    control(p, 'V12')
    overlay_object(p, b'Check', 5, b'', 0)
    overlay_object(p, b'', 0, b'', 0)
    p.pack_string(b'')
    return p.get_buffer()


def overlay_result():
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_string(b'Check__o')
    p.pack_uint(42)
    statuses(p)
    return p.get_buffer()


CASES = {
    'GetFilterResult.full': get_filter('newest'),
    'GetFilterResultV12.full': get_filter('V12'),
    'GetFilterResultV11.full': get_filter('V11'),
    'GetFilterResultV7.full': get_filter('V7'),
    'GetMultipleFiltersResult.two': get_multiple_filters('newest'),
    'GetMultipleFiltersResultV14.two': get_multiple_filters('V14'),
    'SetFilterArgs.enable_only': set_filter_enable_only(),
    'CreateFilterArgsV11.full': create_filter_v11(),
    'GetEscalationResult.days': get_escalation('newest'),
    'GetEscalationResultV11.interval': get_escalation('V11'),
    'GetMultipleEscalationsResult.two': get_multiple_escalations(),
    'SetEscalationArgs.enable_only': set_escalation_enable_only(),
    'CreateEscalationArgsV7.days': create_escalation_v7(),
    'CreateOverlayArgs.by_id': create_overlay(True),
    'CreateOverlayArgsV17.by_id': create_overlay(False),
    'CreateOverlayFromObjectArgs.one_object': create_overlay_from_one_object(),
    'OverlayResult.named': overlay_result(),
}

for name, data in CASES.items():
    print(name, data.hex())
