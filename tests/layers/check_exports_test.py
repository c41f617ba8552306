#!/usr/bin/env python3
"""Tests of tools/layers/check_exports.py over small trees (sources, public
headers and a generated folder) built in a temporary folder: where it lets
exports be marked and named, and what it refuses."""

import os
import unittest

from fixture_tree import run_over_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "layers", "check_exports.py")

# A tree that keeps both rules: exports marked in src/api and in the two
# generated sources of the api build; below the api layer only the structure
# memory's release is called, and an exported name appears in a comment, a
# string, a macro and a longer identifier only.
CLEAN = {
    "include/kq/calls.h": "KQ_API int KQGetThing(int value);\nKQ_API extern int KQCounter;\n",
    "include/kq/export.h": '#define KQ_API __attribute__((visibility("default")))\n',
    "generated/kq/structure_memory.h": "KQ_API void FreeKQThing(KQThing *thing, KQBoolean all);\n",
    "generated/kq/xml_calls.h": "KQ_API int KQXmlThing(void);\n",
    "generated/structure_memory.cpp": "KQ_API void FreeKQThing(KQThing *thing, KQBoolean all) {}\n",
    "generated/xml_calls.cpp": "KQ_API int KQXmlThing(void) { return 0; }\n",
    "generated/client_stubs.cpp": "void *kqgetthing_20(void *arguments, CLIENT *client);\n",
    "src/api/calls.cpp": "KQ_API int KQCounter = 0;\n"
                         "KQ_API int KQGetThing(int value) { return value; }\n",
    "src/api/seams/seams.cpp": "const Seams kSeams{.getThing = KQGetThing};\n",
    "src/codecs/values.cpp": (
        "// Reached through the seams, never as KQGetThing( directly.\n"
        "/* KQXmlThing() neither. */\n"
        "#define KQ_API_VALUES_H\n"
        'const char *kName = "KQGetThing(";\n'
        "int KQGetThingCount = 0;\n"
        "void Release(KQThing *thing) { FreeKQThing(thing, 0); }\n"
        "int Read() { return CurrentSeams().getThing(1); }\n"),
}


class CheckExportsTest(unittest.TestCase):
    def run_check(self, files):
        return run_over_tree(SCRIPT, files, lambda root: [
            "--root", root, "--generated", os.path.join(root, "generated")])

    def test_exports_in_the_api_layer_pass(self):
        code, output = self.run_check(CLEAN)
        self.assertEqual(code, 0, output)
        self.assertIn("0 fault(s)", output)

    def test_a_misplaced_export_or_an_upward_call_fails(self):
        cases = [
            # marked outside src/api
            ("src/codecs/own.cpp", "KQ_API int KQOwn(void) { return 1; }\n",
             "src/codecs/own.cpp:1: marks an export (KQ_API) outside src/api"),
            ("src/session/status/status.h", "\nKQ_API int KQStatusThing(void);\n",
             "src/session/status/status.h:2: marks an export (KQ_API)"),
            # an exported call named below the api layer
            ("src/codecs/read.cpp", "int Read() {\n  return KQGetThing(1);\n}\n",
             "src/codecs/read.cpp:2: names the exported KQGetThing"),
            ("src/session/core/table.cpp", "auto pointer = &KQXmlThing;\n",
             "src/session/core/table.cpp:1: names the exported KQXmlThing"),
            ("src/codecs/define.cpp", 'extern "C" int KQGetThing(int value) { return value; }\n',
             "src/codecs/define.cpp:1: names the exported KQGetThing"),
            # marked in generated code the api build does not make
            ("generated/client_stubs.cpp", "KQ_API int KQStub(void) { return 0; }\n",
             "generated client_stubs.cpp:1: marks an export (KQ_API) in code the api build"),
        ]
        for path, text, fault in cases:
            with self.subTest(path=path, text=text):
                files = dict(CLEAN)
                files[path] = text
                code, output = self.run_check(files)
                self.assertEqual(code, 1, output)
                self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main()
