#!/usr/bin/env python3
"""The suite check run over small planted programs: each clash is found, a clean program passes."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("check_suites.py")


def run(files: dict[str, str], programs: dict[str, list[str]]) -> tuple[int, str]:
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        # Absolute paths, as the configure step writes them; headers are listed too.
        listing = root / "programs.txt"
        listing.write_text("".join(f"{p}: {';'.join(str(root / f) for f in fs)}\n" for p, fs in programs.items()))
        done = subprocess.run([sys.executable, str(CHECK), str(root), "--programs", str(listing)],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


FIXTURE = "class Host : public ::testing::Test {\n protected:\n  int port = 0;\n};\n"
# Two sources sharing a fixture of a header (included from src/, from the top and from beside
# the source), plain suites of one name in both, and macros that only comments and strings hold.
CLEAN = {
    "src/shell/host_fixture.h": FIXTURE,
    "src/shell/clicks_test.cpp": '#include "shell/host_fixture.h"\nTEST_F(Host, Clicks) {}\nTEST(Menus, Open) {}\n',
    "src/shell/keys_test.cpp": '#include "host_fixture.h"\n'
                               "int big = 1'000; char quote = '\"'; TEST_F(Host, AfterLiterals) {} "
                               "const char* raw = R\"x(\")TEST(Host, Raw)x\";\n"
                               "TEST_F(Host, Keys) {}\nTEST(Menus, Close) {}\n"
                               "// TEST(Host, Commented) {}\n/* TEST(Menus, x)\n TEST_F(Menus, y) */\n"
                               'const char* code = "TEST(Host, InAString)";\n',
    "src/shell/tabs_test.cpp": '#include "src/shell/host_fixture.h"\nTEST_F(Host, Tabs) {}\n',
    "src/chrome/bar_test.cpp": "TEST(Bar, Shows) {}\n",
}
PROGRAM = {"ui_tests": ["src/shell/host_fixture.h", "src/shell/clicks_test.cpp", "src/shell/keys_test.cpp",
                        "src/shell/tabs_test.cpp", "src/chrome/bar_test.cpp"]}


class Suites(unittest.TestCase):
    def test_clean_program_passes(self):
        self.assertEqual(run(CLEAN, PROGRAM), (0, ""))

    def test_clashes(self):
        local = "class Bar : public ::testing::Test {};\n"
        cases = [
            ("TEST beside TEST_F in another source", {"src/chrome/bar_test.cpp": "TEST(Host, Shows) {}\n"},
             "ui_tests: the suite Host is used with different macros: TEST in src/chrome/bar_test.cpp:1; "
             "TEST_F in src/shell/clicks_test.cpp:2, src/shell/keys_test.cpp:2, src/shell/tabs_test.cpp:2"),
            ("TEST beside TEST_F in one source",
             {"src/chrome/bar_test.cpp": local + "TEST_F(Bar, A) {}\nTEST(Bar, B) {}\n"},
             "the suite Bar is used with different macros: TEST in src/chrome/bar_test.cpp:3; "
             "TEST_F in src/chrome/bar_test.cpp:2"),
            ("a fixture defined in two sources",
             {"src/chrome/bar_test.cpp": local + "TEST_F(Bar, A) {}\n",
              "src/shell/clicks_test.cpp": "namespace {\nstruct Bar : ::testing::Test {};\n}\nTEST_F(Bar, B) {}\n"},
             "ui_tests: the suite Bar of TEST_F names different fixture classes: src/shell/clicks_test.cpp finds it "
             "in src/shell/clicks_test.cpp; src/chrome/bar_test.cpp finds it in src/chrome/bar_test.cpp"),
            ("one source's own fixture beside the header's",
             {"src/chrome/bar_test.cpp": '/* Once:\n#include "shell/host_fixture.h"\n*/\n' + FIXTURE
                                         + "TEST_F(Host, Local) {}\n"},
             "src/shell/clicks_test.cpp, src/shell/keys_test.cpp, src/shell/tabs_test.cpp find it in "
             "src/shell/host_fixture.h; src/chrome/bar_test.cpp finds it in src/chrome/bar_test.cpp\n"),
            ("parameterised fixtures of one name",
             {"src/chrome/bar_test.cpp": "class Bar : public ::testing::TestWithParam<int> {};\nTEST_P(Bar, A) {}\n",
              "src/shell/tabs_test.cpp":
                  "class Bar final : public ::testing::TestWithParam<int> {};\nTEST_P(Bar, B) {}\n"},
             "the suite Bar of TEST_P names different fixture classes"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **planted}, PROGRAM)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_programs_apart_do_not_clash(self):
        planted = {"src/chrome/bar_test.cpp": "TEST(Host, Shows) {}\n"}
        programs = {"ui_tests": PROGRAM["ui_tests"][:-1], "chrome_test": ["src/chrome/bar_test.cpp"]}
        self.assertEqual(run({**CLEAN, **planted}, programs), (0, ""))


if __name__ == "__main__":
    unittest.main()
