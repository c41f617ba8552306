"""Writes the names of the library's exported functions, read from the public
headers, as one `KQ_EXPORTED_CALL(name)` line each: tests that must reach
every call of some shape (the argument checks of every call that takes a
counted list) include the file and pick the calls by their type.

Usage: exported_calls.py OUTPUT HEADER...
"""

import re
import sys

PROTOTYPE = re.compile(r"KQ_API\s+(?!extern\b)[\w\s\*]+?\b(KQ\w+)\s*\(")


def main(output, headers):
    names = []
    for header in headers:
        with open(header) as source:
            text = re.sub(r"/\*.*?\*/", "", source.read(), flags=re.S)
        names.extend(PROTOTYPE.findall(text))
    lines = "".join("KQ_EXPORTED_CALL(%s)\n" % name for name in sorted(set(names)))
    with open(output, "w") as out:
        out.write(lines)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
