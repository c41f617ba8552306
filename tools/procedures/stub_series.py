"""What the procedure table implies for the client stubs.

The series of protocol version V holds one stub for every procedure that has a
stub in V, in procedure-number order. Slot numbers are given out consecutively
in series order: the stubs of version 7 first, then those of version 8, and so
on up to version 20. The stub of procedure P in version V is named after P's
constant in lower case, an underscore and V (`kqgetentry_20`).
"""

from collections import namedtuple

from procedure_table import FIRST_VERSION, LAST_VERSION, PROCEDURES

VERSIONS = tuple(range(FIRST_VERSION, LAST_VERSION + 1))

# One stub: a distinct function of its own, also where two stubs share their
# procedure and records. `shape` is a procedure_table.Shape.
Stub = namedtuple(
    "Stub", "name slot number constant version args result shape direct")


def stub_name(procedure, version):
    return "%s_%d" % (procedure.constant.lower(), version)


def has_version(procedure, version):
    return procedure.first <= version <= procedure.last


def _in_range(uses, version):
    """The element of `uses` (Use or ShapeUse) whose range holds `version`."""
    for use in uses:
        if use.first <= version <= use.last:
            return use
    raise KeyError(version)


def args_record(procedure, version):
    return _in_range(procedure.args, version).record


def result_record(procedure, version):
    return _in_range(procedure.results, version).record


def shape_of(procedure, version):
    return _in_range(procedure.shapes, version).shape


def series(version):
    """The procedures that have a stub in `version`, in number order."""
    return [procedure for procedure in PROCEDURES
            if has_version(procedure, version)]


def stubs():
    """Every stub, in slot order (series of version 7 first)."""
    result = []
    for version in VERSIONS:
        for procedure in series(version):
            result.append(Stub(
                stub_name(procedure, version), len(result), procedure.number,
                procedure.constant, version, args_record(procedure, version),
                result_record(procedure, version),
                shape_of(procedure, version), procedure.direct))
    return result


def record_names():
    """Every distinct argument and result record name, sorted."""
    names = set()
    for procedure in PROCEDURES:
        names.update(use.record for use in procedure.args + procedure.results)
    return sorted(names)
