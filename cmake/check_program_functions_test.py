#!/usr/bin/env python3
"""The check of functions the program never calls, on a planted build: a library with a
function the program calls, one only a test calls and one nothing calls, and a header with
inline functions and templates that the program calls (one only inlined, one by another
instance) and that only a test calls, beside a test's own helper, and objects of sources
an earlier build compiled that the build files no longer name. The test's object comes from
another checkout, as the compiler cache hands out objects another checkout compiled: its
debug information names that checkout's files."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECK = HERE / "check_program_functions.py"

HEADERS = {
    "lib/shown.h": """
namespace korvane {
struct Shown {
  int n = 0;
  // The program calls it, but only inlined.
  int twice() const { return n * 2; }
  // Only a test reads it: never emitted in the program's objects.
  int peek() const;
  // Only a test reads it, and the test's call is inlined: no symbol at all.
  int count() const { return n + 5; }
};
inline int Shown::peek() const { return n + 7; }
// What the compiler writes for the class, which a test's comparison makes.
struct Pair {
  int a = 0;
  bool operator==(const Pair&) const = default;
};
template <typename T> T first(const T* items) { return items[0]; }
template <typename T> T last(const T* items, int size) { return items[size - 1]; }
}
""",
    "lib/testing/helper.h": """
namespace korvane {
// A test's own helper is no function of the program.
inline int helper(int x) { return x * 11; }
}
""",
}

SOURCES = {
    ("korvane_lib", "lib/lib.cpp"): """
#include "shown.h"
namespace korvane {
int used() { return 1; }
int only_tested() { return 2; }
int orphan() { return 3; }
int inside() { return 4; }
int caller() { return inside(); }
struct Made { Made(); ~Made(); };
Made::Made() {}
Made::~Made() {}
int show(const Shown& s) { return s.twice(); }
int first_of(const int* items) { return first(items); }
}
""",
    ("korvane", "main.cpp"): """
namespace korvane { int used(); int caller(); struct Made { Made(); ~Made(); }; struct Shown;
int show(const Shown& s); int first_of(const int* items); }
int main() {
  korvane::Made made;
  int items[] = {1};
  return korvane::used() + korvane::caller() + korvane::first_of(items) + korvane::show(*(korvane::Shown*)nullptr);
}
""",
    ("lib_tests", "lib_test.cpp"): """
#include "lib/shown.h"
#include "lib/testing/helper.h"
namespace korvane { int only_tested(); }
struct Item { int v; };
// Taking the addresses keeps the calls out of line, as a test's assertions often do.
int (korvane::Shown::*volatile twice)() const = &korvane::Shown::twice;
int (korvane::Shown::*volatile peek)() const = &korvane::Shown::peek;
Item (*volatile first)(const Item*) = &korvane::first<Item>;
double (*volatile last)(const double*, int) = &korvane::last<double>;
int (*volatile helper)(int) = &korvane::helper;
bool (korvane::Pair::*volatile same)(const korvane::Pair&) const = &korvane::Pair::operator==;
int run_test(const korvane::Shown& shown) { return korvane::only_tested() + shown.count(); }
""",
}

# Objects an earlier build left behind, of sources since renamed or removed: no target links
# them, and what they call or define must not count.
LEFT_OVER = {
    ("korvane", "old_main.cpp"): """
namespace korvane { int only_tested(); int orphan(); }
int old_main() { return korvane::only_tested() + korvane::orphan(); }
""",
    ("korvane_lib", "lib/gone.cpp"): """
