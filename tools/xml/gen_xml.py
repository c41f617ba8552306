#!/usr/bin/env python3
"""Generates the XML bridge from its table (xml_calls.py).

For the library (gen_xml.py OUTPUT_DIR):
  kq/xml_calls.h              the declarations of the exported XML calls
                              (included by the public kq/xml.h)
  xml/companion_functions.h   the companion's functions in resolution order,
                              with the signature of each
  xml_calls.cpp               the names the binding resolves, and the
                              exported calls: each one forwarding rule of
                              xml/xml_forwarding.h applied to its arguments

For the tests (gen_xml.py --tests OUTPUT_DIR):
  xml_companion_functions.cpp the stand-in companion's functions, each
                              recording its arguments (see
                              tests/support/xml_companion); a function F is
                              left out when KQ_STANDIN_OMIT_F is defined
  xml_call_invokers.cpp       every exported call, callable by name with its
                              arguments as words

The rules themselves (binding, parser set-up, result mapping, conversions of
field-definition lists) are hand-written in src/xml; this file only spells
out each call's arguments.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

from generated_output import write_if_changed  # noqa: E402
from xml_calls import (BYTE, CALLS, COMPANION_FUNCTIONS, NULL, ONE, PARSER_HANDLE,  # noqa: E402
                       PARSER_SET_UP)

OPAQUE = "void *"
CONTROL = "KQControlStruct *"
STATUS = "KQStatusList *"
# The stand-in writes these two by hand: they make and release the handle.
STANDIN_BY_HAND = {"CreateXMLParserHandle", "FreeKQXMLParserHandleInternal"}


class TableError(Exception):
    pass


def by_name():
    calls = {}
    for call in CALLS:
        if call.name in calls:
            raise TableError("%s has two rows" % call.name)
        calls[call.name] = call
    return calls


def twin_places(call, calls):
    """{plain argument number: twin argument number}."""
    twin = calls[call.twin]
    places, number = {}, 1
    for place in range(1, twin.arguments + 1):
        if place in call.nulls:
            continue
        places[number] = place
        number += 1
    if number - 1 != call.arguments:
        raise TableError("%s: %d arguments and %d NULLs do not make the %d of %s" %
                         (call.name, call.arguments, len(call.nulls), twin.arguments, twin.name))
    return places


def parameter_types(call, calls):
    """[(C type, name)] of an exported call's arguments."""
    if call.release:
        first = call.types[1]
        return [(first, "handle" if first == PARSER_HANDLE else "object"),
                (call.types[2], "freeStruct")]
    types = dict(call.types)
    for k in types:
        if not 1 < k < call.arguments:
            raise TableError("%s: a type for argument %d, which has one already" % (call.name, k))
    if call.twin:
        # A plain variant's arguments have the types of the twin's they become.
        twin = [t for t, _ in parameter_types(calls[call.twin], calls)]
        for mine, theirs in twin_places(call, calls).items():
            if 1 < mine < call.arguments:
                types.setdefault(mine, twin[theirs - 1])
    params = [(CONTROL, "control")]
    params += [(types.get(k, OPAQUE), "arg%d" % k) for k in range(2, call.arguments)]
    params.append((STATUS, "status"))
    return params


def companion_of(call, calls):
    return companion_of(calls[call.twin], calls) if call.twin else call.companion


def forwarded(call):
    """What the companion gets: argument numbers, NULL, ONE or "handle"."""
    if call.release:
        return [1, 2]
    items = list(call.forwarded) if call.forwarded else list(range(2, call.arguments + 1))
    return (["handle"] if call.handle else []) + items


def companion_signatures(calls):
    """{companion function: [C type of each argument]}."""
    signatures = {name: list(types) for name, types in PARSER_SET_UP.items()}
    for call in CALLS:
        if call.twin:
            continue
        params = parameter_types(call, calls)
        types = []
        for item in forwarded(call):
            if item == "handle":
                types.append(PARSER_HANDLE)
            elif item == NULL:
                types.append(OPAQUE)
            elif item == ONE:
                types.append(BYTE)
            else:
                types.append(params[item - 1][0])
        if call.companion in signatures:
            raise TableError("%s is the companion of two calls" % call.companion)
        signatures[call.companion] = types
    if sorted(signatures) != sorted(COMPANION_FUNCTIONS):
        raise TableError("companion functions used %s, resolved %s" %
                         (sorted(set(signatures) ^ set(COMPANION_FUNCTIONS)), "differ"))
    return signatures


