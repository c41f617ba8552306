"""Runs a check script of tools/layers over a small tree of files written
into a temporary folder."""

import os
import subprocess
import sys
import tempfile


def run_over_tree(script, files, arguments):
    """Writes `files` (path relative to a new temporary folder -> text), runs
    the script with arguments(folder) and returns its exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as source:
                source.write(text)
        result = subprocess.run([sys.executable, script] + arguments(root),
                                capture_output=True, text=True)
        return result.returncode, result.stdout
