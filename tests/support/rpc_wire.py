"""Reads ONC RPC messages as they travel over TCP, for wire checks.

Independent of the library's C++ code: record marking (RFC 5531, section 11)
and the call header (section 9), with Python's xdrlib. Use as a module or run
it with a hex dump of a call record (marks removed) to print its header:

    python3 rpc_wire.py 0000002a00000000...
"""
import struct
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import xdrlib

LAST_FRAGMENT = 0x80000000
MAX_AUTH_BODY = 400


def split_records(stream):
    """Returns the records in stream (bytes with record marks), marks removed.
    Raises ValueError on a stream that ends inside a record."""
    records, current, offset = [], b"", 0
    while offset < len(stream):
        if offset + 4 > len(stream):
            raise ValueError("truncated record mark")
        (mark,) = struct.unpack(">I", stream[offset:offset + 4])
        length = mark & ~LAST_FRAGMENT
        offset += 4
        if offset + length > len(stream):
            raise ValueError("truncated fragment")
        current += stream[offset:offset + length]
        offset += length
        if mark & LAST_FRAGMENT:
            records.append(current)
            current = b""
    if current:
        raise ValueError("stream ends inside a record")
    return records


def parse_call(record):
    """Returns the call header of a record as a dict (xid, rpcvers, prog,
    vers, proc, cred_flavor, verf_flavor) and the argument bytes."""
    unpacker = xdrlib.Unpacker(record)
    header = {"xid": unpacker.unpack_uint()}
    if unpacker.unpack_uint() != 0:
        raise ValueError("not a call")
    for name in ("rpcvers", "prog", "vers", "proc"):
        header[name] = unpacker.unpack_uint()
    for name in ("cred_flavor", "verf_flavor"):
        header[name] = unpacker.unpack_uint()
        body = unpacker.unpack_opaque()
        if len(body) > MAX_AUTH_BODY:
            raise ValueError("authentication body too long")
    position = unpacker.get_position()
    return header, record[position:]


if __name__ == "__main__":
    fields, arguments = parse_call(bytes.fromhex(sys.argv[1]))
    print(" ".join("%s=%d" % item for item in fields.items()), "args=" + arguments.hex())
