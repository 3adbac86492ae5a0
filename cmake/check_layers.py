#!/usr/bin/env python3
"""Checks the include layering of the tree; exits 1 and names each breach.

The libraries at the top of the tree form layers: a folder may include itself and the
folders listed for it below, never one above it, and none of them includes Qt or
anything of the application (src/); those below the SSH library include no libssh
header either. Inside src/, the files of the modules that do not
ask for Qt (listed in the file given with --qt-free) include no Qt header either.
A first include component that names a folder both at the top and in src/ is refused:
the include path would then pick one by its order.

The folders of src/ stand on floors (SRC_FLOORS): a file includes its own floor and those
below, never a higher one. A folder the table does not name is a feature. The rooms of
src/workspace/ stand on floors of their own (WORKSPACE_FLOORS), but for the tests. The
folders of src/ include each other in no cycle, features among themselves included. With
--targets, the link graph of the build's targets (one "target: dep;dep" a line) holds no
cycle; with --sources as well (one "target: file;file" a line), a file of a library
includes another library's header only when it links that library, directly or through the
libraries it links. A header belongs to the library that lists it or, unlisted, to the one
whose files sit nearest above it, so that a header-only reach is seen as well. With
--sources, no product library lists a file of a testing/ or fuzz/ folder.

  check_layers.py ROOT [--qt-free LIST] [--targets GRAPH] [--sources LISTING]
"""

import argparse
import posixpath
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
    "web": {"base"},
    "ssh": {"base", "net", "keys", "keychain"},
    "sync": {"base", "json", "web"},
    "hosts": {"base", "net", "keys", "keychain", "json", "ssh", "web", "sync"},
    "testsupport": {"base"},
}
ALWAYS = {"testsupport"}

