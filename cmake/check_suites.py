#!/usr/bin/env python3
"""Checks that no test program mixes fixtures under one suite name; exits 1 and names the files.

GoogleTest refuses at run time, in the program that holds them all, a suite name used with
TEST in one place and TEST_F in another, and one suite name given to two fixture classes.
Each source's own test runs only that source's tests, so the clash shows only when the whole
program runs (the group programs of korvane_test). For each program of the listing (one
"program: file;file" a line, as the configure step writes it), this reads the suite names
of TEST, TEST_F, TEST_P, TYPED_TEST and TYPED_TEST_P outside comments and strings, and
fails when
  - one suite name is used with two of those macros, or
  - the sources using one fixture suite find its class defined in different files (each
    source's own text, or the headers of the tree it includes): a fixture in a header that
    both include is one class.

  check_suites.py ROOT --programs LISTING
"""

import argparse
import re
import sys
from pathlib import Path

KINDS = ("TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P")
# The macros whose first argument names a fixture class.
FIXTURE_KINDS = {"TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}

# What the scan steps over whole: comments, raw and plain string and character literals, and
# numbers (so that a digit separator, 1'000, starts no character literal). The look-ahead
# lets most places fail at their first character, which makes the scan a few times faster.
SKIPPED = re.compile(
    r"""(?=[/"'\dRuUL])(?://[^\n]*|/\*.*?\*/|\b(?:u8|[uUL])?R"([^()\\\s]{0,16})\(.*?\)\1"|"""
    r"""(?:\b(?:u8|[uUL]))?"(?:\\.|[^"\\\n])*"|"""
    r"""\b\d[\w']*|(?:\b(?:u8|[uUL]))?'(?:\\.|[^'\\\n])+')""",
    re.S,
)
TEST_MACRO = re.compile(r"\b(" + "|".join(KINDS) + r")\s*\(\s*([A-Za-z_]\w*)\s*,")
# A class or struct with a body or a base (not a declaration), or an alias.
DEFINITION = re.compile(
    r"\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?(?:\{|:(?!:))"
    r"|\busing\s+([A-Za-z_]\w*)\s*="
)
INCLUDE = re.compile(r'[ \t]*#[ \t]*include[ \t]*"([^"]+)"')
# The same line once its string is blanked: an include that no comment holds.
BLANKED_INCLUDE = re.compile(r'[ \t]*#[ \t]*include[ \t]*""')


def blank(match: re.Match) -> str:
    # Keeps the line breaks, so that the lines stay where they were.
    text = match.group(0)
    return (" " if text.startswith("/") else '""') + "\n" * text.count("\n")


class Scanner:
    def __init__(self, root: Path):
        self.root = root
        self.texts: dict[Path, str] = {}
        self.included: dict[Path, list[str]] = {}
        self.resolved: dict[Path, list[Path]] = {}
        self.closures: dict[Path, frozenset[Path]] = {}
        self.defined: dict[Path, set[str]] = {}

    def text(self, path: Path) -> str:
        if path not in self.texts:
            try:
                raw = path.read_text(errors="replace")
            except OSError:
                raw = ""
            self.texts[path] = SKIPPED.sub(blank, raw)
            # The names of the includes that lie outside comments.
            lines = raw.split("\n")
            self.included[path] = [
                m.group(1)
                for i, line in enumerate(self.texts[path].split("\n"))
                if BLANKED_INCLUDE.match(line) and (m := INCLUDE.match(lines[i]))
            ]
        return self.texts[path]

    def includes(self, path: Path) -> list[Path]:
        # Our includes name a file beside the includer, from the top of the tree or from src/.
        if path not in self.resolved:
            self.text(path)
            found = []
            for name in self.included[path]:
                for base in (path.parent, self.root, self.root / "src"):
                    candidate = (base / name).resolve()
                    if candidate.is_file():
                        found.append(candidate)
                        break
            self.resolved[path] = found
        return self.resolved[path]

    def closure(self, path: Path) -> frozenset[Path]:
        """The file and every file of the tree it includes, directly or not."""
        if path in self.closures:
            return self.closures[path]
        seen = {path}
        todo = [path]
        while todo:
            for included in self.includes(todo.pop()):
                if included not in seen and self.root in included.parents:
                    seen.add(included)
                    todo.append(included)
        self.closures[path] = frozenset(seen)
        return self.closures[path]

    def definitions(self, path: Path) -> set[str]:
        if path not in self.defined:
            self.defined[path] = {a or b for a, b in DEFINITION.findall(self.text(path))}
        return self.defined[path]

    def uses(self, path: Path) -> list[tuple[str, str, int]]:
        text = self.text(path)
        return [(m.group(1), m.group(2), text.count("\n", 0, m.start()) + 1) for m in TEST_MACRO.finditer(text)]


def first_lines(places: list[tuple[Path, int]]) -> dict[Path, int]:
    first: dict[Path, int] = {}
    for source, line in places:
        first.setdefault(source, line)
    return first


def check_program(scanner: Scanner, program: str, sources: list[Path]) -> list[str]:
    shown = lambda p: str(p.relative_to(scanner.root)) if scanner.root in p.parents else str(p)
    # suite -> kind -> [(source, line)]
    suites: dict[str, dict[str, list[tuple[Path, int]]]] = {}
    for source in sources:
        for kind, suite, line in scanner.uses(source):
            suites.setdefault(suite, {}).setdefault(kind, []).append((source, line))
    problems = []
    for suite, kinds in sorted(suites.items()):
        if len(kinds) > 1:
            # Each file once per macro, at its first use.
            places = "; ".join(
                f"{kind} in " + ", ".join(f"{shown(s)}:{line}" for s, line in first_lines(kinds[kind]).items())
                for kind in KINDS
                if kind in kinds
            )
            problems.append(f"{program}: the suite {suite} is used with different macros: {places}")
            continue
        kind, places = next(iter(kinds.items()))
        users = list(dict.fromkeys(source for source, _ in places))
        if kind not in FIXTURE_KINDS or len(users) < 2:
            continue
        # Which files define the fixture, as each source using it sees them.
        seen_by: dict[frozenset[Path], list[Path]] = {}
        for source in users:
            definers = frozenset(f for f in scanner.closure(source) if suite in scanner.definitions(f))
            if definers:
                seen_by.setdefault(definers, []).append(source)
        if len(seen_by) > 1:
            sides = "; ".join(
                f"{', '.join(shown(s) for s in seers)} find{'s' if len(seers) == 1 else ''} it in "
                + ", ".join(sorted(shown(f) for f in definers))
                for definers, seers in seen_by.items()
            )
            problems.append(f"{program}: the suite {suite} of {kind} names different fixture classes: {sides}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", type=Path)
    parser.add_argument("--programs", type=Path, required=True)
    args = parser.parse_args()
    scanner = Scanner(args.root.resolve())
    problems = []
    for line in args.programs.read_text().splitlines():
        program, _, files = line.partition(":")
        if not files.strip():
            continue
        sources = []
        for name in files.strip().split(";"):
            path = Path(name).resolve()
            if name.endswith(".cpp") and path not in sources:
                sources.append(path)
        problems += check_program(scanner, program.strip(), sources)
    for problem in problems:
        print(f"check_suites: {problem}")
    if problems:
        print(
            "check_suites: GoogleTest refuses these when the whole program runs; "
            "give each fixture a suite name of its own"
        )
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
