#!/usr/bin/env python3
"""Check the procedure table against the figures published with it, and the
call table against the procedure table.

Usage: python3 tools/procedures/check_procedures.py [--records]

Prints a short summary and exits 0 when the table agrees with every figure,
else prints each disagreement and exits 1. --records also lists every distinct
record name.
"""

import os
import re
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import call_table  # noqa: E402
import procedure_table as table  # noqa: E402
import stub_series  # noqa: E402

# The procedure numbers of every version's series and its number of stubs, as
# published for the interface; the table must give exactly these.
_UP_TO_88 = "1-25, 32-88, 90-104, 106-108, 114-129"
SERIES = {
    7: ("1-81, 90-94, 100", 87),
    8: ("1-88, 90-104, 106-108, 114-118", 111),
    9: ("1-88, 90-104, 106-108, 114-123", 116),
    10: (_UP_TO_88 + ", 132-134", 119),
    11: (_UP_TO_88 + ", 132-135", 120),
    12: (_UP_TO_88 + ", 132-150", 135),
    13: (_UP_TO_88 + ", 132-153", 138),
    14: (_UP_TO_88 + ", 132-182", 167),
    15: (_UP_TO_88 + ", 132-196", 181),
    16: (_UP_TO_88 + ", 132-196", 181),
    17: (_UP_TO_88 + ", 132-198", 183),
    18: (_UP_TO_88 + ", 132-198", 183),
    19: (_UP_TO_88 + ", 132-198", 183),
    20: (_UP_TO_88 + ", 132-198", 183),
}
TOTAL_STUBS = 2087
STUB_SLOT_COUNT = 2538

# Stub totals published per group of procedures (none for entries and forms).
FAMILY_TOTALS = {table.WORKFLOW: 350, table.DEFINITION: 418, table.ADMIN: 280,
                 table.OTHER: 363}

DIRECT = {95, 96, 97}
DIRECT_STUBS = 39
# Result records in which further members follow the status list.
STATUS_BEFORE_EXTRA_RECORDS = 9
NO_CALLER = {26, 27, 28, 29, 30, 31, 58, 70, 98} | set(range(137, 151)) | {180}
# The calls of these procedures pass an older stub whose records equal those of
# version 20; every other call passes the stub of version 20.
OLDER_ENTRY_STUB = {171: 17}
OLDER_ENTRY_STUB.update((number, 19) for number in (
    list(range(154, 163)) + list(range(164, 171)) + list(range(174, 180))
    + list(range(184, 197))))

_SUFFIX = re.compile(r"V(\d+)$")


def expand(ranges):
    """'1-3, 7' -> {1, 2, 3, 7}."""
    numbers = set()
    for item in ranges.split(","):
        first, _, last = item.strip().partition("-")
        numbers.update(range(int(first), int(last or first) + 1))
    return numbers


def suffix_version(record):
    """The version whose layout a record name declares: Vn, or 20 unsuffixed."""
    match = _SUFFIX.search(record)
    return int(match.group(1)) if match else table.LAST_VERSION


def control_versions(record):
    """Versions whose control record layout a record with one must carry."""
    first = suffix_version(record)
    if first <= 10:
        return range(7, 11)
    if first == 11:
        return range(11, 12)
    return range(12, 21)


def check_tiling(procedure, what, uses, problems):
    """`uses` must cover first..last in ascending, gapless, disjoint ranges."""
    expected = procedure.first
    for use in uses:
        if use.first != expected or use.last < use.first:
            problems.append("%d %s: %r does not continue at version %d"
                            % (procedure.number, what, use, expected))
            return
        expected = use.last + 1
    if expected != procedure.last + 1:
        problems.append("%d %s: ends at %d, the procedure at %d"
                        % (procedure.number, what, expected - 1, procedure.last))


