#!/usr/bin/env python3
"""Generates the parts of the definition calls from definition_parts.py.

  definitions/definition_parts.h   per read: <Call>Outputs (the outputs in
                                   argument order), ClearOutputs, WantedMask,
                                   HandOver and PrintOutputs (a get-several
                                   call: RecordedOutputs, what its results
                                   section prints object by object); per change:
                                   <Call>Parts (the optional inputs),
                                   NothingGiven and FillParts

The helpers the generated code calls (Move, CopyName, UnwrapTexts ...) are
hand-written in src/api/definition/definition_parts_support.h.

usage: gen_definition_parts.py OUTPUT_DIR
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import definition_parts as table  # noqa: E402
from generated_output import write_if_changed  # noqa: E402


class TableError(Exception):
    pass


def pointer(ctype):
    """The C type of a pointer to ctype."""
    return ctype + ("*" if ctype.endswith("*") else " *")


def struct_name(call, suffix):
    return call[2:] + suffix


def clear_statement(output):
    target = "out.%s" % output.name
    clear = output.clear
    if clear == table.NONE:
        return None
    if clear == table.COUNT:
        return "ClearList(*%s)" % target
    if clear == table.POINTER:
        return "*%s = nullptr" % target
    if clear == table.FIRST_CHAR:
        return "%s[0] = '\\0'" % target
    if clear == table.ZERO:
        return "*%s = {}" % target
    if clear.startswith("type:"):
        return "%s->%s = 0" % (target, clear[len("type:"):])
    raise TableError("%s: unknown clearing %r" % (output.name, clear))


def hand_over_statement(output):
    target, member = "out.%s" % output.name, "reply.%s" % output.member
    kind = output.kind
    forms = {
        table.MOVE: "Move(*%s, %s)",
        table.MOVE_AS: "MoveAs(*%s, %s)",
        table.TEXT: "MoveText(*%s, %s)",
        table.NAME: "CopyName(%s, %s)",
        table.NUMBER: "*%s = %s",
        table.TEXTS: "UnwrapTexts(*%s, %s, status)",
        table.ARCHIVE: "ReceiveArchive(*%s, %s)",
        table.ARCHIVES: "ReceiveArchives(*%s, %s)",
        table.FORMS: "ReceiveForms(*%s, %s, status)",
        table.FORM_LISTS: "ReceiveFormLists(*%s, %s, status)",
    }
    if kind == table.NAME_OR_ID:
        return "CopyNameOrId(%s, %s, request.id)" % (target, member)
    if kind not in forms:
        raise TableError("%s: unknown hand-over %r" % (output.name, kind))
    return forms[kind] % (target, member)


SHARED_LAYOUT_PRINTERS = {"KQPropList": "PrintPropertyList", "KQSortList": "PrintSortList"}


def printed_outputs(read):
    """The outputs the results section prints, in its order: the row's
    `printed` names when it has them, else argument order."""
    labelled = [o for o in read.outputs if o.label is not None]
    if read.printed is None:
        return labelled
    by_name = {o.name: o for o in labelled}
    if sorted(read.printed) != sorted(by_name):
        raise TableError("%s: printed order %r does not name the printed outputs %r"
                         % (read.call, read.printed, sorted(by_name)))
    return [by_name[name] for name in read.printed]


def print_statement(output):
    if output.label is None:
        return None
    label = '"%s"' % output.label
    if output.printer == "diary":
        return "PrintDiary(call, %s, out.%s)" % (label, output.name)
    if output.printer == "integer":
        return "PrintAsInteger(call, %s, out.%s)" % (label, output.name)
    if output.printer is not None:
        raise TableError("%s: unknown printer %r" % (output.name, output.printer))
    # Lists laid out as another list type print under their own names.
    if output.ctype in SHARED_LAYOUT_PRINTERS:
        return "%s(call, %s, out.%s)" % (SHARED_LAYOUT_PRINTERS[output.ctype], label, output.name)
    pointee = "char *const" if output.ctype == "char *" else "const " + output.ctype
    return "call.Print(%s, static_cast<%s *>(out.%s))" % (label, pointee, output.name)


def guarded(condition, statement):
    return "  if (%s != nullptr) %s;" % (condition, statement)


def read_block(read):
    name = struct_name(read.call, "Outputs")
    lines = ["// %s: its outputs in argument order (null: not asked for)." % read.call,
             "struct %s {" % name]
    lines += ["  %s%s;" % (pointer(o.ctype), o.name) for o in read.outputs]
    lines += ["};", ""]

    lines.append("inline void ClearOutputs(const %s &out) {" % name)
    for o in read.outputs:
        statement = clear_statement(o)
        if statement is not None:
            lines.append(guarded("out." + o.name, statement))
    lines += ["}", ""]

    lines.append("inline uint32_t WantedMask(const %s &out) {" % name)
    lines.append("  uint32_t mask = 0;")
    for o in read.outputs:
        if o.bit is not None:
            lines.append(guarded("out." + o.name, "mask |= %s" % o.bit))
    lines += ["  return mask;", "}", ""]

    lines.append("template <class Request>")
    lines.append("void HandOver([[maybe_unused]] const Request &request, %s &reply," % read.reply)
    lines.append("              const %s &out, [[maybe_unused]] KQStatusList *status) {" % name)
    for o in read.outputs:
        lines.append(guarded("out." + o.name, hand_over_statement(o)))
    lines += ["}", ""]

    if read.call.startswith("KQGetMultiple"):
        lines.append("// The requested list and the outputs, for the results section.")
        lines.append("template <class Requested>")
        lines.append("std::array<RecordedValue, %d> RecordedOutputs(const Requested *requested,"
                     % (len(read.outputs) + 1))
        lines.append("                                             const %s &out) {" % name)
        items = ["Output(\"\", requested)"] + ["Output(\"\", out.%s)" % o.name for o in read.outputs]
        lines.append("  return {%s};" % ", ".join(items))
        lines += ["}", ""]

    printed = [print_statement(o) for o in printed_outputs(read)]
    if printed:
        lines.append("template <class Frame>")
        lines.append("void PrintOutputs(Frame &call, const %s &out) {" % name)
        lines += ["  %s;" % p for p in printed]
        lines += ["}", ""]
    return lines


def fill_statement(p):
    if p.kind == table.PACKED:
        return None
    target, source = "request.%s" % p.member, "parts.%s" % p.name
    forms = {
        table.VALUE: "%s = *%s",
        table.TEXT: "%s = const_cast<char *>(%s)",
        table.ARCHIVE: "%s = SendArchive(*%s)",
        table.LIMIT: "%s = RequestLimit(*%s)",
    }
    if p.kind not in forms:
        raise TableError("%s: unknown part kind %r" % (p.name, p.kind))
    return forms[p.kind] % (target, source)


def change_block(change):
    name = struct_name(change.call, "Parts")
    lines = ["// %s: its optional inputs (null: not given)." % change.call,
             "struct %s {" % name]
    lines += ["  %s%s;" % (pointer(p.ctype), p.name) for p in change.parts]
    lines += ["};", ""]

    tested = [p for p in change.parts if p.in_test]
    lines.append("inline bool NothingGiven(const %s &parts) {" % name)
    lines.append("  return " + " &&\n         ".join(
        "parts.%s == nullptr" % p.name for p in tested) + ";" if tested else "  return true;")
    lines += ["}", ""]

    lines.append("// Puts each given part into the request; the mask of their bits.")
    lines.append("inline uint32_t FillParts(%s &request, const %s &parts) {" % (change.request, name))
    lines.append("  uint32_t mask = 0;")
    for p in change.parts:
        statement = fill_statement(p)
        if p.bit is not None:
            lines.append("  if (parts.%s != nullptr) {" % p.name)
            if statement is not None:
                lines.append("    %s;" % statement)
            lines.append("    mask |= %s;" % p.bit)
            lines.append("  }")
        elif statement is not None:
            lines.append(guarded("parts." + p.name, statement))
    lines += ["  return mask;", "}", ""]
    return lines


def generate():
    seen = set()
    for row in table.READS + table.CHANGES:
        if row.call in seen:
            raise TableError("%s has two rows" % row.call)
        seen.add(row.call)
    lines = [
        "// Generated by tools/definitions/gen_definition_parts.py from the definition",
        "// parts table. Do not edit.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        '#include "api/definition/definition_parts_support.h"',
        '#include "session/core/recorded_value.h"',
        '#include "wire/wire_records.h"',
        "",
        "namespace kq::api::definition {",
        "",
    ]
    for read in table.READS:
        lines += read_block(read)
    for change in table.CHANGES:
        lines += change_block(change)
    lines += ["}  // namespace kq::api::definition", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: gen_definition_parts.py OUTPUT_DIR")
    write_if_changed(os.path.join(sys.argv[1], "definitions", "definition_parts.h"), generate())


if __name__ == "__main__":
    main()
