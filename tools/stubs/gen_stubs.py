#!/usr/bin/env python3
"""Generates the client stubs from the procedure table and the wire schema.

  stubs/client_stubs.h   the procedure constants and a declaration of every
                         generated stub (kqgetentry_20 ...)
  client_stubs.cpp       the stubs and the table that tells, for each stub,
                         its procedure, version, slot, shape, filters and
                         where its records keep the call time-out and the
                         status list
  stubs/waiting_stubs.txt  the stubs whose records are not in the schema yet
  stubs/stub_records.h   per procedure, the record types of its stubs by
                         version, as an X-macro (KQ_STUB_RECORDS_KQGETENTRY
                         ...), for code written once over every version's
                         records (the loopback server's handlers)

A stub is generated only when both of its records are in the wire schema;
the others are listed as waiting and appear by themselves once their records
land. Slot numbers always come from the whole series (stub_series.stubs()),
so a stub keeps its slot whichever others exist.

The schema is read through one small interface, `available_records()`: the
names of the wire layouts, each with the name of its XDR filter, its C type
and its members (kind, C member path, type). Nothing else of the wire
generator is relied on.

usage: gen_stubs.py OUTPUT_DIR [--quiet]
"""
import os
import sys
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOOLS, "procedures"))
sys.path.insert(0, os.path.join(TOOLS, "schema"))
sys.path.insert(0, TOOLS)

import stub_series  # noqa: E402
from generated_output import write_if_changed  # noqa: E402
from procedure_table import PROCEDURES, UNLOCATED_STATUS_LISTS  # noqa: E402

# One wire layout as the stubs need it.
Record = namedtuple("Record", "name filter ctype form members elem disc arms")
Member = namedtuple("Member", "kind path type")

CONTROL_LAYOUTS = {
    "RPCControlStructV7": "kV7",
    "RPCControlStructV11": "kV11",
    "RPCControlStruct": "kCurrent",
}
STATUS_LIST = "KQStatusList"


def available_records():
    """{name: Record} of every layout the wire schema declares."""
    import wire_schema
    types = {t.name: t for t in wire_schema.TYPES}

    def owner(name):
        t = types[name]
        return owner(t.elem) if t.form == "typedef" else name

    records = {}
    for t in wire_schema.TYPES:
        source = types[owner(t.name)]
        members = tuple(Member(m.kind, m.name, m.type) for m in source.members)
        arms = tuple((tuple(codes), Member(m.kind, m.name, m.type))
                     for codes, m in source.arms if m is not None)
        records[t.name] = Record(t.name, "xdr_" + owner(t.name), t.name, source.form,
                                 members, source.elem, source.disc, arms)
    return records


def control_member(record, records):
    """(member path, layout) of the control record that begins a record."""
    if record is None or not record.members:
        return None
    first = record.members[0]
    if first.kind == "ref" and first.type in CONTROL_LAYOUTS:
        return first.path, first.type
    return None


def control_texts(control, records):
    """Member paths of the decoded texts of a control record: its own strings
    and those of the records it holds (the locale information)."""
    paths = []
    for member in control.members:
        if member.kind == "string":
            paths.append(member.path)
        elif member.kind == "ref" and records.get(member.type) is not None and \
                records[member.type].form == "struct":
            paths += ["%s.%s" % (member.path, inner.path)
                      for inner in records[member.type].members if inner.kind == "string"]
    return paths


def status_offset(record, shape):
    """C expression of the offset of the (first) status list, or '-1'."""
    if shape.status == "none" or shape.status == "filter_list":
        return "-1"
    if record.name == STATUS_LIST:
        return "0"
    for member in record.members:
        if member.kind == "ref" and member.type == STATUS_LIST:
            return "offsetof(%s, %s)" % (record.ctype, member.path)
    return "-1"


def element_controls(element, records):
    """(tag member or None, ((tags or None, control path), ...), layout) of a
    list element that begins with a control record, or whose every union arm
    is a record that does (the per-action results of a bulk transaction), or
    None."""
    control = control_member(element, records)
    if control:
        return None, ((None, control[0]),), control[1]
    if element.form != "union" or not element.arms:
        return None
    arms, layouts = [], set()
    for codes, member in element.arms:
        inner = records.get(member.type) if member.kind == "ref" else None
        control = control_member(inner, records)
        if control is None:
            return None
        arms.append((codes, "%s.%s" % (member.path, control[0])))
        layouts.add(control[1])
    if len(layouts) != 1:
        return None
    return element.disc, tuple(arms), layouts.pop()


