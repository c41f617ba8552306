#!/usr/bin/env python3
"""Generates the results-file printers of the regular structures from the
wire schema: a structure is regular when its printer writes a heading and
then each member, in the schema's order, as a labelled line after the
printer's prefix. The walk (which members, in which order, of which kind)
comes from the schema; printer_rows.py gives only the heading and the labels
that differ from the member's name, so a member added to one of these
structures is printed with no second edit (under a label made from its name).

  recording/regular_printers.h    declarations
  regular_printers.cpp            definitions

and, from the table of server-information and statistics tags
(tools/schema/server_info_tags.py), the names the results file prints for
them, each row under the tag's public name (kq/codes.h):

  recording/server_info_names.inc       SERVER_INFO_NAME(tag, name) rows
  recording/server_statistic_names.inc  SERVER_STATISTIC_NAME(tag, name) rows

usage: gen_printers.py OUTPUT_DIR
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, 'schema'))
sys.path.insert(0, HERE)
import server_info_tags  # noqa: E402
import wire_schema  # noqa: E402
from printer_rows import ROWS  # noqa: E402

TYPES = {t.name: t for t in wire_schema.TYPES}


def fail(message):
    sys.exit('gen_printers: ' + message)


def derived_label(member):
    """"continueButtonTitle" -> "   Continue Button Title:"."""
    words = re.sub(r'([a-z0-9])([A-Z])', r'\1 \2', member).split()
    return '   ' + ' '.join(w[:1].upper() + w[1:] for w in words) + ':'


def line_kind(member, kinds):
    """How a member is printed: Integer, Real, Boolean, Text, FixedText,
    Qualifier, or the row's own kind for it (NumberList)."""
    if member_name(member) in kinds:
        return kinds[member_name(member)]
    kind = member.kind
    if kind in ('u32', 'i32'):
        return 'Integer'
    if kind == 'f64':
        return 'Real'
    if kind == 'u8':
        return 'Boolean'
    if kind == 'string':
        return 'Text'
    if kind in ('text', 'rawtext', 'cvec', 'rawcvec'):
        return 'FixedText'
    if kind == 'ref':
        target = TYPES.get(member.type)
        if target is None:
            fail('unknown type ' + member.type)
        while target.form == 'typedef':
            target = TYPES[target.elem]
        if target.form == 'alias':
            return {'u32': 'Integer', 'i32': 'Integer', 'u8': 'Boolean'}[target.scalar]
        if target.form == 'fixed':
            return 'FixedText'
        if target.name == 'KQQualifierStruct':
            return 'Qualifier'
    fail('no line form for member %s of kind %s' % (member.name, kind))


def member_name(member):
    """"u.value" -> "value", "labelIndex[5]" -> "labelIndex"."""
    return member.name.split('.')[-1].split('[')[0]


def member_line(member, label, child, kinds):
    name = member_name(member)
    kind = line_kind(member, kinds)
    if kind == 'Integer':
        return ('  PrefixedInteger(out, prefix, "%s", static_cast<int32_t>(value->%s));'
                % (label, name))
    if kind == 'Real':
        return '  PrefixedReal(out, prefix, "%s", value->%s);' % (label, name)
    if kind == 'Boolean':
        return '  PrefixedBoolean(out, prefix, "%s", value->%s != 0);' % (label, name)
    if kind in ('Text', 'FixedText'):
        return '  PrefixedText(out, prefix, "%s", value->%s);' % (label, name)
    if kind == 'CommandText':
        return '  PrefixedCommandText(out, prefix, "%s", value->%s);' % (label, name)
    if kind == 'NumberList':
        return '  PrefixedNumberList(out, prefix, "%s", value->%s);' % (label, name)
    if child is None:
        return '  PrintQualifierStruct(out, prefix, &value->%s);' % name
    return ('  PrintQualifierStruct(out, ChildPrefix(prefix, %d).c_str(), &value->%s);'
            % (child, name))


def printer(row):
    struct = TYPES.get(row['type'])
    if struct is None or struct.form != 'struct':
        fail(row['type'] + ' is not a struct of the schema')
    labels = row.get('labels', {})
    kinds = row.get('kinds', {})
    names = {member_name(m) for m in struct.members}
    unknown = (set(labels) | set(kinds)) - names
    if unknown:
        fail('%s has no member %s' % (row['type'], ', '.join(sorted(unknown))))
    signature = ('void %s(Out &out, const char *prefix, const %s *value)'
                 % (row['function'], row['type']))
    body = []
    if row.get('heading'):
        body.append('  out.Format("%%s%s\\n", prefix);' % row['heading'])
    body.append('  if (value == nullptr) return;')
    for member in struct.members:
        if member.kind in ('suspend', 'resume'):
            continue
        name = member_name(member)
        label = labels.get(name, derived_label(name))
        body.append(member_line(member, label, row.get('child', 50), kinds))
    return signature, body


def tag_name_rows(macro, code_set, rows):
    """One X-macro row per named tag: its public name and its printed name."""
    lines = ['// Generated by tools/recording/gen_printers.py from the table of server tags.',
             '// Do not edit.']
    for row in rows:
        if '"' in row[1] or '\\' in row[1]:
            fail('tag %d: a printed name holds a quote or a backslash' % row[0])
        lines.append('%s(%s%s, "%s")' % (macro, code_set.prefix, server_info_tags.c_name(row),
                                        row[1]))
    return lines + ['']


def main():
    if len(sys.argv) != 2:
        fail('usage: gen_printers.py OUTPUT_DIR')
    out = sys.argv[1]
    os.makedirs(os.path.join(out, 'recording'), exist_ok=True)
    printers = [printer(row) for row in ROWS]
    header = ['// Generated by tools/recording/gen_printers.py from the wire schema. Do not edit.',
              '#pragma once', '', '#include "kqapi.h"', '#include "recording/print_scalars.h"', '',
              'namespace kq::recording {', '']
    header += ['%s;' % signature for signature, _ in printers]
    header += ['', '}  // namespace kq::recording', '']
    source = ['// Generated by tools/recording/gen_printers.py from the wire schema. Do not edit.',
              '#include "recording/regular_printers.h"', '',
              '#include "recording/print_workflow.h"', '', 'namespace kq::recording {', '']
    for signature, body in printers:
        source += [signature + ' {'] + body + ['}', '']
    source += ['}  // namespace kq::recording', '']
    for path, lines in ((os.path.join(out, 'recording', 'regular_printers.h'), header),
                        (os.path.join(out, 'regular_printers.cpp'), source),
                        (os.path.join(out, 'recording', 'server_info_names.inc'),
                         tag_name_rows('SERVER_INFO_NAME', server_info_tags.SERVER_INFO,
                                       server_info_tags.INFO_TAGS)),
                        (os.path.join(out, 'recording', 'server_statistic_names.inc'),
                         tag_name_rows('SERVER_STATISTIC_NAME', server_info_tags.SERVER_STATISTIC,
                                       server_info_tags.STATISTIC_TAGS))):
        text = '\n'.join(lines)
        if not os.path.exists(path) or open(path).read() != text:
            with open(path, 'w') as f:
                f.write(text)


if __name__ == '__main__':
    main()
