"""Reference encodings of procedure records of localized messages, form-cache
validation, alert registration, images, the workflow debugger, multiple
fields and a procedure without a caller, written with Python's xdrlib from
the protocol's member tables (not from the library's schema). Prints one
line per case: "layout:name hex"."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import fixed, control, statuses, build  # noqa: E402


def counted_texts(p, texts):
    """Counted texts as the server sends them: the NUL travels and counts."""
    p.pack_uint(len(texts))
    for t in texts:
        p.pack_opaque(t + b'\0')


def record(layout, *parts):
    """A request or reply: the control record of the layout, then the parts."""
    return build(lambda p: control(p, layout), *parts)


# ------------------------------------------------------------ localized values
def localized_requests(p):
    p.pack_uint(2)
    fixed(p, 255, b'MsgA'); p.pack_uint(0)                 # type 0: nothing more
    fixed(p, 255, b'MsgB'); p.pack_uint(2); p.pack_int(7); p.pack_int(-1)


def localized_result(p):
    p.pack_uint(2); p.pack_int(42)        # an integer value
    p.pack_int(1700000000)                # its time stamp
    statuses(p)


# ------------------------------------------------------------ form cache
def cache_result(p, layout):
    p.pack_int(1700000000)                # form last changed
    p.pack_int(3); p.pack_int(1)          # active links, changed ones
    if layout == 'V7':
        p.pack_uint(2); fixed(p, 31, b'MenuA'); fixed(p, 31, b'MenuB')
    else:
        counted_texts(p, [b'MenuA', b'MenuB'])
    p.pack_int(1700000100)                # groups last changed
    p.pack_int(1700000200)                # user last changed
    if layout != 'V7':
        counted_texts(p, [b'Guide'])
    statuses(p)


# ------------------------------------------------------------ alerts
def alert_registration(p):
    p.pack_string(b'client.example')      # client host, at most 65
    p.pack_uint(1999)                     # port
    p.pack_uint(5)                        # flags
    p.pack_string(b'192.168.100.200:4000')  # 20 characters: protocol 19 and later


# ------------------------------------------------------------ workflow debugger
def rel_field_equals_int(p, field_id, value):
    p.pack_uint(4)                        # relational operation
    p.pack_uint(1)                        # behind its presence flag
    p.pack_uint(1)                        # equal
    p.pack_uint(1); p.pack_uint(field_id)  # field operand
    p.pack_uint(2); p.pack_uint(2); p.pack_int(value)  # value operand: integer


def breakpoints(p):
    p.pack_uint(2)
    # No condition: operation 0 in place.
    p.pack_uint(1); p.pack_uint(1); p.pack_uint(2)
    p.pack_uint(0)
    p.pack_string(b'Filter A'); p.pack_string(b'Form')
    p.pack_uint(3); p.pack_uint(4); p.pack_uint(0)
    # Field 1 = 5 in place.
    p.pack_uint(5); p.pack_uint(0); p.pack_uint(6)
    rel_field_equals_int(p, 1, 5)
    p.pack_string(b''); p.pack_string(b'F')
    p.pack_uint(7); p.pack_uint(8); p.pack_uint(1)


# ------------------------------------------------------------ images
IMAGE_BYTES = b'\x89PNG\r\n\x1a\n\xff\xfe\x80'


def image_args(p, layout):
    p.pack_string(b'Logo')                # name
    p.pack_uint(0x2 | 0x4 | 0x8)          # given: data, type, description
    p.pack_string(b'')                    # new name
    p.pack_string(b'png')                 # type, at most 32
    p.pack_string(b'a logo')              # description
    p.pack_string(b''); p.pack_string(b''); p.pack_string(b'')  # help, owner, diary
    p.pack_uint(0)                        # object properties: none
    p.pack_opaque(IMAGE_BYTES)            # the image, unconverted
    if layout != 'V14':
        p.pack_string(b'x')               # the caller's extra text
        p.pack_string(b'')                # reserved: always null


def image_result(p):
    p.pack_opaque(b'png\0')               # type
    p.pack_int(1700000300)                # last update
    fixed(p, 255, b'Demo'); fixed(p, 255)  # owner, last changed by
    p.pack_uint(0)                        # object properties
    p.pack_opaque(b'')                    # help text: not asked for
    p.pack_opaque(b'')                    # change diary
    p.pack_opaque(b'a logo\0')            # description
    p.pack_opaque(b'\xde\xad\xbe\xef\x80')  # checksum, unconverted
    p.pack_opaque(IMAGE_BYTES)            # image data, unconverted
    statuses(p)


def multiple_images(p, layout):
    """Two images: names, types and sizes; the checksums and the data of both
    images, concatenated, unconverted. A status text after the raw stretch
    is converted again."""
    def name(text):
        if layout == 'V14':
            fixed(p, 255, text)
        else:
            p.pack_string(text)
    p.pack_uint(2); p.pack_uint(1); p.pack_uint(0)          # flags: a byte each, as four
    p.pack_uint(2); name(b'Logo'); name(b'Icon')
    counted_texts(p, [b'png', b'gif'])                      # types
    p.pack_uint(2); p.pack_int(1700000300); p.pack_int(1700000400)
    p.pack_uint(0)                                          # descriptions: not asked for
    p.pack_uint(0)                                          # help texts
    p.pack_uint(1); name(b'Demo')                           # owners
    p.pack_uint(0)                                          # last changed by
    p.pack_uint(0)                                          # change diaries
    p.pack_uint(0)                                          # object properties
    p.pack_uint(2); p.pack_uint(3); p.pack_uint(2)          # image sizes
    p.pack_uint(2); p.pack_opaque(b'\xde\xad'); p.pack_opaque(b'\xbe\x80')  # checksums
    p.pack_opaque(b'\x89\x00\xff' + b'\xfe\x80')            # both images' data
    statuses(p, ((1, 66, b'caf\xe9'),))


# ------------------------------------------------------------ debugger state
def current_location(p):
    p.pack_string(b'Filter A'); p.pack_string(b'Form')
    p.pack_uint(1); fixed(p, 16, b'000000000000001')       # entry ids
    p.pack_string(b'Set Fields')
    p.pack_uint(3); p.pack_uint(1); p.pack_uint(4)          # number, flag, number
    p.pack_string(b'')
    p.pack_uint(0)                                          # second flag
    statuses(p)


def user_context(p):
    fixed(p, 255, b'Demo')                                  # user name, fixed
    for n in (1, 2, 3, 4, 5):
        p.pack_uint(n)
    p.pack_uint(2); p.pack_uint(10); p.pack_uint(20)        # ids
    p.pack_uint(1); p.pack_uint(0)                          # two flags
    statuses(p)


def change_times(p):
    p.pack_uint(2)
    p.pack_uint(1); p.pack_int(100); p.pack_int(200); p.pack_int(0)
    p.pack_uint(5); p.pack_int(-1); p.pack_int(300); p.pack_int(400)
    statuses(p)


def proc145(p):                 # a status list in the middle of a request
    p.pack_int(-7); p.pack_int(8)
    p.pack_uint(1)                                          # flag
    statuses(p, ((2, 302, b'x'),))
    p.pack_uint(0)                                          # flag
    p.pack_string(b'text')
    p.pack_uint(9)


# ------------------------------------------------------------ multiple fields
def set_multiple_fields(p, layout):
    """Three fields; only the second is given an owner."""
    p.pack_string(b'Form')
    p.pack_uint(3); p.pack_uint(536870913); p.pack_uint(536870914); p.pack_uint(536870915)
    p.pack_uint(0)                        # new names: not given
    p.pack_uint(3); p.pack_uint(0); p.pack_uint(0x100); p.pack_uint(0)   # given parts
    for _ in range(9):                    # mappings .. help texts: not given
        p.pack_uint(0)
    p.pack_uint(3)                        # owners, one per field
    for owner in (b'', b'Demo', b''):
        if layout == 'V14':
            fixed(p, 255, owner)
        else:
            p.pack_string(owner)
    p.pack_uint(0)                        # change diaries
    p.pack_uint(0)                        # the number list
    if layout == 'V16':
        p.pack_uint(0)                    # object properties


# ------------------------------------------------------------ a procedure without a caller
def optional_chars(p):
    p.pack_uint(1); p.pack_int(ord('A'))  # present: the char as four bytes
    p.pack_uint(2); p.pack_int(9)         # an integer value
    p.pack_uint(0)                        # absent


CASES = {
    'GetMultipleLocalizedValuesArgs:two_requests':
        record('V12', localized_requests, lambda p: p.pack_uint(0x3)),
    'GetMultipleLocalizedValuesArgsV8:two_requests':
        record('V7', localized_requests, lambda p: p.pack_uint(0x3)),
    'GetLocalizedValueResult:value': record('V12', localized_result),
    'GetLocalizedValueResultV11:value': record('V11', localized_result),
    'ValidateFormCacheResult:changes': record('V12', lambda p: cache_result(p, 'V12')),
    'ValidateFormCacheResultV7:changes': record('V7', lambda p: cache_result(p, 'V7')),
    'AlertRegistrationArgs:register': record('V12', alert_registration),
    'AlertRegistrationArgsV8:register': record('V7', alert_registration),
    'WfdListBreakpointsResult:two': record('V12', breakpoints, statuses),
    'WfdSetBreakpointArgs:none': record('V12', lambda p: (
        p.pack_uint(9), p.pack_uint(1), p.pack_uint(0), p.pack_uint(0), p.pack_string(b'a'),
        p.pack_string(b'b'), p.pack_uint(0), p.pack_uint(0), p.pack_uint(0))),
    'ImageArgs:set': record('V12', lambda p: image_args(p, 'V15')),
    'ImageArgsV14:set': record('V12', lambda p: image_args(p, 'V14')),
    'GetImageResult:raw': record('V12', image_result),
    'SetMultipleFieldsArgs:one_owner': record('V12', lambda p: set_multiple_fields(p, 'V16')),
    'SetMultipleFieldsArgsV14:one_owner': record('V12', lambda p: set_multiple_fields(p, 'V14')),
    'Proc143Args:chars': build(optional_chars),
    'GetMultipleImagesResult:two': record('V12', lambda p: multiple_images(p, 'V15')),
    'GetMultipleImagesResultV14:two': record('V12', lambda p: multiple_images(p, 'V14')),
    'WfdGetCurrentLocationResult:stop': record('V12', current_location),
    'WfdGetUserContextResult:context': record('V12', user_context),
    'GetObjectChangeTimesResult:two': record('V12', change_times),
    'Proc145Args:statuses': record('V12', proc145),
}

for name, data in CASES.items():
    print(name, data.hex())
