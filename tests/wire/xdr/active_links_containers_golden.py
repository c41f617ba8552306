"""Reference encodings of active-link and container requests and replies in
the newest and older layouts, written with Python's xdrlib from the
protocol's member tables (not from the library's schema). Prints one line
per case: its name and the bytes in hexadecimal."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, control, statuses, uints, no_condition, no_forms  # noqa: E402


def forms(p, names, layout):
    """Workflow connection arm 1: an optional pointer to the form names."""
    p.pack_uint(1)
    p.pack_uint(1)                     # pointer present
    p.pack_uint(len(names))
    for name in names:
        if layout == 'V7':
            fixed(p, 31, name)
        else:
            p.pack_bytes(name)         # counted text


def actions(p):
    """Two actions: run a process (3, a string) and commit changes (11)."""
    p.pack_uint(2)
    p.pack_uint(3); p.pack_string(b'notepad')
    p.pack_uint(11)


def properties(p):
    p.pack_uint(1)
    p.pack_uint(60001); p.pack_uint(2); p.pack_int(7)


def name(p, layout, text):
    if layout == 'string':
        p.pack_string(text)
    else:
        fixed(p, 255 if layout == 'fixed' else 31, text)


def get_active_link(version):
    p = xdrlib.Packer()
    control(p, 'V7' if version == 7 else 'V12')
    p.pack_uint(5)                     # order
    forms(p, [b'HPD:Help Desk', b'User'], 'V7' if version == 7 else '')
    if version == 20:
        uints(p, [3])                  # assigned groups
    uints(p, [0, 1])                   # groups
    p.pack_uint(1)                     # execute mask
    p.pack_uint(536870920)             # control field
    p.pack_uint(536870921)             # focus field
    p.pack_uint(1)                     # enable
    p.pack_uint(0)                     # no run-if condition
    actions(p)                         # if-actions
    p.pack_uint(0)                     # no else-actions
    p.pack_bytes(b'help')
    p.pack_int(1700000000)
    names = {20: 'string', 14: 'fixed', 13: 'fixed', 7: 'access'}[version]
    name(p, names, b'Demo')
    name(p, names, b'Admin')
    p.pack_bytes(b'')                  # change diary
    properties(p)
    statuses(p)
    if version >= 14:
        p.pack_uint(1)                 # error-handler options
        name(p, names, b'AL:Error')
    return p.get_buffer()


def set_active_link(version):
    """V20: only the focus field given; V7: only the forms given."""
    p = xdrlib.Packer()
    control(p, 'V7' if version == 7 else 'V12')
    p.pack_string(b'AL:One')
    p.pack_uint(0x40 if version == 20 else 0x4)
    p.pack_string(b'')                 # new name
    p.pack_uint(0)                     # order
    if version == 20:
        no_forms(p)
    else:
        forms(p, [b'User'], 'V7')
    p.pack_uint(0)                     # groups
    p.pack_uint(0)                     # execute mask
    p.pack_uint(0)                     # control field
    p.pack_uint(536870921 if version == 20 else 0)
    p.pack_uint(1)                     # enable travels as 1
    p.pack_uint(0)                     # condition
    p.pack_uint(0); p.pack_uint(0)     # action lists
    p.pack_string(b''); p.pack_string(b''); p.pack_string(b'')
    p.pack_uint(0)                     # properties
    if version == 20:
        p.pack_uint(0); p.pack_string(b'')   # error handler
        p.pack_string(b''); p.pack_string(b'')
    return p.get_buffer()


def get_multiple_active_links(version):
    """Two requested names, the second missing: it still holds a place,
    empty or zero, in every list. Version 14 has no assigned group lists and
    codes its names as fixed 255-byte fields."""
    def names(texts):
        p.pack_uint(len(texts))
        for text in texts:
            name(p, 'string' if version == 20 else 'fixed', text)

    def lists(*items):
        p.pack_uint(len(items))
        for item in items:
            item(p)

    p = xdrlib.Packer()
    control(p, 'V12')
    uints(p, [1, 0])                   # exists
    names([b'AL:One', b'AL:Gone'])
    uints(p, [5, 0])                   # orders
    lists(lambda q: forms(q, [b'User'], ''), no_forms)
    if version == 20:
        lists(lambda q: uints(q, [3]), lambda q: uints(q, []))   # assigned groups
    lists(lambda q: uints(q, [0, 1]), lambda q: uints(q, []))    # groups
    uints(p, [1, 0])                   # execute masks
    uints(p, [536870920, 0])           # control fields
    uints(p, [536870921, 0])           # focus fields
    uints(p, [1, 0])                   # enables
    lists(no_condition, no_condition)
    lists(actions, lambda q: q.pack_uint(0))                    # if-actions
    lists(lambda q: q.pack_uint(0), lambda q: q.pack_uint(0))   # else-actions
    lists(lambda q: q.pack_bytes(b'help'), lambda q: q.pack_bytes(b''))
    p.pack_uint(2); p.pack_int(1700000000); p.pack_int(0)       # change times
    names([b'Demo', b''])              # owners
    names([b'Admin', b''])             # last changers
    lists(lambda q: q.pack_bytes(b'diary'), lambda q: q.pack_bytes(b''))
    lists(properties, lambda q: q.pack_uint(0))
    statuses(p)
    uints(p, [1, 0])                   # error-handler options
    names([b'AL:Error', b''])          # error handlers
    return p.get_buffer()


def owner_object(p, kind, text, width):
    p.pack_uint(kind)
    fixed(p, width, text)


def references(p, width):
    """A named object (data type 0) and, from version 8, an external
    reference (data type 1: group ids and a character value)."""
    count = 1 if width == 31 else 2
    p.pack_uint(count)
    p.pack_string(b'Open'); p.pack_string(b''); p.pack_uint(32793)
    p.pack_uint(0); fixed(p, width, b'AL:Open')
    if count == 2:
        p.pack_string(b'Site'); p.pack_string(b'Home'); p.pack_uint(32794)
        p.pack_uint(1)
        uints(p, [0])
        p.pack_uint(4); p.pack_string(b'http://example.com')


def get_container(version):
    p = xdrlib.Packer()
    control(p, 'V7' if version == 7 else 'V12')
    if version == 20:
        p.pack_uint(0)                 # second permission list
    p.pack_uint(1); p.pack_uint(3); p.pack_uint(2)   # group 3 may change
    uints(p, [7])                      # sub-administrators
    if version == 7:
        owner_object(p, 3, b'Guide', 31)             # one owner
    else:
        p.pack_uint(2)
        owner_object(p, 1, b'', 255)
        owner_object(p, 2, b'HPD:Help Desk', 255)
    p.pack_bytes(b'Tools'); p.pack_bytes(b'Useful links')
    p.pack_uint(2)                     # container type
    references(p, 31 if version == 7 else 255)
    p.pack_bytes(b'')                  # help
    p.pack_int(1700000000)
    names = 'string' if version == 20 else 'access'
    name(p, names, b'Demo'); name(p, names, b'Demo')
    p.pack_bytes(b'diary')
    p.pack_uint(0)                     # properties
    statuses(p)
    return p.get_buffer()


def set_container(version):
    """V20: only the label given, the flag set; V7: only the owner."""
    p = xdrlib.Packer()
    control(p, 'V7' if version == 7 else 'V12')
    p.pack_string(b'Tools')
    p.pack_uint(0x40 if version == 20 else 0x8)
    p.pack_string(b'')                 # new name
    p.pack_uint(0); p.pack_uint(0)     # permissions, sub-administrators
    if version == 20:
        p.pack_uint(0)                 # owner objects
        p.pack_string(b'New label')
    else:
        owner_object(p, 3, b'Guide', 31)
        p.pack_string(b'')
    p.pack_string(b'')                 # description
    p.pack_uint(0)                     # type
    p.pack_uint(0)                     # references
    p.pack_uint(1 if version == 20 else 0)   # flag: one byte as four
    p.pack_string(b''); p.pack_string(b''); p.pack_string(b'')
    p.pack_uint(0)                     # properties
    if version == 20:
        p.pack_string(b''); p.pack_string(b'')
    return p.get_buffer()


def list_container_args():
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_int(0)
    uints(p, [1, 2])                   # container types
    p.pack_uint(0)
    p.pack_uint(1); owner_object(p, 2, b'HPD:Help Desk', 255)
    p.pack_uint(0)                     # properties
    p.pack_uint(0)                     # trailing word
    return p.get_buffer()


def list_container_result_v7():
    """Version 7 container information: name, type, a name, a word."""
    p = xdrlib.Packer()
    control(p, 'V7')
    p.pack_uint(1)
    fixed(p, 31, b'Tools'); p.pack_uint(2); fixed(p, 31, b'Guide'); p.pack_int(-1)
    statuses(p)
    return p.get_buffer()


CASES = {
    'GetActiveLinkResult': get_active_link(20),
    'GetActiveLinkResultV14': get_active_link(14),
    'GetActiveLinkResultV13': get_active_link(13),
    'GetActiveLinkResultV7': get_active_link(7),
    'GetMultipleActiveLinksResult': get_multiple_active_links(20),
    'GetMultipleActiveLinksResultV14': get_multiple_active_links(14),
    'SetActiveLinkArgs': set_active_link(20),
    'SetActiveLinkArgsV7': set_active_link(7),
    'GetContainerResult': get_container(20),
    'GetContainerResultV7': get_container(7),
    'SetContainerArgs': set_container(20),
    'SetContainerArgsV7': set_container(7),
    'GetListContainerArgs': list_container_args(),
    'GetListContainerResultV7': list_container_result_v7(),
}
for case, data in CASES.items():
    print(case, data.hex())
