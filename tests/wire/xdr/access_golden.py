"""Reference encodings of permission and sort lists and of the group, role
and user information in each protocol layout, written with Python's xdrlib
from the protocol's member tables (not from the library's schema). Prints
one line per case: its name and the bytes in hexadecimal."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, pairs, build  # noqa: E402


def pair_list(items):
    """The bytes of a permission list or a sort list."""
    return build(lambda p: pairs(p, items))


GROUP_NAMES = (b'Admin', b'Sub Admin')


def group(layout):
    """One group (id 3, change) in a list of one; the names' coding and the
    trailing members depend on the layout."""
    p = xdrlib.Packer()
    p.pack_uint(1)
    p.pack_uint(3)
    p.pack_uint(2)
    p.pack_uint(len(GROUP_NAMES))
    for name in GROUP_NAMES:
        if layout in ('V20', 'V15'):
            p.pack_string(name)            # bounded string form
        elif layout == 'V12':
            fixed(p, 255, name)
        else:
            fixed(p, 31, name)
    if layout != 'V7':
        p.pack_uint(4)
    if layout in ('V20', 'V15'):
        p.pack_uint(5)
    if layout == 'V20':
        p.pack_uint(6)
    return p.get_buffer()


def role(layout):
    p = xdrlib.Packer()
    p.pack_uint(1)
    p.pack_uint(10)
    if layout == 'V15':
        p.pack_string(b'Approver')
    else:
        fixed(p, 255, b'Approver')
    p.pack_uint(1)
    return p.get_buffer()


def user(layout):
    p = xdrlib.Packer()
    p.pack_uint(1)
    fixed(p, 255 if layout == 'V12' else 31, b'Demo')
    p.pack_int(1700000000)
    p.pack_int(1700000600)
    p.pack_uint(2)
    p.pack_string(b'demo@example.com')
    return p.get_buffer()


CASES = {
    'permission_list': pair_list([(1, 1), (2, 2), (536870913, 0)]),
    'sort_list': pair_list([(1, 1), (7, 2)]),
    'empty_list': pair_list([]),
    # Two lists: one of a single permission, then an empty one.
    'permission_list_list': b'\0\0\0\2' + pair_list([(3, 1)]) + pair_list([]),
}
for layout in ('V20', 'V15', 'V12', 'V10', 'V7'):
    CASES['group_' + layout] = group(layout)
for layout in ('V15', 'V10'):
    CASES['role_' + layout] = role(layout)
for layout in ('V12', 'V10', 'V8', 'V7'):
    CASES['user_' + layout] = user(layout)

for name, data in CASES.items():
    print(name, data.hex())
