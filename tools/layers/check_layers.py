#!/usr/bin/env python3
"""Check that every `#include "..."` under src/ follows the layer order.

Usage: python3 tools/layers/check_layers.py [--root DIR] [--layers FILE] [--edges]

The order is declared once, in layers.txt beside this script: a file may
include headers of its own layer and of the layers listed before it, never
of a layer listed after it. Includes are written from the top of src/ (or of
the build's generated folder, or of include/), so the first folders of the
included path name the layer.

Prints each include against the order and exits 1 when there is one, or when
a file or include lies in no layer; else exits 0. --edges prints every edge
between two layers instead.
"""

import argparse
import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".def", ".inc")


class LayerOrder:
    """The declared order: each layer folder's rank, the generated folders
    that belong to a layer, and the public headers every layer may use."""

    def __init__(self, path):
        self.rank = {}       # folder (as written in includes) -> rank
        self.name = {}       # folder -> the layer it belongs to
        self.public = []     # include prefixes open to every layer
        with open(path) as lines:
            for number, line in enumerate(lines, 1):
                words = line.split("#", 1)[0].split()
                if not words:
                    continue
                keyword, folders = words[0], words[1:]
                if keyword == "public":
                    self.public.extend(folders)
                elif keyword == "layer" and folders:
                    rank = len(set(self.name.values()))
                    for folder in folders:
                        self.rank[folder.rstrip("/")] = rank
                        self.name[folder.rstrip("/")] = folders[0].rstrip("/")
                else:
                    raise SystemExit(f"{path}:{number}: cannot read {line.strip()!r}")

    def layer_of(self, path):
        """The folder of the layer `path` (relative to src/) lies in, by the
        longest declared folder that holds it; None when none does."""
        parts = path.split("/")[:-1]
        for length in range(len(parts), 0, -1):
            folder = "/".join(parts[:length])
            if folder in self.rank:
                return folder
        return None

    def is_public(self, include):
        return any(include == prefix or
                   (prefix.endswith("/") and include.startswith(prefix))
                   for prefix in self.public)


def read_edges(source_root):
    """Yields (file, None) for every source file under `source_root`, then
    (file, included path) for each of its quoted includes, both relative to
    `source_root`."""
    for folder, _, names in sorted(os.walk(source_root)):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            relative = os.path.relpath(path, source_root).replace(os.sep, "/")
            yield relative, None
            for match in INCLUDE.finditer(text):
                yield relative, match.group(1)


def check(source_root, order):
    """Returns (faults, against, edges): lines naming what lies in no layer,
    the (file, include) pairs against the order, and a count of the edges
    between layers."""
    faults, against = [], []
    edges = collections.Counter()
    for source, include in read_edges(source_root):
        own = order.layer_of(source)
        if include is None:
            if own is None:
                faults.append(f"src/{source}: lies in no declared layer")
            continue
        if own is None or order.is_public(include):
            continue
        beside = os.path.join(os.path.dirname(source), include)
        if os.path.exists(os.path.join(source_root, beside)):
            target = order.layer_of(os.path.normpath(beside))
        else:
            target = order.layer_of(include)
        if target is None:
            faults.append(f"src/{source}: includes {include}, which lies in no declared layer")
            continue
        own_layer, target_layer = order.name[own], order.name[target]
        if own_layer != target_layer:
            edges[(own_layer, target_layer)] += 1
        if order.rank[target] > order.rank[own]:
            against.append((source, include))
    return faults, against, edges


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(HERE)))
    parser.add_argument("--layers", default=os.path.join(HERE, "layers.txt"))
    parser.add_argument("--edges", action="store_true")
    arguments = parser.parse_args(argv)

    order = LayerOrder(arguments.layers)
    faults, against, edges = check(os.path.join(arguments.root, "src"), order)
    if arguments.edges:
        for (source, target), count in sorted(edges.items()):
            upward = order.rank[target] > order.rank[source]
            print(f"{source} -> {target}: {count}{'  (against the order)' if upward else ''}")
        return 0

    for source, include in against:
        faults.append(f"src/{source}: includes {include}, a layer above its own")
    for fault in faults:
        print(fault)
    print(f"{len(against)} include(s) against the layer order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
