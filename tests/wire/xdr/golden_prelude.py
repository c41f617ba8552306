"""Building blocks shared by the reference-encoding scripts of this folder:
pieces of records written with Python's xdrlib from the protocol's member
tables (not from the library's schema). A piece packs into the
xdrlib.Packer it is given; build() joins pieces into bytes. A script puts
this folder on sys.path and imports the ones it uses."""
import xdrlib


def fixed(p, n, text=b''):
    """A fixed array of n characters, the text padded with NULs."""
    p.pack_fopaque(n, text.ljust(n, b'\0'))


def name_v8(p, text=b''):
    """A name in its 255-byte fixed form."""
    fixed(p, 255, text)


def access(p, text=b''):
    """A 31-byte name."""
    fixed(p, 31, text)


def server(p, text):
    """A 65-byte server name."""
    fixed(p, 65, text)


CONTROL_LAYOUTS = ('V12', 'V11', 'V7')


def control(p, layout):
    """An all-zero control record of a layout: V12 (versions 12 to 20), V11
    or V7 (7 to 10)."""
    if layout not in CONTROL_LAYOUTS:
        raise ValueError('no control record layout %r' % (layout,))
    p.pack_int(0)                      # session id
    p.pack_int(0)                      # operation time
    if layout == 'V12':
        p.pack_string(b'')             # user
        p.pack_string(b'')             # password
        p.pack_uint(0); p.pack_uint(0)  # client string: type, no bytes
        p.pack_string(b'')             # a name
        for _ in range(6):
            p.pack_string(b'')         # locale information
    elif layout == 'V11':
        access(p); access(p)
        p.pack_uint(0); p.pack_uint(0)
        access(p)
        for _ in range(6):
            p.pack_string(b'')
    else:
        access(p); access(p)
        fixed(p, 16)                   # locale
        p.pack_uint(0); p.pack_uint(0)
    for _ in range(4):
        p.pack_uint(0)                 # log mask, client value, client kind, time-out
    if layout != 'V7':
        p.pack_uint(0)                 # request properties: none
    p.pack_int(0)                      # a time stamp
    for _ in range(4):
        p.pack_uint(0)                 # two words, option word, chunk size
    p.pack_int(0)                      # transfer id
    p.pack_uint(0)                     # last chunk: a one-byte flag in four bytes


def statuses(p, items=((1, 66, b'note'),)):
    """A status list of (type, number, text) items, each without appended text."""
    p.pack_uint(len(items))
    for kind, number, text in items:
        p.pack_uint(kind); p.pack_int(number); p.pack_string(text); p.pack_string(b'')


def uints(p, values):
    """A counted list of unsigned numbers."""
    p.pack_uint(len(values))
    for v in values:
        p.pack_uint(v)


def pairs(p, items):
    """A permission list or a sort list: count, then id and number each."""
    p.pack_uint(len(items))
    for first, second in items:
        p.pack_uint(first)
        p.pack_uint(second)


def value_int(p, v):
    """A value of data type integer."""
    p.pack_uint(2)
    p.pack_int(v)


def assign_value_int(p, v):
    """An assignment of kind value, an integer."""
    p.pack_uint(1)
    value_int(p, v)


def prop_list(p, items):
    """A property list of (tag, integer) pairs."""
    p.pack_uint(len(items))
    for tag, v in items:
        p.pack_uint(tag)
        value_int(p, v)


def no_condition(p):
    """An absent condition."""
    p.pack_uint(0)


def no_forms(p):
    """Workflow connection of arm 0: no forms."""
    p.pack_uint(0)


def build(*parts):
    """The bytes of the parts packed one after the other."""
    p = xdrlib.Packer()
    for part in parts:
        part(p)
    return p.get_buffer()


def u(*numbers):
    return lambda p: [p.pack_uint(n) for n in numbers]


def i(*numbers):
    return lambda p: [p.pack_int(n) for n in numbers]


def s(text):
    return lambda p: p.pack_string(text)


def emit(label, pack):
    """Prints one case as "label hex"."""
    p = xdrlib.Packer()
    pack(p)
    print(label, p.get_buffer().hex())
