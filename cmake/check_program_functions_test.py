#!/usr/bin/env python3
"""The check of functions the program never calls, on a planted build: a library with a
function the program calls, one only a test calls and one nothing calls."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECK = HERE / "check_program_functions.py"

SOURCES = {
    ("korvane_lib", "lib.cpp"): """
namespace korvane {
int used() { return 1; }
int only_tested() { return 2; }
int orphan() { return 3; }
int inside() { return 4; }
int caller() { return inside(); }
struct Made { Made(); ~Made(); };
Made::Made() {}
Made::~Made() {}
}
""",
    ("korvane", "main.cpp"): """
namespace korvane { int used(); int caller(); struct Made { Made(); ~Made(); }; }
int main() { korvane::Made made; return korvane::used() + korvane::caller(); }
""",
    ("lib_tests", "lib_test.cpp"): """
namespace korvane { int only_tested(); }
int run_test() { return korvane::only_tested(); }
""",
}


def planted_build(root: Path) -> Path:
    build = root / "build"
    for (target, name), text in SOURCES.items():
        folder = build / "CMakeFiles" / f"{target}.dir"
        folder.mkdir(parents=True, exist_ok=True)
        source = root / name
        source.write_text(text)
        # As the test build compiles: position-independent, inlining allowed.
        subprocess.run(["c++", "-Og", "-fPIC", "-c", str(source), "-o", str(folder / f"{name}.o")], check=True)
    (build / "all_sources.txt").write_text(
        "product korvane_lib: lib.cpp\nproduct korvane: main.cpp\ntest lib_tests: lib_test.cpp\n"
    )
    (build / "target_graph.txt").write_text("korvane_lib: \nkorvane: korvane_lib\nlib_tests: korvane_lib\n")
    return build


def run(build: Path, *extra: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(CHECK), str(build), *extra], capture_output=True, text=True)


class PlantedBuild(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.build = planted_build(Path(self.dir.name))

    def tearDown(self):
        self.dir.cleanup()

    def test_names_what_only_tests_call_and_what_nothing_calls(self):
        result = run(self.build)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result.stdout)
        self.assertIn("korvane_lib: korvane::only_tested()  (only tests call it", lines[0])
        self.assertIn("korvane_lib: korvane::orphan()  (nothing calls it", lines[1])
        for called in ("used()", "inside()", "caller()", "Made::Made()", "Made::~Made()"):
            self.assertNotIn(called, result.stdout)

    def test_the_known_list_tolerates_and_only_shrinks(self):
        known = Path(self.dir.name) / "known.txt"
        known.write_text("# still to go\nkorvane_lib: korvane::only_tested()\nkorvane_lib: korvane::orphan()\n")
        self.assertEqual(run(self.build, "--known", str(known)).returncode, 0)
        known.write_text("korvane_lib: korvane::only_tested()\nkorvane_lib: korvane::orphan()\nkorvane_lib: korvane::used()\n")
        result = run(self.build, "--known", str(known))
        self.assertEqual(result.returncode, 1)
        self.assertIn("korvane_lib: korvane::used()  (on the known list, but the program calls it now", result.stdout)


if __name__ == "__main__":
    unittest.main()
