#!/usr/bin/env python3
"""Checks the include layering of the tree; exits 1 and names each breach.

The libraries at the top of the tree form layers: a folder may include itself and the
folders listed for it below, never one above it, and none of them includes Qt or
anything of the application (src/); those below the SSH library include no libssh
header either. Inside src/, the files of the modules that do not
ask for Qt (listed in the file given with --qt-free) include no Qt header either.
A first include component that names a folder both at the top and in src/ is refused:
the include path would then pick one by its order.

  check_layers.py ROOT [--qt-free LIST]
"""

import argparse
import re
import sys
from pathlib import Path

# What each library may include besides itself. testsupport holds the tests' peers and
# may be included by every test.
LOWER = {
    "base": set(),
    "vt": {"base"},
    "keychain": {"base"},
    "keys": {"base"},
    "net": {"base", "keychain"},
    "ssh": {"base", "net", "keys", "keychain"},
    "hosts": {"base", "net", "keys", "keychain", "ssh"},
    "sync": {"base", "net", "keys", "keychain", "ssh", "hosts"},
    "assistant": {"base", "net", "keys", "keychain", "ssh", "hosts"},
    "testsupport": {"base"},
}
ALWAYS = {"testsupport"}
# The libraries below the SSH library reach no libssh: telnet reaches its peers through net.
NO_LIBSSH = {"base", "vt", "keychain", "net"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.MULTILINE)
LIBSSH_HEADER = re.compile(r"^libssh/")
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9_]+|Qt[A-Za-z0-9_]*/.*|q[a-z0-9_]+\.h)$")
SKIPPED_DIRS = {"testdata", "seeds", "regressions", "corpus"}


def sources(folder: Path):
    for path in sorted(folder.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            if not SKIPPED_DIRS.intersection(path.relative_to(folder).parts):
                yield path


def includes(path: Path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield line, match.group(1), match.group(2)


def is_qt(kind: str, name: str) -> bool:
    return kind == "<" and QT_HEADER.match(name) is not None


def library_breaches(root: Path, app_folders: set[str]):
    for library, lower in LOWER.items():
        folder = root / library
        if not folder.is_dir():
            continue
        allowed = {library} | lower | ALWAYS
        for path in sources(folder):
            rel = path.relative_to(root)
            for line, kind, name in includes(path):
                if is_qt(kind, name):
                    yield f"{rel}:{line}: a Qt-free library includes <{name}>"
                    continue
                if library in NO_LIBSSH and LIBSSH_HEADER.match(name):
                    yield f"{rel}:{line}: {library}/ includes libssh's <{name}>"
                    continue
                if kind != '"' or "/" not in name:
                    continue
                first = name.split("/", 1)[0]
                if first in app_folders and first not in LOWER:
                    yield f'{rel}:{line}: a library includes the application\'s "{name}"'
                elif first in LOWER and first not in allowed:
                    yield f'{rel}:{line}: {library}/ includes "{name}" from a higher layer'


def qt_free_breaches(root: Path, listed: list[Path]):
    for path in listed:
        if not path.is_file():
            continue
        rel = path.relative_to(root) if path.is_relative_to(root) else path
        for line, kind, name in includes(path):
            if is_qt(kind, name):
                yield f"{rel}:{line}: a module without Qt includes <{name}>"


def ambiguous_prefixes(root: Path, app_folders: set[str]):
    top = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
    for name in sorted(top & app_folders):
        yield f'"{name}/" names both {name}/ and src/{name}/: includes of it are ambiguous'


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=Path)
    parser.add_argument("--qt-free", type=Path, help="file listing the Qt-free sources of src/, one a line")
    args = parser.parse_args()
    root = args.root.resolve()
    src = root / "src"
    app_folders = {p.name for p in src.iterdir() if p.is_dir()} if src.is_dir() else set()
    listed = []
    if args.qt_free:
        listed = [Path(line.strip()) for line in args.qt_free.read_text().splitlines() if line.strip()]
    breaches = [
        *ambiguous_prefixes(root, app_folders),
        *library_breaches(root, app_folders),
        *qt_free_breaches(root, listed),
    ]
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} layering breaches", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
