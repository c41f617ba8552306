"""The build scripts take their number of parallel jobs from one variable.

tools/test.sh, tools/example.sh and tools/loopback.sh run in a copy of the
scripts whose cmake, ctest and nproc are stand-ins that write down how they
were called (nproc answers 7), and whose programs and set-up scripts do
nothing: with CMAKE_BUILD_PARALLEL_LEVEL=2 every build and test run they
start takes 2 jobs, without it 7; a value that is not a number of jobs stops
them before anything is built. Every script of the tree that builds or runs
tests passes the shared count, and only tools/jobs.sh asks for the number of
processors."""
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPTS = ["test.sh", "example.sh", "loopback.sh", "jobs.sh"]

# Writes its name and arguments, one call a line, to $CALLS.
RECORDER = '#!/bin/sh\necho "$(basename "$0") $*" >> "$CALLS"\n'
# The loopback server: writes a port when asked, then serves until stopped.
SERVER = ('#!/bin/sh\n[ "$1" = --port-file ] || exit 0\n'
          'echo 4242 > "$2"\nexec sleep 60\n')


def executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


class BuildScriptJobs(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp())
        tree = self.work / "tree"
        (tree / "tools").mkdir(parents=True)
        for name in SCRIPTS:
            shutil.copy(ROOT / "tools" / name, tree / "tools" / name)
        for name in ("install-deps.sh", "start-rpcbind.sh"):
            (tree / "tools" / name).write_text("exit 0\n")
        bin_dir = self.work / "bin"
        for name in ("cmake", "ctest"):
            executable(bin_dir / name, RECORDER)
        executable(bin_dir / "nproc", "#!/bin/sh\necho 7\n")
        executable(tree / "build/tsan/tests/kq_threads_tests", RECORDER)
        executable(tree / "build/release/examples/example", RECORDER)
        executable(tree / "build/release/tests/kqloopbackd", SERVER)
        self.tree = tree
        self.calls = self.work / "calls"
        self.env = {"PATH": f"{bin_dir}:{os.environ['PATH']}", "CALLS": str(self.calls),
                    "HOME": str(self.work)}

    def tearDown(self):
        shutil.rmtree(self.work)

    def run_script(self, script, level):
        env = dict(self.env)
        if level is not None:
            env["CMAKE_BUILD_PARALLEL_LEVEL"] = level
        self.calls.write_text("")
        done = subprocess.run(["bash", f"tools/{script}"], cwd=self.tree, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)
        return done, self.calls.read_text().splitlines()

    def test_every_build_and_test_run_takes_the_one_count(self):
        for script, runs in (("test.sh", 3), ("example.sh", 1), ("loopback.sh", 1)):
            for level, expected in (("2", "2"), (None, "7")):
                with self.subTest(script=script, level=level):
                    done, calls = self.run_script(script, level)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    jobs = [re.search(r"-j (\S+)", call) for call in calls
                            if call.startswith(("cmake --build", "ctest"))]
                    self.assertEqual(len(jobs), runs, calls)
                    self.assertEqual([m.group(1) if m else None for m in jobs],
                                     [expected] * runs, calls)

    def test_a_count_that_is_no_number_of_jobs_stops_before_building(self):
        for script in ("test.sh", "example.sh"):
            for level in ("0", "two", "-1"):
                with self.subTest(script=script, level=level):
                    done, calls = self.run_script(script, level)
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn("CMAKE_BUILD_PARALLEL_LEVEL", done.stderr)
                    self.assertEqual(calls, [])

    def test_every_script_of_the_tree_takes_the_shared_count(self):
        scripts = sorted(set((ROOT / "tools").glob("**/*.sh")) | set((ROOT / ".ci").glob("*"))
                         | set((ROOT / "bench").glob("*.sh")))
        for path in scripts:
            text = path.read_text()
            with self.subTest(script=str(path.relative_to(ROOT))):
                if path.name != "jobs.sh":
                    self.assertNotIn("nproc", text)
                for line in text.splitlines():
                    if re.search(r"^\s*(cmake --build|ctest)\b", line):
                        self.assertIn('-j "$jobs"', line)


if __name__ == "__main__":
    sys.exit(unittest.main())
