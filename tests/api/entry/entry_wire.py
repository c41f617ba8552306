"""Reads the requests of the entry calls as they travel, for wire checks.

Independent of the library's C++ code: the call header through rpc_wire,
the members with Python's xdrlib, in the order the records define them.
Prints one JSON object per call record given as hexadecimal on the command
line or in a file of lines:

    python3 entry_wire.py RECORDS_FILE
"""
import base64
import json
import sys
import warnings
import zlib

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
import rpc_wire  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import xdrlib

ENCRYPTED = 0x8000


def text(u):
    return u.unpack_string().decode("utf-8", "replace")


def control(u):
    fields = {"sessionId": u.unpack_int(), "operationTime": u.unpack_int(),
              "user": text(u), "password": text(u)}
    u.unpack_uint()  # client string: type, then one byte per word
    for _ in range(u.unpack_uint()):
        u.unpack_uint()
    fields["name"] = text(u)
    fields["locale"] = [text(u) for _ in range(6)]
    for name in ("apiLogMask", "clientValue", "clientKind", "timeout"):
        fields[name] = u.unpack_uint()
    fields["properties"] = field_values(u)
    u.unpack_int()
    u.unpack_uint()
    u.unpack_uint()
    for name in ("optionWord", "chunkSize"):
        fields[name] = u.unpack_uint()
    fields["transferId"] = u.unpack_int()
    fields["lastChunk"] = u.unpack_uint()
    return fields


def attachment(u):
    if u.unpack_uint() == 0:
        return None
    found = {"name": text(u), "origSize": u.unpack_int(), "compSize": u.unpack_int()}
    found["locType"] = u.unpack_uint()
    if found["locType"] == 1:
        found["file"] = text(u)
    elif found["locType"] == 2:
        content = u.unpack_opaque()
        found["bytes"] = len(content)
        # What the server inflates must be the content's bytes.
        found["inflated"] = base64.b64encode(zlib.decompress(content)).decode() if content else ""
    return found


def value(u):
    data_type = u.unpack_uint()
    if data_type in (0, 30, 31, 32):
        return [data_type, None]
    if data_type in (1, 6, 8, 40):
        return [data_type, u.unpack_uint()]
    if data_type in (2, 7, 13, 14):
        return [data_type, u.unpack_int()]
    if data_type == 3:
        return [data_type, u.unpack_double()]
    if data_type in (4, 5, 10, 42, 43):
        return [data_type, text(u)]
    if data_type in (11, 49, 50):
        return [11, attachment(u)]
    raise ValueError("data type %d not read here" % data_type)


def field_values(u):
    return [[u.unpack_uint(), value(u)] for _ in range(u.unpack_uint())]


def entry_id(u):
    return [u.unpack_fopaque(16).rstrip(b"\0").decode() for _ in range(u.unpack_uint())]


def ids(u):
    return [u.unpack_uint() for _ in range(u.unpack_uint())]


def operand(u):
    tag = u.unpack_uint()
    if tag == 2:
        return {"value": value(u)}
    if tag in (1, 99) or 13 <= tag <= 26:
        return {"field": u.unpack_uint()}
    raise ValueError("operand tag %d not read here" % tag)


def qualifier(u):
    operation = u.unpack_uint()
    if operation == 0:
        return None
    if operation == 4:
        if u.unpack_uint() == 0:
            return {"relation": None}
        return {"relation": u.unpack_uint(), "left": operand(u), "right": operand(u)}
    raise ValueError("qualifier operation %d not read here" % operation)


# Each procedure's request members after the control record, in wire order.
REQUESTS = {
    1: lambda u: {"form": text(u), "entryId": entry_id(u), "fieldIds": ids(u),
                  "wantValues": u.unpack_uint()},
    2: lambda u: {"form": text(u), "entryId": entry_id(u), "values": field_values(u),
                  "firstOption": u.unpack_int(), "secondOption": u.unpack_uint()},
    3: lambda u: {"form": text(u), "values": field_values(u)},
    4: lambda u: {"form": text(u), "entryId": entry_id(u), "option": u.unpack_uint()},
    5: lambda u: {"form": text(u), "qualifier": qualifier(u),
                  "fields": [[u.unpack_uint(), u.unpack_uint(), u.unpack_fopaque(10)]
                             for _ in range(u.unpack_uint())],
                  "sort": [[u.unpack_uint(), u.unpack_uint()] for _ in range(u.unpack_uint())],
                  "firstOption": u.unpack_uint(), "secondOption": u.unpack_uint(),
                  "optionByte": u.unpack_uint(), "wantMatches": u.unpack_uint()},
    37: lambda u: {"form": text(u), "values": field_values(u), "mergeOption": u.unpack_uint(),
                   "qualifier": qualifier(u), "multipleMatch": u.unpack_uint()},
    80: lambda u: {"form": text(u), "entryId": entry_id(u), "fieldId": u.unpack_uint()},
}
REQUESTS[73] = REQUESTS[5]


def describe(record):
    header, arguments = rpc_wire.parse_call(record)
    u = xdrlib.Unpacker(arguments)
    found = {"prog": header["prog"], "vers": header["vers"], "proc": header["proc"]}
    if header["proc"] in REQUESTS:
        found["control"] = control(u)
        found.update(REQUESTS[header["proc"]](u))
        u.done()
    for item in found.get("fields", []):
        item[2] = item[2].rstrip(b"\0").decode()
    return found


def main():
    with open(sys.argv[1]) as lines:
        for line in lines:
            if line.strip():
                print(json.dumps(describe(bytes.fromhex(line.strip()))))


if __name__ == "__main__":
    main()
