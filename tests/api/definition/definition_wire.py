"""Reads the requests of the definition calls as they travel, for wire checks.

Independent of the library's C++ code: the call header through rpc_wire,
the control record and values through the entry calls' reader, the members
with Python's xdrlib in the order the records define them. Only the leading
members the checks need are read; the rest of a record is left unread.
Prints one JSON object per call record given as hexadecimal in a file of
lines:

    python3 definition_wire.py RECORDS_FILE
"""
import json
import sys
import warnings

HERE = __file__.rsplit("/", 1)[0]
sys.path.insert(0, HERE.rsplit("/", 2)[0] + "/support")
sys.path.insert(0, HERE.rsplit("/", 1)[0] + "/entry")
import entry_wire  # noqa: E402
import rpc_wire  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import xdrlib

text, ids, field_values = entry_wire.text, entry_wire.ids, entry_wire.field_values


def names(u):
    return [text(u) for _ in range(u.unpack_uint())]


def counted(u):
    data = u.unpack_opaque()
    return {"length": len(data), "text": data.rstrip(b"\0").decode()}


def task_objects(u):
    return [[text(u), u.unpack_int()] for _ in range(u.unpack_uint())]


def field_address(u):
    return {"form": text(u), "id": u.unpack_uint(), "word": u.unpack_uint()}


def set_vui(u):
    found = {"form": text(u), "id": u.unpack_uint(), "newName": text(u), "locale": text(u),
             "vuiType": u.unpack_uint(), "mask": u.unpack_uint()}
    found["displayProperties"] = field_values(u)
    found["properties"] = field_values(u)
    found.update({"helpText": text(u), "owner": text(u), "changeDiary": text(u)})
    return found


def set_task(u):
    found = {"name": text(u), "newName": text(u), "spare": u.unpack_int(), "text": text(u),
             "owner": text(u)}
    found["properties"] = field_values(u)
    found["mask"] = u.unpack_uint()
    return found


# Each procedure's leading request members after the control record.
REQUESTS = {
    7: lambda u: {"name": text(u), "mask": u.unpack_uint()},
    8: lambda u: {"name": text(u), "mask": u.unpack_uint(), "newName": text(u)},
    12: field_address,
    13: lambda u: {"form": text(u), "id": u.unpack_uint(), "newName": text(u),
                   "mask": u.unpack_uint()},
    43: field_address,
    62: field_address,
    63: set_vui,
    79: lambda u: {"form": text(u), "ids": ids(u), "mask": u.unpack_uint(),
                   "changedSince": u.unpack_int()},
    86: lambda u: {"names": names(u), "mask": u.unpack_uint()},
    88: lambda u: {"form": text(u), "ids": ids(u), "mask": u.unpack_uint(),
                   "changedSince": u.unpack_int()},
    152: lambda u: {"form": text(u), "fieldIds": ids(u), "names": names(u), "masks": ids(u)},
    184: lambda u: {"name": text(u), "text": text(u), "objects": task_objects(u),
                    "properties": field_values(u), "mask": u.unpack_uint()},
    185: set_task,
    187: lambda u: {"name": text(u), "text": text(u), "spare": u.unpack_uint()},
    192: lambda u: {"name": text(u), "objects": task_objects(u)},
}


def describe(record):
    header, arguments = rpc_wire.parse_call(record)
    u = xdrlib.Unpacker(arguments)
    found = {"prog": header["prog"], "vers": header["vers"], "proc": header["proc"]}
    if header["proc"] in REQUESTS:
        entry_wire.control(u)
        found.update(REQUESTS[header["proc"]](u))
    return found


def main():
    with open(sys.argv[1]) as lines:
        for line in lines:
            if line.strip():
                print(json.dumps(describe(bytes.fromhex(line.strip())), sort_keys=True))


if __name__ == "__main__":
    main()
