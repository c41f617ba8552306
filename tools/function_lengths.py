#!/usr/bin/env python3
"""Lists the longest function bodies of the C and C++ sources under a folder.

    tools/function_lengths.py [--top N] [--over LINES] [FOLDER_OR_FILE ...]

A function's length counts its lines from the line of its name to the line of
its closing brace. The scan matches braces in the text with comments, strings,
character literals and preprocessor lines blanked out; it descends into
namespaces, extern "C" blocks and class bodies, and counts a lambda as part of
the function it stands in. It reports and never fails: a reading aid for
keeping functions short, not a gate.
"""

import argparse
import os
import re
import sys

SOURCE_ENDINGS = ('.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp', '.inc')

_IDENT = re.compile(r'[A-Za-z_~][A-Za-z_0-9]*')
_RAW_OPEN = re.compile(r'R"([^()\\ ]{0,16})\(')


def blank_out(text):
    """Returns text of the same lines with comments, literals and preprocessor
    lines turned into spaces, so that only code braces remain."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if c == '\n':
            out.append(c)
            i += 1
            at_line_start = True
            continue
        if at_line_start and c in ' \t':
            out.append(c)
            i += 1
            continue
        if at_line_start and c == '#':
            # A directive runs to the end of its line and its continuations.
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append(' \n')
                    i += 2
                    continue
                out.append(' ')
                i += 1
            continue
        at_line_start = False
        if text.startswith('//', i):
            while i < n and text[i] != '\n':
                out.append(' ')
                i += 1
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:end]))
            i = end
            continue
        starts_word = i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
        raw = _RAW_OPEN.match(text, i) if c == 'R' and starts_word else None
        if raw:
            close = ')' + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:end]))
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A quote after a digit or letter is a digit separator (1'000).
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + (c if j < n else ''))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def _line_of(line_starts, pos):
    lo, hi = 0, len(line_starts) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if line_starts[mid] <= pos:
            lo = mid
        else:
            hi = mid - 1
    return lo + 1


def _matching_brace(code, open_pos):
    depth = 0
    for k in range(open_pos, len(code)):
        if code[k] == '{':
            depth += 1
        elif code[k] == '}':
            depth -= 1
            if depth == 0:
                return k
    return len(code) - 1


def _depth0(header):
    """The header with everything inside parentheses and brackets removed,
    to look at its shape."""
    depth, kept = 0, []
    for ch in header:
        if ch in '([':
            depth += 1
        elif ch in ')]':
            depth -= 1
        elif depth == 0:
            kept.append(ch)
    return ''.join(kept)


def _function_name(header):
    """The (qualified) name before the header's parameter list, or None when
    the header is not a function's."""
    flat = _depth0(header)
    if '=' in flat and 'operator' not in header:
        return None  # an initialiser: a variable, a lambda held in a variable
    paren = -1
    depth = 0
    # The parameter list is the first top-level '(' group; trailing
    # specifiers (const, noexcept(...), -> type) come after it.
    for k, ch in enumerate(header):
        if ch == '(':
            if depth == 0 and paren < 0:
                paren = k
            depth += 1
        elif ch == ')':
            depth -= 1
    if paren < 0:
        return None
    before = header[:paren].rstrip()
    m = re.search(r'((?:[A-Za-z_][A-Za-z_0-9]*\s*(?:<[^<>]*>)?\s*::\s*)*'
                  r'(?:operator\s*[^\s(]+|operator\s*\(\s*\)|~?[A-Za-z_][A-Za-z_0-9]*))$', before)
    if not m:
        return None
    name = re.sub(r'\s+', '', m.group(1))
    if name in ('if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof', 'alignas', 'decltype'):
        return None
    return name


def scan(code, line_starts, start, end, path, found):
    """Finds functions among the declarations of code[start:end]."""
    header_start = start
    k = start
    while k < end:
        ch = code[k]
        if ch in ';}':
            header_start = k + 1
            k += 1
            continue
        if ch != '{':
            k += 1
            continue
        header = code[header_start:k]
        stripped = header.strip()
        close = _matching_brace(code, k)
        if re.match(r'^(inline\s+)?namespace\b|^extern\s*"\s*"$', stripped):
            scan(code, line_starts, k + 1, close, path, found)
        elif re.search(r'\b(class|struct|union|enum)\b', header) and '(' not in header \
                and '=' not in header:
            scan(code, line_starts, k + 1, close, path, found)
        else:
            name = _function_name(header)
            in_initialisers = re.search(r'\)\s*(?:noexcept\s*)?:(?!:)', header)
            if name and in_initialisers and re.search(r'[A-Za-z_0-9>]\s*$', header):
                # A brace-initialised member of a constructor's initialiser
                # list: the body comes later.
                k = close + 1
                continue
            if name:
                # The function starts at the line of its name (a template
                # line or attributes before it do not count).
                first = _line_of(line_starts, header_start + len(header) - len(header.lstrip()))
                last_part = re.escape(name.split('::')[-1])
                called = re.compile(r'(^|[^A-Za-z_0-9])' + last_part + r'\s*\(')
                for offset, text_line in enumerate(header.split('\n')):
                    if called.search(text_line):
                        first = _line_of(line_starts, header_start) + offset
                        break
                last = _line_of(line_starts, close)
                found.append((last - first + 1, path, first, name))
        k = close + 1
        header_start = k
    return found


def lengths_in_file(path):
    with open(path, encoding='utf-8', errors='replace') as handle:
        text = handle.read()
    code = blank_out(text)
    line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
    return scan(code, line_starts, 0, len(code), path, [])


def source_files(places):
    for place in places:
        if os.path.isfile(place):
            yield place
            continue
        for folder, subfolders, files in os.walk(place):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.join(folder, name)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('places', nargs='*', help='folders or files (default: src)')
    parser.add_argument('--top', type=int, default=10, help='how many to list (default 10)')
    parser.add_argument('--over', type=int, default=None,
                        help='list every function longer than this many lines instead')
    args = parser.parse_args(argv)
    places = args.places or [os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')]
    found = []
    for path in source_files(places):
        found.extend(lengths_in_file(path))
    found.sort(key=lambda row: (-row[0], row[1], row[2]))
    rows = [r for r in found if r[0] > args.over] if args.over is not None else found[:args.top]
    for length, path, line, name in rows:
        print('%5d  %s:%d  %s' % (length, os.path.relpath(path), line, name))
    print('%d functions in %d files' % (len(found), len({r[1] for r in found})))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