def wrapped(head, items, tail, indent=None):
    """head + items joined by ", " + tail, wrapped after an item where a line
    would pass 100 columns."""
    if indent is None:
        indent = " " * len(head) if len(head) < 50 else "    "
    lines, line = [], head
    for i, item in enumerate(items):
        piece = item + (", " if i + 1 < len(items) else tail)
        if len(line) + len(piece.rstrip()) > 100 and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += piece
    if not items:
        line += tail
    lines.append(line)
    return "\n".join(lines)


def declaration(name, params, prefix=""):
    return wrapped("%sint %s(" % (prefix, name), [join(t, n) for t, n in params], ")")


def join(ctype, name):
    return ctype + name if ctype.endswith("*") else ctype + " " + name


def enumerator(function):
    return "k" + function


HEADER_NOTE = "/* Generated by tools/xml/gen_xml.py from tools/xml/xml_calls.py; do not edit. */\n"


def public_header(calls):
    out = [HEADER_NOTE,
           "/* The exported XML calls; kq/xml.h includes this file and describes them. */",
           "#ifndef KQ_XML_CALLS_H", "#define KQ_XML_CALLS_H", "",
           "/* The types of the calls, and the calls' description. */", "#include \"kq/xml.h\"",
           "", "KQ_BEGIN_DECLS", ""]
    for call in CALLS:
        out.append(comment_for(call, calls))
        out.append("%s;" % declaration(call.name, parameter_types(call, calls), "KQ_API "))
    out += ["", "KQ_END_DECLS", "", "#endif", ""]
    return "\n".join(out)


def describe(items):
    """The companion's arguments in words, runs of arguments as ranges."""
    words, run = [], []

    def close_run():
        if run:
            words.append("[%d]" % run[0] if len(run) == 1 else "[%d] to [%d]" % (run[0], run[-1]))
            run.clear()

    for item in items:
        if isinstance(item, int) and (not run or item == run[-1] + 1):
            run.append(item)
            continue
        close_run()
        if isinstance(item, int):
            run.append(item)
        else:
            words.append({"handle": "the address of the session's parser handle", NULL: "NULL",
                          ONE: "the byte 1"}[item])
    close_run()
    return ", ".join(words)


def comment(text):
    """A C comment of `text`, wrapped at 100 columns."""
    words, lines, line = text.split(), [], "/*"
    for word in words:
        if len(line) + 1 + len(word) > 97:
            lines.append(line)
            line = " *"
        line += " " + word
    lines.append(line + " */")
    return "\n".join(lines)


def comment_for(call, calls):
    companion = companion_of(call, calls)
    if call.release:
        text = "The companion's %s(object, free flag); 8953 when it cannot be bound." % companion
        if call.release == "bound":
            text += " Never loads the companion: 0 while it is not loaded."
        return comment(text)
    if call.twin:
        text = call.twin
        if call.nulls:
            places = ["[%d]" % n for n in call.nulls]
            text += " with NULL as its " + (places[0] if len(places) == 1 else
                                             ", ".join(places[:-1]) + " and " + places[-1])
        text += "."
        if call.fields:
            number, direction = call.fields
            text += (" The field definitions [%d] are converted %s the companion's layout." %
                     (number, "from" if direction == "receive" else "into"))
        return comment(text)
    first = "After the companion's parser set-up, its " if call.init else "The companion's "
    return comment("%s%s gets %s." % (first, companion, describe(forwarded(call))))


def companion_header(signatures):
    out = [HEADER_NOTE,
           "// The XML companion library's functions, in the order the binding resolves",
           "// them, and the signature of each.", "#ifndef KQ_XML_COMPANION_FUNCTIONS_H",
           "#define KQ_XML_COMPANION_FUNCTIONS_H", "", "#include \"kqapi.h\"", "",
           "namespace kq::xml {", "", "enum class CompanionFunction : int {"]
    out += ["  %s," % enumerator(f) for f in COMPANION_FUNCTIONS]
    out += ["};", "", "inline constexpr int kCompanionFunctionCount = %d;" %
            len(COMPANION_FUNCTIONS), "",
            "// The names the binding looks up, indexed by CompanionFunction.",
            "extern const char *const kCompanionFunctionNames[kCompanionFunctionCount];", "",
            "template <CompanionFunction F>", "struct CompanionSignature;"]
    for f in COMPANION_FUNCTIONS:
        out += ["template <>", "struct CompanionSignature<CompanionFunction::%s> {" %
                enumerator(f), "  using Type = int (*)(%s);" % ", ".join(signatures[f]), "};"]
    out += ["", "}  // namespace kq::xml", "", "#endif", ""]
    return "\n".join(out)


def argument_expression(item, params):
    if item == NULL:
        return "nullptr"
    if item == ONE:
        return "KQBoolean{1}"
    return params[item - 1][1]