def check_rows(problems):
    numbers = Counter(p.number for p in table.PROCEDURES)
    constants = Counter(p.constant for p in table.PROCEDURES)
    problems += ["number %d appears %d times" % item
                 for item in numbers.items() if item[1] > 1]
    problems += ["constant %s appears %d times" % item
                 for item in constants.items() if item[1] > 1]
    for p in table.PROCEDURES:
        if not re.fullmatch(r"KQ[A-Z0-9]+", p.constant):
            problems.append("%d: constant %r" % (p.number, p.constant))
        if not table.FIRST_VERSION <= p.first <= p.last <= table.LAST_VERSION:
            problems.append("%d: versions %d-%d" % (p.number, p.first, p.last))
            continue
        if p.family not in table.FAMILIES:
            problems.append("%d: family %r" % (p.number, p.family))
        check_tiling(p, "arguments", p.args, problems)
        check_tiling(p, "results", p.results, problems)
        check_tiling(p, "shapes", p.shapes, problems)


def check_series(stubs, problems):
    for version, (ranges, count) in SERIES.items():
        expected = expand(ranges)
        if len(expected) != count:
            problems.append("reference: series %d lists %d numbers, says %d"
                            % (version, len(expected), count))
        actual = {p.number for p in stub_series.series(version)}
        if actual != expected:
            problems.append("series %d: extra %s, missing %s" % (
                version, sorted(actual - expected), sorted(expected - actual)))
    if len(stubs) != TOTAL_STUBS:
        problems.append("%d stubs, expected %d" % (len(stubs), TOTAL_STUBS))
    if len({stub.name for stub in stubs}) != len(stubs):
        problems.append("stub names are not unique")
    if stubs and stubs[-1].slot >= STUB_SLOT_COUNT:
        problems.append("slot %d not below %d" % (stubs[-1].slot, STUB_SLOT_COUNT))


def check_families(stubs, problems):
    family_of = {p.number: p.family for p in table.PROCEDURES}
    totals = Counter(family_of[stub.number] for stub in stubs)
    for family, expected in FAMILY_TOTALS.items():
        if totals[family] != expected:
            problems.append("%s: %d stubs, expected %d"
                            % (family, totals[family], expected))
    return totals


def check_callers(stubs, problems):
    direct_stubs = sum(1 for stub in stubs if stub.direct)
    if direct_stubs != DIRECT_STUBS:
        problems.append("%d direct stubs, expected %d"
                        % (direct_stubs, DIRECT_STUBS))
    for p in table.PROCEDURES:
        if p.direct != (p.number in DIRECT):
            problems.append("%d: direct is %s" % (p.number, p.direct))
        if (not p.callers) != (p.number in NO_CALLER):
            problems.append("%d: callers %r" % (p.number, p.callers))
        expected = None if not p.callers else OLDER_ENTRY_STUB.get(p.number, 20)
        if p.entry_version != expected:
            problems.append("%d: entry stub of version %s, expected %s"
                            % (p.number, p.entry_version, expected))


def check_records(stubs, problems):
    """Control record layouts, name suffixes and shared records agree."""
    first_use = {}
    has_control = defaultdict(set)
    extra_after_status = {stub.result for stub in stubs
                          if stub.shape is table.STATUS_BEFORE_EXTRA}
    if len(extra_after_status) != STATUS_BEFORE_EXTRA_RECORDS:
        problems.append("%d result records with members after the status"
                        " list, expected %d: %s" % (
                            len(extra_after_status), STATUS_BEFORE_EXTRA_RECORDS,
                            ", ".join(sorted(extra_after_status))))
    for stub in stubs:
        for record, control in ((stub.args, stub.shape.args_control),
                                (stub.result, stub.shape.result_control)):
            first_use[record] = min(first_use.get(record, 99), stub.version)
            has_control[record].add(control)
            if control and stub.version not in control_versions(record):
                problems.append("%s: %s carries the control record of another"
                                " version" % (stub.name, record))
    for record, version in sorted(first_use.items()):
        if _SUFFIX.search(record) and version != suffix_version(record):
            problems.append("%s first used in version %d" % (record, version))
        if len(has_control[record]) > 1:
            problems.append("%s: with and without a control record" % record)


# The procedures whose calls may be queued in a bulk entry transaction, with
# the record type each is queued under.
BULK_RECORD_TYPES = {"KQCREATEENTRY": 1, "KQSETENTRY": 2, "KQDELETEENTRY": 3,
                     "KQMERGEENTRY": 4, "KQXMLCREATEENTRY": 5, "KQXMLSETENTRY": 6,
                     "KQXMLDELETEENTRY": 7}
