#!/usr/bin/env python3
"""Check that the exported calls live in the api layer and that no layer
below it calls them.

Usage: python3 tools/layers/check_exports.py --generated DIR [--root DIR]

The exported functions are the ones the public headers declare with KQ_API:
the headers under include/ and the public headers the build generates (the
kq/ folder of its generated folder, DIR).

- `KQ_API` marks exports only under src/api/ and, in the generated folder,
  in the public headers and in the sources the api build generates
  (API_GENERATED).
- No file of src/ outside src/api/ names an exported function: a layer below
  the exported calls reaches them through a seam the api layer registers,
  never by name (which the include check cannot see, since the public
  headers are open to every layer). The structure memory's releases and
  copies (kq/structure_memory.h) are the exception: generated beside the
  exported calls, they are the memory layer's own releases of the public
  records every layer hands out.

Comments, string literals and preprocessor lines are not read. Prints each fault and exits 1
when there is one, else exits 0.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".def", ".inc")
# The sources the api build generates that define exported functions: the
# structure memory's releases and copies (tools/schema/gen_memory.py) and the
# XML bridge's calls (tools/xml/gen_xml.py).
API_GENERATED = ("structure_memory.cpp", "xml_calls.cpp")
# The folder of the public headers, in include/ and in the generated folder.
PUBLIC = "kq/"
# The generated public header of the structure memory's releases and copies.
MEMORY_HEADER = "kq/structure_memory.h"

# Comments, string and character literals, and preprocessor lines (in one
# pattern, so that a comment marker inside a literal, or a quote inside a
# comment, is read rightly).
HIDDEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\''
                    r'|^[ \t]*#(?:\\\n|[^\n])*', re.DOTALL | re.MULTILINE)
EXPORT = re.compile(r"\bKQ_API\b")
IDENTIFIER = re.compile(r"\b[A-Za-z_]\w*\b")
# An exported declaration: KQ_API, then the return type, then the name
# followed by its parameter list (variables have none and are left out).
EXPORTED_FUNCTION = re.compile(r"\bKQ_API\b[^;{(]*?\b([A-Za-z_]\w*)\s*\(")


def code_of(path):
    """The text of a source file with its comments and literals blanked."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()
    return HIDDEN.sub(lambda match: "\n" * match.group(0).count("\n") or " ", text)


def sources(folder):
    """Every source file under `folder`, as (path relative to it, full path)."""
    for directory, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(directory, name)
                yield os.path.relpath(full, folder).replace(os.sep, "/"), full


def exported_functions(paths):
    """The names of the exported functions that the headers declare: each
    path is a header or a folder of them."""
    names = set()
    for path in paths:
        headers = [path] if os.path.isfile(path) else [full for _, full in sources(path)]
        for header in headers:
            names.update(EXPORTED_FUNCTION.findall(code_of(header)))
    return names


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def check(root, generated):
    faults = []
    memory = exported_functions([os.path.join(generated, MEMORY_HEADER)])
    callable_above = exported_functions([os.path.join(root, "include"),
                                         os.path.join(generated, PUBLIC)]) - memory

    source_root = os.path.join(root, "src")
    for relative, full in sources(source_root):
        if relative.startswith("api/"):
            continue
        code = code_of(full)
        for match in EXPORT.finditer(code):
            faults.append(f"src/{relative}:{line_of(code, match.start())}: "
                          f"marks an export (KQ_API) outside src/api")
        for match in IDENTIFIER.finditer(code):
            if match.group(0) in callable_above:
                faults.append(f"src/{relative}:{line_of(code, match.start())}: names the "
                              f"exported {match.group(0)}, which lives in the api layer above "
                              f"(reach it through a seam)")

    for relative, full in sources(generated):
        if relative.startswith(PUBLIC) or relative in API_GENERATED:
            continue
        code = code_of(full)
        for match in EXPORT.finditer(code):
            faults.append(f"generated {relative}:{line_of(code, match.start())}: marks an "
                          f"export (KQ_API) in code the api build does not generate")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(HERE)))
    parser.add_argument("--generated", required=True, help="the build's generated folder")
    arguments = parser.parse_args(argv)
    faults = check(arguments.root, arguments.generated)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s) in where the exports live and who calls them")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
