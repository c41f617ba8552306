"""Reference encodings of condition trees, assignments and definition
details, written with Python's xdrlib straight from the protocol's member
tables (not from the library's schema). Prints one line per case: its name
and the bytes in hexadecimal. qualifier_assign_test.cpp builds the same
values in C and compares."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, value_int, assign_value_int  # noqa: E402


# ------------------------------------------------------------ values
def value_real(p, v):
    p.pack_uint(3)
    p.pack_double(v)


def value_char(p, text):
    p.pack_uint(4)
    p.pack_string(text)


# ------------------------------------------------------------ operands
def operand_field(p, field_id, tag=1):
    p.pack_uint(tag)
    p.pack_uint(field_id)


def operand_value(p, pack_value, *args):
    p.pack_uint(2)
    pack_value(p, *args)


def relop(p, operation, left, right):
    """A relational or arithmetic operation behind its presence flag."""
    p.pack_uint(1)
    p.pack_uint(operation)
    left(p)
    right(p)


# ------------------------------------------------------------ qualifiers
def q_and_or(p, operation, left, right):
    p.pack_uint(operation)   # 1 AND, 2 OR; the two sides follow inline
    p.pack_uint(1)
    left(p)
    p.pack_uint(1)
    right(p)


def q_not(p, inner):
    p.pack_uint(3)
    p.pack_uint(1)
    inner(p)


def q_rel(p, operation, left, right):
    p.pack_uint(4)
    relop(p, operation, left, right)


def nested_qualifier(p):
    """(field 1 = 5 OR NOT field 8 LIKE "a%") AND (field 2 + 1.5) > status history."""
    q_and_or(p, 1,
             lambda p: q_and_or(p, 2,
                                lambda p: q_rel(p, 1, lambda p: operand_field(p, 1),
                                                lambda p: operand_value(p, value_int, 5)),
                                lambda p: q_not(p, lambda p: q_rel(
                                    p, 7, lambda p: operand_field(p, 8),
                                    lambda p: operand_value(p, value_char, b'a%')))),
             lambda p: q_rel(p, 2,
                             lambda p: (p.pack_uint(3), relop(
                                 p, 1, lambda p: operand_field(p, 2),
                                 lambda p: operand_value(p, value_real, 1.5))),
                             lambda p: (p.pack_uint(4), p.pack_uint(3), p.pack_uint(2))))


def operand_qualifier(p):
    """field 7 IN (1, 2) OR currency part = query value, and operation 5."""
    def value_set(p):
        p.pack_uint(5)
        p.pack_uint(2)
        value_int(p, 1)
        value_int(p, 2)

    def currency_part(p):
        p.pack_uint(6)
        p.pack_uint(1)
        p.pack_uint(9)
        p.pack_uint(4)
        fixed(p, 4, b'USD')

    def query(p):
        p.pack_uint(53)
        p.pack_uint(1)
        fixed(p, 255, b'Other')
        fixed(p, 65, b'srv')
        p.pack_uint(1)                 # its own qualifier: operation 5, id 42
        p.pack_uint(5)
        p.pack_uint(42)
        p.pack_uint(1)                 # value field
        p.pack_uint(2)                 # multiple match: first

    q_and_or(p, 2,
             lambda p: q_rel(p, 8, lambda p: operand_field(p, 7), value_set),
             lambda p: q_rel(p, 1, currency_part, query))


def operand_tags(p):
    """Operands of tags 52 (variable), 99 (current screen) and 24 (an id)."""
    q_and_or(p, 1,
             lambda p: q_rel(p, 6, lambda p: (p.pack_uint(52), p.pack_uint(3)),
                             lambda p: operand_field(p, 4, 99)),
             lambda p: q_rel(p, 1, lambda p: operand_field(p, 5, 24),
                             lambda p: operand_field(p, 6, 50)))


# ------------------------------------------------------------ assignments
def assign_kind(kind):
    p = xdrlib.Packer()
    p.pack_uint(kind)
    if kind == 1:
        value_int(p, -3)
    elif kind == 2:
        p.pack_uint(1)
        fixed(p, 65, b'srv')
        fixed(p, 255, b'Form')
        p.pack_uint(0)                 # qualifier: no condition
        p.pack_uint(1)                 # which field: a field id
        p.pack_uint(536870913)
        p.pack_uint(1)
        p.pack_uint(2)
    elif kind == 3:
        p.pack_string(b'echo hi')
    elif kind == 4:
        p.pack_uint(1)
        p.pack_uint(2)                 # subtract
        assign_value_int(p, 1)
        assign_value_int(p, 2)
    elif kind == 5:
        p.pack_uint(1)
        p.pack_uint(14)                # UPPER
        p.pack_uint(1)
        p.pack_uint(1)
        value_char(p, b'x')
    elif kind == 6:
        p.pack_uint(1)
        for t in (b'svc', b'topic', b'item'):
            p.pack_string(t)
        p.pack_uint(3)
        p.pack_string(b'path')
        p.pack_string(b'cmd')
    elif kind == 7:
        p.pack_uint(1)
        fixed(p, 65, b'srv')
        p.pack_string(b'SELECT 1')
        p.pack_uint(1)
        p.pack_uint(2)
        p.pack_uint(4)
    elif kind == 8:
        p.pack_uint(1)
        fixed(p, 255, b'Svc')
        p.pack_uint(1)
        assign_value_int(p, 7)
        p.pack_uint(2)
    return p.get_buffer()


def assign_field_v7():
    """Kind 2 in the version-7 layout: the form name is a 31-byte array and
    the field part is a status history."""
    p = xdrlib.Packer()
    p.pack_uint(2)
    p.pack_uint(1)
    fixed(p, 65, b'srv')
    fixed(p, 31, b'Form')
    p.pack_uint(0)
    p.pack_uint(4)
    p.pack_uint(3)
    p.pack_uint(1)
    p.pack_uint(4)
    p.pack_uint(7)
    return p.get_buffer()


def field_assign_list():
    p = xdrlib.Packer()
    p.pack_uint(2)
    p.pack_uint(536870913)
    assign_value_int(p, 4)
    p.pack_uint(8)
    p.pack_uint(3)
    p.pack_string(b'run')
    return p.get_buffer()


# ------------------------------------------------------------ details
def index():
    p = xdrlib.Packer()
    p.pack_uint(2)
    for i in range(16):
        p.pack_uint((1, 7)[i] if i < 2 else 0)   # always 16 ids
    p.pack_uint(1)
    fixed(p, 255, b'ix')
    p.pack_uint(9)
    return p.get_buffer()


def index_v7():
    p = xdrlib.Packer()
    p.pack_uint(2)
    for i in range(16):
        p.pack_uint((1, 7)[i] if i < 2 else 0)
    p.pack_uint(1)
    return p.get_buffer()


def archive(kind):
    p = xdrlib.Packer()
    p.pack_uint(1)
    p.pack_uint({1: 1, 2: 2, 4: 4}[kind])
    p.pack_uint(kind)
    if kind == 1:
        fixed(p, 255, b'Archive')
    elif kind == 4:
        p.pack_string(b'/var/archive')
    p.pack_int(3)
    p.pack_int(5)
    p.pack_int(4096)
    p.pack_uint(30)
    p.pack_uint(0)                     # qualifier: no condition
    fixed(p, 255, b'Source')
    return p.get_buffer()


def audit(with_option):
    p = xdrlib.Packer()
    p.pack_uint(1)
    p.pack_uint(2)
    fixed(p, 255, b'Audit')
    p.pack_uint(5)
    p.pack_uint(11)
    if with_option:
        p.pack_uint(6)
    return p.get_buffer()


def display_instances():
    p = xdrlib.Packer()
    p.pack_uint(1)                     # common properties
    p.pack_uint(20)
    value_char(p, b'Label')
    p.pack_uint(2)                     # two views
    p.pack_uint(536870912)
    p.pack_uint(0)
    p.pack_uint(536870913)
    p.pack_uint(1)
    p.pack_uint(4)
    value_int(p, 1)
    return p.get_buffer()


def workflow_connect(v7):
    p = xdrlib.Packer()
    p.pack_uint(1)
    p.pack_uint(1)
    p.pack_uint(2)
    if v7:
        fixed(p, 31, b'A')
        fixed(p, 31, b'Bee')
    else:
        p.pack_opaque(b'A')
        p.pack_opaque(b'Bee')
    return p.get_buffer()


def automation():
    p = xdrlib.Packer()
    p.pack_string(b'Word.Application')
    p.pack_string(b'{0001}')
    p.pack_string(b'open')
    p.pack_uint(1)                     # shown
    p.pack_uint(1)                     # one method
    p.pack_string(b'Open')
    p.pack_string(b'{0002}')
    p.pack_uint(3)
    p.pack_string(b'')                 # its value: a field
    p.pack_uint(0)
    p.pack_uint(1)
    p.pack_uint(536870914)
    p.pack_uint(1)                     # one parameter
    p.pack_string(b'name')
    p.pack_uint(8)
    p.pack_string(b'')                 # its value: a value
    p.pack_uint(0)
    p.pack_uint(2)
    value_char(p, b'doc')
    return p.get_buffer()


def statistics():
    p = xdrlib.Packer()
    p.pack_uint(1)                     # one grouping value
    value_char(p, b'grp')
    value_int(p, 12)
    return p.get_buffer()


def packed(fn, *args):
    p = xdrlib.Packer()
    fn(p, *args)
    return p.get_buffer()


CASES = {
    'qualifier_nested': packed(nested_qualifier),
    'qualifier_operands': packed(operand_qualifier),
    'qualifier_operand_tags': packed(operand_tags),
    'assign_field_v7': assign_field_v7(),
    'field_assign_list': field_assign_list(),
    'index': index(),
    'index_v7': index_v7(),
    'archive_form': archive(1),
    'archive_nothing': archive(2),
    'archive_path': archive(4),
    'audit': audit(True),
    'audit_v12': audit(False),
    'display_instances': display_instances(),
    'workflow_connect': workflow_connect(False),
    'workflow_connect_v7': workflow_connect(True),
    'automation': automation(),
    'statistics': statistics(),
}
for kind in range(9):
    CASES['assign_%d' % kind] = assign_kind(kind)

for name, data in CASES.items():
    print(name, data.hex())