# Calls that share another call's recorder.
SHARED_RECORDERS = {"KQVerifyUser2": "LogVerifyUser", "KQExportToFile": "LogExport",
                    "LoadServerInfo": "LogGetServerInfo"}


def check_calls(problems):
    """The call table agrees with the procedure table: every caller has its
    row, every row names a caller of its procedure, and the records of the
    stub a row passes are the newest layouts the typed frame works with."""
    by_constant = {p.constant: p for p in table.PROCEDURES}
    names = Counter(row.name for row in call_table.CALLS)
    problems += ["call %s has %d rows" % item for item in names.items() if item[1] > 1]
    rows = {(row.caller, row.procedure) for row in call_table.CALLS if row.procedure}
    for p in table.PROCEDURES:
        for caller in p.callers:
            if (caller, p.constant) not in rows:
                problems.append("%s calls %d but has no row" % (caller, p.number))
    for row in call_table.CALLS:
        where = "call %s" % row.name
        if row.procedure is not None:
            p = by_constant.get(row.procedure)
            if p is None or row.caller not in p.callers:
                problems.append("%s: %s does not name it as a caller" % (where, row.procedure))
                continue
            version = p.entry_version
            for record in (stub_series.args_record(p, version),
                           stub_series.result_record(p, version)):
                if _SUFFIX.search(record):
                    problems.append("%s: its stub codes %s, an older layout" % (where, record))
            if row.timeout not in call_table.TIMEOUTS and not (
                    isinstance(row.timeout, int) and row.timeout > 0):
                problems.append("%s: time-out %r" % (where, row.timeout))
            if row.message not in (92, 93, 94):
                problems.append("%s: time-out message %r" % (where, row.message))
        elif row.timeout is not None or row.message is not None or row.bulk:
            problems.append("%s sends nothing but has a time-out or bulk type" % where)
        for queue in (row.queue, row.control_queue):
            if queue not in call_table.QUEUES and not (row.procedure is None and queue is None):
                problems.append("%s: queue %r" % (where, queue))
        if row.save_queue not in call_table.QUEUES + (None,):
            problems.append("%s: session id queue %r" % (where, row.save_queue))
        if row.reply_ids not in call_table.REPLY_IDS:
            problems.append("%s: reply ids %r" % (where, row.reply_ids))
        expected = BULK_RECORD_TYPES.get(row.procedure, 0) if row.name.startswith("KQ") else 0
        if row.name == "KQCreateAlertEvent":
            expected = 0  # alert events are never queued
        if row.bulk != expected:
            problems.append("%s: bulk record type %d, expected %d" % (where, row.bulk, expected))
        recorder = SHARED_RECORDERS.get(row.name)
        if recorder is None and row.name.startswith("KQ"):
            recorder = "Log" + row.name[2:]
        if row.recorder is not None and row.recorder != recorder:
            problems.append("%s: recorder %s" % (where, row.recorder))
        if row.recorder is not None and not row.results:
            problems.append("%s is recorded without a results section" % where)


def main(argv):
    problems = []
    check_rows(problems)
    if problems:  # the derived figures need a sound table
        print("\n".join(problems))
        return 1
    stubs = stub_series.stubs()
    check_series(stubs, problems)
    totals = check_families(stubs, problems)
    check_callers(stubs, problems)
    check_records(stubs, problems)
    check_calls(problems)
    records = stub_series.record_names()

    per_version = Counter(stub.version for stub in stubs)
    print("procedures: %d, stubs: %d, distinct records: %d, calls: %d" % (
        len(table.PROCEDURES), len(stubs), len(records), len(call_table.CALLS)))
    print("stubs per version: " + " ".join(
        "%d:%d" % (version, per_version[version])
        for version in stub_series.VERSIONS))
    print("stubs per group: " + " ".join(
        "%s:%d" % (family, totals[family]) for family in table.FAMILIES))
    if "--records" in argv:
        print("\n".join(records))
    if problems:
        print("%d problem(s):" % len(problems))
        print("\n".join(problems))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