namespace korvane { int gone() { return 5; } }
""",
}


def compile_into(root: Path, build: Path, target: str, name: str, text: str, checkout: Path | None = None) -> Path:
    """Compiles `name` into `build`'s folder for `target`, from `checkout` (this tree unless
    another is given), as the compiler would have there."""
    checkout = checkout or root
    folder = build / "CMakeFiles" / f"{target}.dir"
    folder.mkdir(parents=True, exist_ok=True)
    source = checkout / name
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_text(text)
    obj = folder / f"{source.name}.o"
    # As the test build compiles: position-independent, inlining allowed, line tables.
    subprocess.run(
        ["c++", "-std=c++20", "-Og", "-g1", "-fPIC", "-I", str(checkout), "-c", str(source), "-o", str(obj)],
        check=True,
        cwd=checkout,
    )
    return obj


def planted_build(root: Path) -> Path:
    build = root / "build"
    other = root.parent / f"{root.name}-other"
    for tree in (root, other):
        for name, text in HEADERS.items():
            (tree / name).parent.mkdir(parents=True, exist_ok=True)
            (tree / name).write_text(text)
        for mark in ("CMakeLists.txt", "ARCHITECTURE.md"):
            (tree / mark).write_text("")
    edges = []
    for (target, name), text in SOURCES.items():
        obj = compile_into(root, build, target, name, text, other if target == "lib_tests" else None)
        edges.append(f"build {obj.relative_to(build)}: CXX_COMPILER__{target}_Debug {root / name}\n")
    for (target, name), text in LEFT_OVER.items():
        compile_into(root, build, target, name, text)
    (build / "build.ninja").write_text("include rules.ninja\n" + "".join(edges[:1]) + "subninja more.ninja\n")
    (build / "rules.ninja").write_text("rule CXX_COMPILER__korvane_lib_Debug\n  command = c++\n")
    (build / "more.ninja").write_text("".join(edges[1:]))
    (build / "CMakeCache.txt").write_text(f"CMAKE_HOME_DIRECTORY:INTERNAL={root}\n")
    (build / "all_sources.txt").write_text(
        f"product korvane_lib: {root}/lib/lib.cpp;{root}/lib/shown.h\n"
        f"product korvane: {root}/main.cpp\ntest lib_tests: {root}/lib_test.cpp\n"
    )
    (build / "target_graph.txt").write_text("korvane_lib: \nkorvane: korvane_lib\nlib_tests: korvane_lib\n")
    return build


def run(build: Path, *extra: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(CHECK), str(build), *extra], capture_output=True, text=True)


class PlantedBuild(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.build = planted_build(Path(self.dir.name) / "tree")

    def tearDown(self):
        self.dir.cleanup()

    def test_names_what_only_tests_call_and_what_nothing_calls(self):
        result = run(self.build)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 5, result.stdout)
        self.assertIn("korvane_lib: double korvane::last<double>(double const*, int)  (only tests call it", lines[0])
        self.assertIn("korvane_lib: korvane::Shown::count() const  (only tests call it", lines[1])
        self.assertIn("korvane_lib: korvane::Shown::peek() const  (only tests call it", lines[2])
        self.assertIn("korvane_lib: korvane::only_tested()  (only tests call it", lines[3])
        self.assertIn("korvane_lib: korvane::orphan()  (nothing calls it", lines[4])
        for called in ("used()", "inside()", "caller()", "Made::Made()", "Made::~Made()", "twice()", "first<", "helper(", "Pair"):
            self.assertNotIn(called, result.stdout)

    def test_the_known_list_tolerates_and_only_shrinks(self):
        known = Path(self.dir.name) / "known.txt"
        known.write_text(
            "# still to go\nkorvane_lib: korvane::only_tested()\nkorvane_lib: korvane::orphan()\n"
            "korvane_lib: korvane::Shown::peek() const\nkorvane_lib: double korvane::last<double>(double const*, int)\n"
            "korvane_lib: korvane::Shown::count() const\n"
        )
        self.assertEqual(run(self.build, "--known", str(known)).returncode, 0)
        known.write_text("korvane_lib: korvane::only_tested()\nkorvane_lib: korvane::orphan()\nkorvane_lib: korvane::used()\n")
        result = run(self.build, "--known", str(known))
        self.assertEqual(result.returncode, 1)
        self.assertIn("korvane_lib: korvane::used()  (on the known list, but the program calls it now", result.stdout)


if __name__ == "__main__":
    unittest.main()