def entry_controls(record, records):
    """(list member path, tag member or None, arms, layout) for results whose
    per-entry records carry a control record (see element_controls), or
    None."""
    for member in record.members:
        if member.kind == "ref" and member.type in records:
            listed = records[member.type]
            if listed.form == "list" and listed.elem in records:
                controls = element_controls(records[listed.elem], records)
                if controls:
                    return (member.path,) + controls
    return None


def c_string(text):
    return '"%s"' % text


def split_stubs(records):
    """(made, waiting): the stubs whose records exist and those that wait,
    each as (stub, missing record names)."""
    made, waiting = [], []
    for stub in stub_series.stubs():
        missing = [name for name in (stub.args, stub.result) if name not in records]
        (waiting if missing else made).append((stub, missing))
    return made, waiting


def generate(records):
    made, waiting = split_stubs(records)

    releases = {}  # result record -> release function name
    header = [
        "// Generated by tools/stubs/gen_stubs.py from the procedure table. Do not edit.",
        "#pragma once", "", "#include <rpc/rpc.h>", "", "#include <cstdint>", "",
        "namespace kq {", "",
        "// Procedure numbers of the server program.",
    ]
    for procedure in PROCEDURES:
        header.append("inline constexpr uint32_t %s = %d;" % (procedure.constant,
                                                               procedure.number))
    header += ["", "// The stubs whose records exist (see stubs/waiting_stubs.txt)."]
    for stub, _ in made:
        header.append("void *%s(void *arguments, CLIENT *client);" % stub.name)
    header += ["", "}  // namespace kq", ""]

    source = [
        "// Generated by tools/stubs/gen_stubs.py from the procedure table. Do not edit.",
        "#include <cstddef>", "#include <cstdlib>", "",
        '#include "platform/rpc_runtime.h"', '#include "platform/xdr_runtime.h"',
        '#include "stubs/client_stub.h"', '#include "stubs/client_stubs.h"',
    ]
    if made:
        source += ['#include "wire/wire_filters.h"', '#include "wire/wire_records.h"']
    source += ["", "namespace kq {", "namespace {", ""]
    if made:
        source += ["// Texts that decoding put into a reply's control record and that no",
                   "// caller takes over."]
        for layout in ("RPCControlStructV11", "RPCControlStruct"):
            source.append("[[maybe_unused]] void ReleaseControlTexts(%s *control) {" % layout)
            for path in control_texts(records[layout], records):
                source += ["  rpc::Release(control->%s);" % path,
                           "  control->%s = nullptr;" % path]
            source.append("}")
        source.append("")
    for stub, _ in made:
        result = records[stub.result]
        if result.name in releases or not stub.shape.result_control:
            continue
        control = control_member(result, records)
        if control is None or control[1] == "RPCControlStructV7":
            continue
        function = "release_%s" % result.name
        # The reply's lead control record opens the reply: its texts are
        # dropped while the reply decodes (DroppedTextScope), by place.
        body = ["static_assert(offsetof(%s, %s) == 0);" % (result.ctype, control[0]),
                "void %s(void *reply) {" % function,
                "  auto *record = static_cast<%s *>(reply);" % result.ctype,
                "  ReleaseControlTexts(&record->%s);" % control[0]]
        entries = entry_controls(result, records)
        if entries and entries[3] != "RPCControlStructV7":
            path, tag, arms, _ = entries
            if tag is None:
                body += ["  for (uint32_t i = 0; i < record->%s.numItems; ++i)" % path,
                         "    ReleaseControlTexts(&record->%s.items[i].%s);" % (path, arms[0][1])]
            else:
                # Only the arm the tag names holds a control record.
                body += ["  for (uint32_t i = 0; i < record->%s.numItems; ++i) {" % path,
                         "    auto &entry = record->%s.items[i];" % path,
                         "    switch (entry.%s) {" % tag]
                for codes, control_path in arms:
                    body += ["      %s" % " ".join("case %d:" % code for code in codes),
                             "        ReleaseControlTexts(&entry.%s);" % control_path,
                             "        break;"]
                body += ["      default:", "        break;", "    }", "  }"]
        body += ["}", ""]
        source += body
        releases[result.name] = function
    source += ["}  // namespace", "", "namespace stubs {", ""]

    table = []
    for index, (stub, _) in enumerate(made):
        args, result = records[stub.args], records[stub.result]
        flags = []
        if stub.shape.args_control:
            flags.append("kArgumentsHaveControl")
        if stub.shape.result_control:
            flags.append("kResultHasControl")
        flags.append({"last": None, "whole": "kStatusListWhole", "none": "kStatusListNone",
                      "after_control": "kStatusListAfterControl",
                      "before_extra": "kStatusListBeforeExtra",
                      "filter_list": "kFilterStatusList",
                      "two": "kTwoStatusLists"}[stub.shape.status])
        if stub.number in UNLOCATED_STATUS_LISTS:
            flags.append("kStatusListUnlocated")
        flags = [f for f in flags if f] or ["0"]
        timeout = password = "-1"
        control = control_member(args, records) if stub.shape.args_control else None
        if control:
            path, layout = control
            timeout = "static_cast<int32_t>(offsetof(%s, %s) + offsetof(%s, timeout))" % (
                args.ctype, path, layout)
            if layout == "RPCControlStruct":
                password = "static_cast<int32_t>(offsetof(%s, %s) + offsetof(%s, password))" % (
                    args.ctype, path, layout)
        reply_control = control_member(result, records) if stub.shape.result_control else None
        reply_layout = CONTROL_LAYOUTS[reply_control[1]] if reply_control else "kNone"
        table.append(
            "  {%s, %s, %d, %d, %d, %s, %s, %s, %s, (xdrproc_t)%s, (xdrproc_t)%s, sizeof(%s),"
            " %s, %s, static_cast<int32_t>(%s), %s, ControlLayout::%s}," % (
                stub.name, c_string(stub.name), stub.number, stub.version, stub.slot,
                c_string(stub.args), c_string(stub.result), " | ".join(flags),
                "true" if stub.direct else "false", args.filter, result.filter,
                result.ctype, timeout, password, status_offset(result, stub.shape),
                releases.get(result.name, "nullptr"), reply_layout))
    if table:
        source += ["extern const StubInfo kGeneratedStubs[] = {"] + table + ["};"]
    else:
        source += ["extern const StubInfo kGeneratedStubs[1] = {};"]
    source += ["extern const std::size_t kGeneratedStubCount = %d;" % len(made), "",
               "}  // namespace stubs", ""]
    for index, (stub, _) in enumerate(made):
        source.append("void *%s(void *arguments, CLIENT *client) {" % stub.name)
        source.append("  return RunStub(stubs::kGeneratedStubs[%d], arguments, client);" % index)
        source.append("}")
    source += ["", "}  // namespace kq", ""]

    waiting_text = ["# Stubs waiting for their records: stub, slot, missing records."]
    for stub, missing in waiting:
        waiting_text.append("%s %d %s" % (stub.name, stub.slot, " ".join(missing)))
    return ("\n".join(header), "\n".join(source), "\n".join(waiting_text) + "\n", made,
            waiting)


