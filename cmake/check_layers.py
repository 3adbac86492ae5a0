#!/usr/bin/env python3
"""Checks the include layering of the tree; exits 1 and names each breach.

The libraries at the top of the tree form layers: a folder may include itself and the
folders listed for it below, never one above it, and none of them includes Qt or
anything of the application (src/); those below the SSH library include no libssh
header either. Inside src/, the files of the modules that do not
ask for Qt (listed in the file given with --qt-free) include no Qt header either.
A first include component that names a folder both at the top and in src/ is refused:
the include path would then pick one by its order.

The folders of src/ stand on floors (SRC_FLOORS): a file includes its own floor and
those below, never a higher one. A folder the table does not name is a feature. With
--targets, the link graph of the build's targets (one "target: dep;dep" a line) holds no
cycle.

  check_layers.py ROOT [--qt-free LIST] [--targets GRAPH]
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
    "json": {"base"},
    "net": {"base", "keychain"},
    "ssh": {"base", "net", "keys", "keychain"},
    "sync": {"base"},
    "hosts": {"base", "net", "keys", "keychain", "ssh", "sync"},
    "testsupport": {"base"},
}
ALWAYS = {"testsupport"}

# The floors of src/, lowest first. A folder is named by its path under src/; the longest
# name that begins a path places it. Whatever plugs in as one more tool, page or dialog is
# a feature and needs no line here.
SRC_FLOORS = [
    ("kit", ["i18n", "ui", "shared"]),
    ("settings store", ["settings"]),
    ("actions", ["app/actions", "app/assets", "app/shortcuts", "app/system_hotkey", "app/tray"]),
    ("start-up", ["app/startup"]),
    ("terminal", ["terminal"]),
    ("transports", ["net_terminal", "ssh_terminal", "telnet", "serial", "sftp"]),
    ("tool panel kit", ["tool_panel"]),
    ("features", []),
    ("settings panel", ["settings_panel"]),
    ("workspace", ["workspace"]),
    ("main", ["main", "qt_test_main"]),
]
FEATURES = next(i for i, (name, _) in enumerate(SRC_FLOORS) if name == "features")
# The libraries below the SSH library reach no libssh: telnet reaches its peers through net.
NO_LIBSSH = {"base", "vt", "keychain", "json", "net"}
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


def src_floor(rel: str) -> int:
    """The floor of a path under src/ ("app/actions/action.h")."""
    best, floor = -1, FEATURES
    for index, (_, folders) in enumerate(SRC_FLOORS):
        for folder in folders:
            if (rel == folder or rel.startswith(folder + "/")) and len(folder) > best:
                best, floor = len(folder), index
    return floor


def src_floor_breaches(root: Path, app_folders: set[str]):
    src = root / "src"
    if not src.is_dir():
        return
    for path in sources(src):
        rel = path.relative_to(src).as_posix()
        own = src_floor(rel)
        for line, kind, name in includes(path):
            if kind != '"' or "/" not in name or name.split("/", 1)[0] not in app_folders:
                continue
            floor = src_floor(name)
            if floor > own:
                yield (f'src/{rel}:{line}: the {SRC_FLOORS[own][0]} floor includes "{name}" '
                       f"from the {SRC_FLOORS[floor][0]} floor above it")


def read_graph(listing: Path) -> dict[str, list[str]]:
    graph = {}
    for line in listing.read_text().splitlines():
        if ":" not in line:
            continue
        target, deps = line.split(":", 1)
        graph[target.strip()] = [d.strip() for d in deps.split(";") if d.strip()]
    return graph


def target_cycles(graph: dict[str, list[str]]):
    """Each cycle of the link graph once, as the path that closes it."""
    state = {}  # 1 on the path, 2 done
    found = []

    def visit(node: str, path: list[str]):
        state[node] = 1
        path.append(node)
        for dep in graph.get(node, []):
            if dep not in graph:
                continue
            if state.get(dep) == 1:
                found.append(path[path.index(dep):] + [dep])
            elif dep not in state:
                visit(dep, path)
        path.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    for cycle in found:
        yield "the targets link in a cycle: " + " -> ".join(cycle)


def ambiguous_prefixes(root: Path, app_folders: set[str]):
    top = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
    for name in sorted(top & app_folders):
        yield f'"{name}/" names both {name}/ and src/{name}/: includes of it are ambiguous'


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=Path)
    parser.add_argument("--qt-free", type=Path, help="file listing the Qt-free sources of src/, one a line")
    parser.add_argument("--targets", type=Path, help="file with the link graph, \"target: dep;dep\" a line")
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
        *src_floor_breaches(root, app_folders),
        *(target_cycles(read_graph(args.targets)) if args.targets else []),
    ]
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} layering breaches", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
