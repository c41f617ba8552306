#!/usr/bin/env python3
"""Tests of tools/layers/check_layers.py over small source trees built in a
temporary folder: the order it reads, the includes it lets pass and the ones
it refuses."""

import os
import unittest

from fixture_tree import run_over_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "layers", "check_layers.py")

LAYERS = """\
public kq/ kqapi.h
layer platform
layer session/core
layer session/engine
layer api calls/
layer api/entry
"""

# A tree whose every include follows the order: downward, within a layer,
# public headers, a generated header of a layer below, a header beside the
# file.
CLEAN = {
    "platform/text.h": "",
    "session/core/context.h": '#include "platform/text.h"\n#include "kq/session.h"\n',
    "session/engine/call.cpp": '#include "session/core/context.h"\n#include "kqapi.h"\n',
    "api/frame.cpp": '#include "calls/call_table.h"\n#include "session/engine/call.h"\n',
    "api/entry/list.cpp": '#include "api/frame.h"\n#include "list_text.h"\n',
    "api/entry/list_text.h": "#include <vector>\n",
}


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files):
        tree = {os.path.join("src", path): text for path, text in files.items()}
        tree["layers.txt"] = LAYERS
        return run_over_tree(SCRIPT, tree, lambda root: [
            "--root", root, "--layers", os.path.join(root, "layers.txt")])

    def test_includes_that_follow_the_order_pass(self):
        code, output = self.run_check(CLEAN)
        self.assertEqual(code, 0, output)
        self.assertIn("0 include(s) against the layer order", output)

    def test_an_upward_include_fails(self):
        cases = [
            ("session/core/context.cpp", "session/engine/call.h"),  # subfolder above
            ("platform/clock.cpp", "api/frame.h"),                # far above
            ("session/engine/row.cpp", "calls/call_table.h"),     # generated, above
            ("api/frame.cpp", "api/entry/list_text.h"),           # frame -> a family
        ]
        for source, include in cases:
            with self.subTest(source=source, include=include):
                files = dict(CLEAN)
                files[source] = f'#include "{include}"\n'
                code, output = self.run_check(files)
                self.assertEqual(code, 1, output)
                self.assertIn(f"src/{source}: includes {include}, a layer above its own",
                              output)

    def test_what_lies_in_no_layer_fails(self):
        for path, text, fault in [
            ("tools_only/helper.cpp", "", "src/tools_only/helper.cpp: lies in no declared layer"),
            ("api/frame.cpp", '#include "unknown/thing.h"\n',
             "includes unknown/thing.h, which lies in no declared layer"),
        ]:
            with self.subTest(path=path):
                files = dict(CLEAN)
                files[path] = text
                code, output = self.run_check(files)
                self.assertEqual(code, 1, output)
                self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main()