def records_header(made):
    """The X-macros of the record types of each procedure's stubs."""
    lines = [
        "// Generated by tools/stubs/gen_stubs.py from the procedure table. Do not edit.",
        "// KQ_STUB_RECORDS_<procedure constant>(X) expands X(version, argument record,",
        "// result record) once for each version that has a stub of the procedure,",
        "// oldest first; the record names are the C types of wire/wire_records.h.",
        "#pragma once", ""]
    by_constant = {}
    for stub, _ in made:
        by_constant.setdefault(stub.constant, []).append(stub)
    for constant, stubs in by_constant.items():
        rows = ["  X(%d, %s, %s)" % (stub.version, stub.args, stub.result) for stub in stubs]
        lines.append("#define KQ_STUB_RECORDS_%s(X) \\" % constant)
        lines.append(" \\\n".join(rows))
        lines.append("")
    return "\n".join(lines)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: gen_stubs.py OUTPUT_DIR [--quiet]")
    out = sys.argv[1]
    records = available_records()
    header, source, waiting_text, made, waiting = generate(records)
    write_if_changed(os.path.join(out, "stubs", "client_stubs.h"), header)
    write_if_changed(os.path.join(out, "client_stubs.cpp"), source)
    write_if_changed(os.path.join(out, "stubs", "waiting_stubs.txt"), waiting_text)
    write_if_changed(os.path.join(out, "stubs", "stub_records.h"),
                     records_header(made))
    if "--quiet" not in sys.argv:
        rows = sorted({(stub.number, stub.constant) for stub, _ in waiting})
        print("gen_stubs: %d of %d stubs generated; %d stubs of %d procedures wait for "
              "records (listed in %s)" % (len(made), len(made) + len(waiting), len(waiting), len(rows),
                                          os.path.join(out, "stubs", "waiting_stubs.txt")))


if __name__ == "__main__":
    main()
