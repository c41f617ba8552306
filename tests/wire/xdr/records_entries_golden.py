"""Reference encodings of entry procedure records (list queries, multiple
gets, merges, created ids, bulk transactions, an active link's SQL and entry
blocks) in the newest and older layouts, written with Python's xdrlib from
the protocol's member tables (not from the library's schema). Prints one
line per case: its name and the bytes in hexadecimal."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, control, statuses  # noqa: E402


def char_values(p, items):
    """A field/value list of character values."""
    p.pack_uint(len(items))
    for field_id, text in items:
        p.pack_uint(field_id); p.pack_uint(4); p.pack_string(text)


def no_qualifier(p):
    p.pack_uint(0)


def list_query_tail(p, layout):
    """Fields (id 1, width 10, separator ' '), sort (field 7 descending),
    the two numbers 0 and 50, the flag 1 and the wanted matches."""
    p.pack_uint(1); p.pack_uint(1); p.pack_uint(10); fixed(p, 10, b' ')
    p.pack_uint(1); p.pack_uint(7); p.pack_uint(2)
    p.pack_uint(0); p.pack_uint(50)
    if layout == 'V20':
        p.pack_uint(1)         # the one-byte flag, versions 10 and later
    if layout != 'V7':
        p.pack_uint(1)         # number of matches wanted, version 8 and later


def get_list_entry(layout):
    p = xdrlib.Packer()
    control(p, 'V12' if layout == 'V20' else 'V7')
    p.pack_string(b'Tickets')
    no_qualifier(p)
    list_query_tail(p, layout)
    return p.get_buffer()


def multiple_entries_result(layout):
    p = xdrlib.Packer()
    control(p, layout)
    p.pack_uint(2); p.pack_uint(1); p.pack_uint(0)       # found, not found
    p.pack_uint(1); char_values(p, [(8, b'abc'), (536870913, b'')])
    p.pack_int(2); p.pack_int(2)
    statuses(p, [(1, 66, b'note')])
    return p.get_buffer()


def merge_entry(layout):
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_string(b'Tickets')
    char_values(p, [(8, b'new')])
    p.pack_uint(2)             # merge type
    if layout == 'V20':
        no_qualifier(p)        # always a whole qualifier from version 18
        p.pack_uint(1024)
    return p.get_buffer()


def entry_id_result():
    p = xdrlib.Packer()
    control(p, 'V12')
    fixed(p, 16, b'000000000000042')   # no length: exactly 16 bytes
    statuses(p, ())
    return p.get_buffer()


def set_get_entry_result():
    """The values read back, then two status lists: the change's, the read's."""
    p = xdrlib.Packer()
    control(p, 'V12')
    char_values(p, [(8, b'abc')])
    statuses(p, [(0, 0, b'done')])
    statuses(p, [(2, 302, b'Entry does not exist')])
    return p.get_buffer()


def begin_transaction_result_V14():
    """The transaction id as a counted text, then statuses in the filter
    form: type, number and text, with no appended text."""
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_string(b'TX1')
    p.pack_uint(1); p.pack_uint(1); p.pack_int(66); p.pack_string(b'note')
    return p.get_buffer()


def bulk_args(layout):
    """Three queued actions: none, a create, a merge."""
    p = xdrlib.Packer()
    control(p, 'V12')
    p.pack_uint(3)
    p.pack_uint(0)
    p.pack_uint(1); control(p, 'V12'); p.pack_string(b'T'); char_values(p, [(8, b'x')])
    p.pack_uint(4); control(p, 'V12'); p.pack_string(b'T'); char_values(p, []); p.pack_uint(1)
    if layout == 'V20':
        no_qualifier(p); p.pack_uint(0)
    return p.get_buffer()


def bulk_result(layout):
    """The transaction's statuses, then one result each for a create, a set
    or delete and an XML call."""
    cr = 'V12' if layout == 'V20' else 'V7'
    p = xdrlib.Packer()
    control(p, cr)
    statuses(p, [(0, 0, b'done')])
    p.pack_uint(3)
    p.pack_uint(1); control(p, cr); fixed(p, 16, b'000000000000042'); statuses(p, ())
    p.pack_uint(3); control(p, cr); statuses(p, [(2, 302, b'Entry does not exist')])
    p.pack_uint(6); control(p, cr); p.pack_opaque(b'<a/>'); statuses(p, ())
    return p.get_buffer()


def sql_for_active_link():
    p = xdrlib.Packer()
    control(p, 'V12')
    fixed(p, 255, b'Check Link')       # a fixed 255-byte name in every version
    p.pack_uint(1); p.pack_int(-2); p.pack_int(1700000000)
    char_values(p, [(1, b'x')])
    char_values(p, [])
    p.pack_uint(10)                    # maximum rows
    p.pack_uint(3)                     # matches and the returned command wanted
    return p.get_buffer()


def entry_blocks_result(layout):
    p = xdrlib.Packer()
    control(p, layout)
    p.pack_uint(2); p.pack_opaque(b'\x80\xff\x01\xe9'); p.pack_opaque(b'plain')
    p.pack_uint(5); p.pack_uint(7)
    statuses(p, ())
    return p.get_buffer()


CASES = {
    'get_list_entry_V20': get_list_entry('V20'),
    'get_list_entry_V8': get_list_entry('V8'),
    'get_list_entry_V7': get_list_entry('V7'),
    'multiple_entries_result_V20': multiple_entries_result('V12'),
    'multiple_entries_result_V7': multiple_entries_result('V7'),
    'merge_entry_V20': merge_entry('V20'),
    'merge_entry_V12': merge_entry('V12'),
    'entry_id_result': entry_id_result(),
    'set_get_entry_result': set_get_entry_result(),
    'begin_transaction_result_V14': begin_transaction_result_V14(),
    'bulk_args_V20': bulk_args('V20'),
    'bulk_args_V12': bulk_args('V12'),
    'bulk_result_V20': bulk_result('V20'),
    'bulk_result_V10': bulk_result('V10'),
    'sql_for_active_link': sql_for_active_link(),
    'entry_blocks_result_V20': entry_blocks_result('V12'),
    'entry_blocks_result_V11': entry_blocks_result('V11'),
}
for name, data in CASES.items():
    print(name, data.hex())
