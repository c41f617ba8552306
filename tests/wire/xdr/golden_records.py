"""Reference encodings of basic records, made with Python's xdrlib from the
record layouts as the protocol describes them (not from the library's
schema). Prints one line per case: name and hexadecimal bytes."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, control, build  # noqa: E402


def byte_list(p, kind, data):
    p.pack_uint(kind)
    p.pack_uint(len(data))
    for b in data:
        p.pack_uint(b)  # each byte is a u_char: four bytes


def status_list():
    p = xdrlib.Packer()
    p.pack_uint(2)
    p.pack_uint(2); p.pack_int(302); p.pack_string(b'Entry does not exist'); p.pack_string(b'')
    p.pack_uint(1); p.pack_int(66); p.pack_string(b'note'); p.pack_string(b'extra')
    return p.get_buffer()


def value(tag, body=None):
    p = xdrlib.Packer()
    p.pack_uint(tag)
    if body:
        body(p)
    return p.get_buffer()


def attachment(p, layout, locator=2):
    p.pack_uint(1)          # present
    p.pack_string(b'a.txt')
    p.pack_int(10)
    p.pack_int(5)
    p.pack_uint(locator)    # 2: the contents in a buffer; 0: none
    if layout == 'V12' and locator == 0:
        pass                # the newest locator is a union: nothing follows
    elif layout == 'V7':
        p.pack_uint(3 if locator else 0)
        for b in (b'xyz' if locator else b''):
            p.pack_uint(b)
    else:
        p.pack_opaque(b'xyz' if locator else b'')


def currency(p):
    p.pack_uint(1)
    p.pack_string(b'1.5')
    fixed(p, 4, b'USD')
    p.pack_int(100)
    p.pack_uint(1)
    p.pack_string(b'2.0')
    fixed(p, 4, b'EUR')


def coords(p):
    p.pack_uint(1)
    p.pack_uint(1)
    p.pack_int(1)
    p.pack_int(-2)


CASES = {
    'control_V12': build(lambda p: control(p, 'V12')),
    'control_V11': build(lambda p: control(p, 'V11')),
    'control_V7': build(lambda p: control(p, 'V7')),
    'status_list': status_list(),
    'empty_status_list': value(0),
    'byte_list': (lambda p: (byte_list(p, 7, b'\x01\x02\xff'), p.get_buffer())[1])(xdrlib.Packer()),
    'buffer': (lambda p: (p.pack_opaque(b'hello'), p.get_buffer())[1])(xdrlib.Packer()),
    'value_0': value(0),
    'value_1': value(1, lambda p: p.pack_uint(5)),
    'value_2': value(2, lambda p: p.pack_int(-42)),
    'value_3': value(3, lambda p: p.pack_double(3.25)),
    'value_4': value(4, lambda p: p.pack_string(b'abc')),
    'value_5': value(5, lambda p: p.pack_string(b'd')),
    'value_6': value(6, lambda p: p.pack_uint(3)),
    'value_7': value(7, lambda p: p.pack_int(1700000000)),
    'value_8': value(8, lambda p: p.pack_uint(5)),
    'value_9': value(9, lambda p: (p.pack_uint(1), byte_list(p, 0, b'\x09\x08'))),
    'value_10': value(10, lambda p: p.pack_string(b'12.50')),
    'value_11_v7': value(11, lambda p: attachment(p, 'V7')),
    'value_11_v8': value(49, lambda p: attachment(p, 'V8')),
    'value_11_v12': value(49, lambda p: attachment(p, 'V12')),
    'value_11_v8_none': value(49, lambda p: attachment(p, 'V8', 0)),
    'value_11_v12_none': value(49, lambda p: attachment(p, 'V12', 0)),
    'value_12': value(12, currency),
    'value_13': value(13, lambda p: p.pack_int(2460000)),
    'value_14': value(14, lambda p: p.pack_int(3600)),
    'value_30': value(30),
    'value_31': value(31),
    'value_32': value(32),
    'value_40': value(40, lambda p: p.pack_uint(4000000000)),
    'value_41': value(41, coords),
    'value_42': value(42, lambda p: p.pack_string(b'v')),
    'value_43': value(43, lambda p: p.pack_string(b'disp')),
}

for name, data in CASES.items():
    print(name, data.hex())