def definition(call, calls):
    """An exported call: one forwarding rule of xml/xml_forwarding.h applied to
    its arguments, or, for a plain variant, its twin with the NULLs in place."""
    params = parameter_types(call, calls)
    head = "%s {" % declaration(call.name, params, "KQ_API ")
    if call.twin:
        twin = calls[call.twin]
        local = {theirs: mine for mine, theirs in twin_places(call, calls).items()}
        args = []
        for place in range(1, twin.arguments + 1):
            if place in call.nulls:
                args.append("nullptr")
            elif call.fields and local[place] == call.fields[0]:
                args.append("fields")
            else:
                args.append(params[local[place] - 1][1])
        if not call.fields:
            return "%s\n%s\n}\n" % (head, wrapped("  return %s(" % twin.name, args, ");"))
        number, direction = call.fields
        helper = {"receive": "ReceiveFieldList", "give": "GiveFieldList"}[direction]
        return "%s\n  return xml::%s(%s, status, [&](KQExportFieldInfoList *fields) {\n%s\n  });\n}\n" % (
            head, helper, params[number - 1][1], wrapped("    return %s(" % twin.name, args, ");"))
    items = [i for i in forwarded(call) if i != "handle"]
    args = [argument_expression(item, params) for item in items]
    function = "xml::CompanionFunction::%s" % enumerator(call.companion)
    if call.release:
        rule = {"load": "ForwardRelease", "bound": "ForwardReleaseWhileBound"}[call.release]
        lead = []
    elif call.handle:
        rule, lead = "ForwardParserCall", ["control", "status"]
    else:
        rule = "ForwardCall"
        lead = ["status", "xml::Init::kFirst" if call.init else "xml::Init::kNone"]
    return "%s\n%s\n}\n" % (head, wrapped("  return xml::%s<%s>(" % (rule, function),
                                          lead + args, ");", "      "))


def source(calls):
    out = [HEADER_NOTE.replace("/*", "//").replace(" */", ""),
           "#include \"xml/companion_functions.h\"", "#include \"xml/field_list_conversion.h\"",
           "#include \"xml/xml_forwarding.h\"", "",
           "namespace kq::xml {", "",
           "const char *const kCompanionFunctionNames[kCompanionFunctionCount] = {"]
    out += ["    \"%s\"," % f for f in COMPANION_FUNCTIONS]
    out += ["};", "", "}  // namespace kq::xml", "", "using namespace kq;", "",
            "extern \"C\" {", ""]
    out += [definition(call, calls) for call in CALLS]
    out += ["}  // extern \"C\"", ""]
    return "\n".join(out)


def standin(signatures):
    out = [HEADER_NOTE.replace("/*", "//").replace(" */", ""),
           "#include \"standin_record.h\"", "", "extern \"C\" {", ""]
    for f in COMPANION_FUNCTIONS:
        if f in STANDIN_BY_HAND:
            continue
        types = signatures[f]
        names = ["a%d" % i for i in range(1, len(types) + 1)]
        status = names[-1] if types[-1] == STATUS else "nullptr"
        out += ["#ifndef KQ_STANDIN_OMIT_%s" % f,
                "%s {" % declaration(f, list(zip(types, names)), "KQ_STANDIN_EXPORT "),
                wrapped("  return kq::test::RecordCall(", ['"%s"' % f, status] + names, ");",
                        "      "),
                "}", "#endif", ""]
    out += ["}  // extern \"C\"", ""]
    return "\n".join(out)


def invokers(calls):
    out = [HEADER_NOTE.replace("/*", "//").replace(" */", ""),
           "#include \"xml_call_invokers.h\"", "", "namespace kq::test {", "",
           "const XmlCallInvoker kXmlCallInvokers[] = {"]
    for call in CALLS:
        out.append("    {\"%s\", %d, InvokeWithWords<%s>}," % (call.name, call.arguments,
                                                             call.name))
    out += ["};", "", "const std::size_t kXmlCallInvokerCount = std::size(kXmlCallInvokers);",
            "", "}  // namespace kq::test", ""]
    return "\n".join(out)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.exit("usage: gen_xml.py [--tests] OUTPUT_DIR")
    out = args[0]
    try:
        calls = by_name()
        signatures = companion_signatures(calls)
        if "--tests" in sys.argv:
            files = {"xml_companion_functions.cpp": standin(signatures),
                     "xml_call_invokers.cpp": invokers(calls)}
        else:
            files = {"kq/xml_calls.h": public_header(calls),
                     "xml/companion_functions.h": companion_header(signatures),
                     "xml_calls.cpp": source(calls)}
    except TableError as error:
        sys.exit("gen_xml: %s" % error)
    for name, text in files.items():
        write_if_changed(os.path.join(out, name), text)


if __name__ == "__main__":
    main()