# The floors of src/, lowest first. A folder is named by its path under src/; the longest
# name that begins a path places it. Whatever plugs in as one more tool, page or dialog is
# a feature and needs no line here.
SRC_FLOORS = [
    ("kit", ["i18n", "ui", "shared"]),
    ("hosts store", ["host_store"]),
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
# The rooms of src/workspace/ on floors of their own, lowest first: a file of the window
# includes its room's floor and those below. The shell builds the workspace, the bindings
# and the companion's room serve beside it, the handlers act on all of them, and the
# assembly hands the shell what it cannot name (the services' table, the actions, the quit
# question). A test builds the whole window and may include any room; a new room needs a
# line here.
WORKSPACE_FLOORS = [
    ("dock", ["dock"]),
    ("services", ["services"]),
    ("lock", ["lock"]),
    ("tabs", ["tabs"]),
    ("chrome", ["chrome"]),
    ("shell", ["shell"]),
    ("bindings", ["bindings"]),
    ("companion", ["cli"]),
    ("handlers", ["handlers"]),
    ("assembly", ["assembly"]),
]
# The libraries below the SSH library reach no libssh: telnet reaches its peers through net.
NO_LIBSSH = {"base", "vt", "keychain", "json", "net", "web"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
HEADER_SUFFIXES = {".h", ".hpp"}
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


def is_test_file(rel: Path) -> bool:
    return rel.name.endswith("_test.cpp") or "testing" in rel.parts


def workspace_room_breaches(root: Path):
    folder = root / "src" / "workspace"
    if not folder.is_dir():
        return
    floors = {room: index for index, (_, rooms) in enumerate(WORKSPACE_FLOORS) for room in rooms}
    unnamed = set()
    for path in sources(folder):
        rel = path.relative_to(folder)
        if len(rel.parts) < 2:
            continue
        own = rel.parts[0]
        if own not in floors:
            if own not in unnamed:
                unnamed.add(own)
                yield f"src/workspace/{own}/ is a room that the order of workspace/ does not name"
            continue
        if is_test_file(rel):
            continue
        for line, kind, name in includes(path):
            parts = name.split("/")
            if kind != '"' or len(parts) < 3 or parts[0] != "workspace" or parts[1] not in floors:
                continue
            floor = floors[parts[1]]
            if floor > floors[own]:
                yield (f'src/workspace/{rel.as_posix()}:{line}: the {own} room includes "{name}" '
                       f"from the {WORKSPACE_FLOORS[floor][0]} floor above it")


def folder_cycles(root: Path, app_folders: set[str]):
    """Each knot of src/ folders that include each other, with one include per step."""
    src = root / "src"
    if not src.is_dir():
        return
    edges: dict[str, dict[str, str]] = {}
    for path in sources(src):
        rel = path.relative_to(src)
        own = rel.parts[0]
        for line, kind, name in includes(path):
            first = name.split("/", 1)[0]
            if kind == '"' and "/" in name and first in app_folders and first != own:
                edges.setdefault(own, {}).setdefault(first, f"src/{rel.as_posix()}:{line}")
    for knot in strongly_connected(edges):
        steps = cycle_through(knot, edges)
        witnesses = ", ".join(edges[a][b] for a, b in zip(steps, steps[1:]))
        yield f"the folders include each other: {' -> '.join(steps)} ({witnesses})"


def strongly_connected(edges: dict[str, dict[str, str]]):
    """The components of more than one node, each sorted, by an iterative Tarjan walk."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    knot = set()
                    while True:
                        top = stack.pop()
                        on_stack.discard(top)
                        knot.add(top)
                        if top == node:
                            break
                    if len(knot) > 1:
                        found.append(sorted(knot))
            elif child not in index:
                index[child] = low[child] = len(index)
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(edges.get(child, {})))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
    return found


def cycle_through(knot: list[str], edges: dict[str, dict[str, str]]) -> list[str]:
    """A shortest path from the knot's first folder back to itself inside the knot."""
    start, members = knot[0], set(knot)
    previous = {}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for nxt in sorted(edges.get(node, {})):
                if nxt not in members or nxt in previous:
                    continue
                previous[nxt] = node
                if nxt == start:
                    path = [start]
                    while path[-1] != start or len(path) == 1:
                        path.append(previous[path[-1]])
                    return list(reversed(path))
                following.append(nxt)
        frontier = following
    return [start, start]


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


def linked_closure(graph: dict[str, list[str]], target: str) -> set[str]:
    seen, todo = {target}, [target]
    while todo:
        for dep in graph.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def unlinked_reaches(root: Path, graph: dict[str, list[str]], owners: dict[str, set[str]]):
    """Includes of a header whose library the including library does not link.

    A header belongs to the libraries that list it, else to those that list a file nearest
    above it (its own folder first, then each parent): a header-only part of a library's
    folder is that library's, whether or not it is listed. A header no library lists is
    checked as a file of its owners too, unless it includes the tests' peers (testsupport/):
    then it is a test's helper, and its program links what it reaches.
    """
    by_file: dict[str, set[str]] = {}
    by_folder: dict[str, set[str]] = {}
    for target, files in owners.items():
        for file in files:
            by_file.setdefault(file, set()).add(target)
            by_folder.setdefault(posixpath.dirname(file), set()).add(target)
    headers = set()
    for top in sorted({file.split("/", 1)[0] for file in by_file if "/" in file}):
        if (root / top).is_dir():
            for path in sources(root / top):
                if path.suffix in HEADER_SUFFIXES:
                    headers.add(path.relative_to(root).as_posix())

    def owner(file: str) -> set[str]:
        if file in by_file:
            return by_file[file]
        folder = posixpath.dirname(file)
        while folder:
            if folder in by_folder:
                return by_folder[folder]
            folder = posixpath.dirname(folder)
        return set()

    reach = {target: linked_closure(graph, target) for target in owners}
    files = sorted(set(by_file) | {h for h in headers if h not in by_file and owner(h)})
    for file in files:
        path = root / file
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        found = list(includes(path))
        if file not in by_file and any(name.startswith("testsupport/") for _, _, name in found):
            continue
        includers = sorted(owner(file))
        linked = set().union(*(reach[t] for t in includers))
        for line, kind, name in found:
            if kind != '"':
                continue
            header = next((h for h in (f"src/{name}", name) if h in headers or h in by_file), None)
            if header is None:
                continue
            owning = owner(header)
            if not owning or owning & linked:
                continue
            who = " or ".join(includers)
            of = " or ".join(sorted(owning))
            yield f'{file}:{line}: {who} includes "{name}" of {of}, which it does not link'


def read_sources(listing: Path, root: Path) -> dict[str, set[str]]:
    owners = {}
    for line in listing.read_text().splitlines():
        if ":" not in line:
            continue
        target, files = line.split(":", 1)
        kept = set()
        for file in files.split(";"):
            path = Path(file.strip())
            if file.strip() and path.is_relative_to(root):
                kept.add(path.relative_to(root).as_posix())
        owners[target.strip()] = kept
    return owners


TEST_ROOMS = {"testing", "fuzz"}
TEST_HEADER = re.compile(r"^(testsupport/|gtest/|gmock/|QTest|QSignalSpy|QtTest/|(.*/)?testing/)")


def test_helpers_outside_testing(root: Path):
    """A header that reaches the tests' peers or gtest is a test's helper: it lives in a
    testing/ folder (a fuzz target's in fuzz/), never among the product's files."""
    tops = [root / "src", *(root / name for name in LOWER if name != "testsupport")]
    for top in tops:
        if not top.is_dir():
            continue
        for path in sources(top):
            rel = path.relative_to(root)
            if path.suffix not in HEADER_SUFFIXES or TEST_ROOMS.intersection(rel.parts):
                continue
            for line, _, name in includes(path):
                if TEST_HEADER.match(name):
                    yield f'{rel.as_posix()}:{line}: a test\'s helper outside testing/ includes "{name}"'


# The libraries built for tests only: the tests' peers, the test programs' mains and a
# folder's helpers compiled once for its tests (korvane_keys_testing).
TEST_LIBRARY = re.compile(r"^korvane_(testsupport(_\w+)?|(\w+_)?test_main|\w+_testing)$")


def test_files_in_products(owners: dict[str, set[str]]):
    """A product library lists no file of a testing/ or fuzz/ folder: those belong to the test
    programs and to the libraries built for tests only."""
    for target in sorted(owners):
        if TEST_LIBRARY.match(target):
            continue
        for file in sorted(owners[target]):
            if TEST_ROOMS.intersection(file.split("/")[:-1]):
                yield f"{file}: the product library {target} lists a test's file"


# Where a file that only the tests build may live: a tests' folder beside what it tests, a
# fuzz target's, a tool's or a benchmark's, or the tests' own libraries (their peers and mains).
TEST_ONLY_ROOMS = {"testing", "fuzz", "tools", "bench"}
TEST_ONLY_TOPS = ("testsupport/", "src/qt_test_main/", "bench/")
UNIT_SUFFIXES = {".cpp", ".cc", ".c"}


def read_programs(listing: Path, root: Path) -> dict[str, set[str]]:
    """Each file's kinds of target ("test", "product") from lines "kind target: file;file"."""
    kinds: dict[str, set[str]] = {}
    for line in listing.read_text().splitlines():
        if ":" not in line or " " not in line.split(":", 1)[0]:
            continue
        head, files = line.split(":", 1)
        kind = head.split(" ", 1)[0]
        for file in files.split(";"):
            path = Path(file.strip())
            if file.strip() and path.is_relative_to(root):
                kinds.setdefault(path.relative_to(root).as_posix(), set()).add(kind)
    return kinds


def test_only_units_outside_testing(kinds: dict[str, set[str]]):
    """A unit that only test programs and the tests' libraries build is a test's file: it lives
    in a testing/ folder (or fuzz/, tools/, bench/), beside its test if it is one."""
    for file in sorted(kinds):
        parts = file.split("/")
        if kinds[file] != {"test"} or Path(file).suffix not in UNIT_SUFFIXES or parts[0] == "build":
            continue
        if parts[-1].endswith("_test.cpp") or TEST_ONLY_ROOMS.intersection(parts[:-1]):
            continue
        if file.startswith(TEST_ONLY_TOPS):
            continue
        yield f"{file}: only the tests build it, so it belongs in a testing/ folder"


# The kit's floor links only what is as low as itself: the base, the tree-sitter runtime and
# grammars its syntax colours read, and of the hosts only their model (the kit marks a host by
# its kind and id), never the store with its database, keys and sync.
KIT_FOLDERS = tuple(f"src/{folder}/" for folder in SRC_FLOORS[0][1])
KIT_MAY_LINK = re.compile(r"^korvane_(base|hosts_model|tree_sitter(_\w+)?)$")


def kit_targets(owners: dict[str, set[str]]) -> set[str]:
    return {t for t, files in owners.items() if files and all(f.startswith(KIT_FOLDERS) for f in files
                                                             if not f.startswith("build"))}


def kit_link_breaches(graph: dict[str, list[str]], owners: dict[str, set[str]]):
    kit = kit_targets(owners)
    for target in sorted(kit):
        for dep in sorted(linked_closure(graph, target) - {target}):
            if dep not in kit and not KIT_MAY_LINK.match(dep):
                yield f"{target}: the kit links {dep}, which stands above the kit's floor"


def ambiguous_prefixes(root: Path, app_folders: set[str]):
    top = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
    for name in sorted(top & app_folders):
        yield f'"{name}/" names both {name}/ and src/{name}/: includes of it are ambiguous'


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=Path)
    parser.add_argument("--qt-free", type=Path, help="file listing the Qt-free sources of src/, one a line")
    parser.add_argument("--targets", type=Path, help="file with the link graph, \"target: dep;dep\" a line")
    parser.add_argument("--sources", type=Path, help="file with the libraries' files, \"target: file;file\" a line")
    parser.add_argument("--programs", type=Path,
                        help="file with every target's files, \"test|product target: file;file\" a line")
    args = parser.parse_args()
    root = args.root.resolve()
    src = root / "src"
    app_folders = {p.name for p in src.iterdir() if p.is_dir()} if src.is_dir() else set()
    owners = read_sources(args.sources, root) if args.sources else {}
    listed = []
    if args.qt_free:
        listed = [Path(line.strip()) for line in args.qt_free.read_text().splitlines() if line.strip()]
    breaches = [
        *ambiguous_prefixes(root, app_folders),
        *test_helpers_outside_testing(root),
        *library_breaches(root, app_folders),
        *qt_free_breaches(root, listed),
        *src_floor_breaches(root, app_folders),
        *workspace_room_breaches(root),
        *folder_cycles(root, app_folders),
        *(target_cycles(read_graph(args.targets)) if args.targets else []),
        *test_files_in_products(owners),
        *(unlinked_reaches(root, read_graph(args.targets), owners) if args.targets and args.sources else []),
        *(kit_link_breaches(read_graph(args.targets), owners) if args.targets and args.sources else []),
        *(test_only_units_outside_testing(read_programs(args.programs, root)) if args.programs else []),
    ]
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} layering breaches", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
