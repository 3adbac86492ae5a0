#!/usr/bin/env python3
"""Lists the functions of the program's libraries that the program never calls: those only
test programs call, and those nothing calls at all.

Reads the build's own records: which targets are product and which test (all_sources.txt),
the link graph (target_graph.txt), and every target's object files. A function counts as
called when any object of a product target (the program, the korvane command, the demos)
holds a relocation against it: a call, its address taken, a virtual table. The objects are
built position-independent without -fno-semantic-interposition, so a call inside one unit
keeps its relocation too. Aliases (a constructor's complete and base forms) count as one.

A function defined in a header (inline, a template's instance) is emitted weak into each
object that calls it, and none of the program's objects holds it when only tests call it:
the weak functions that the test objects emit from the program's headers (the line tables
name the header) are read too, and counted for the target that owns that header. A
template's instance counts as called when the program calls any instance of the same
template, since a test instantiates the program's templates with its own types.

A function left on the list of known ones (--known) is tolerated, and one that is gone from
the code must leave that list: the list only shrinks.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

PROGRAMS = ("korvane", "korvane-cli", "korvane_main")
CHUNK = 40


def read_kinds(build: Path) -> dict[str, str]:
    kinds = {}
    for line in (build / "all_sources.txt").read_text().splitlines():
        if not line.strip():
            continue
        kind, rest = line.split(" ", 1)
        kinds[rest.split(":", 1)[0]] = kind
    return kinds


def read_graph(build: Path) -> dict[str, list[str]]:
    graph = {}
    for line in (build / "target_graph.txt").read_text().splitlines():
        if ":" not in line:
            continue
        target, deps = line.split(":", 1)
        graph[target.strip()] = [d for d in deps.strip().split(";") if d]
    return graph


def closure(graph: dict[str, list[str]], roots) -> set[str]:
    seen, stack = set(), list(roots)
    while stack:
        target = stack.pop()
        if target not in seen:
            seen.add(target)
            stack.extend(graph.get(target, []))
    return seen


def objects_by_target(build: Path) -> dict[str, list[str]]:
    found = collections.defaultdict(list)
    for folder, _, files in os.walk(build):
        match = re.search(r"/CMakeFiles/([^/]+)\.dir(/|$)", folder)
        if match:
            found[match.group(1)] += [os.path.join(folder, f) for f in files if f.endswith(".o")]
    return found


def weak_functions(objects: list[str]) -> list[tuple[str, str]]:
    """(mangled name, the file its body sits in), for each weak symbol the objects define."""
    out = subprocess.run(["nm", "-A", "-P", "-l", "--defined-only", *objects], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        symbol, _, place = line.partition("\t")
        parts = symbol.rpartition(": ")[2].split()
        if len(parts) >= 2 and parts[1] in ("W", "V") and place:
            found.append((parts[0], place.rpartition(":")[0]))
    return found


TEST_FOLDERS = ("testing", "testsupport", "fuzz", "tools", "bench")


def header_owners(build: Path, program: set[str]):
    """A function that tells the program's target a header belongs to, or None: the target
    that lists it, else the one whose files sit nearest above it in its folders. A header of
    the tests' folders, a test's own, or one from outside our tree belongs to none."""
    listed, folders = {}, {}
    for line in (build / "all_sources.txt").read_text().splitlines():
        if not line.strip():
            continue
        target, _, files = line.split(" ", 1)[1].partition(": ")
        if target not in program:
            continue
        for name in files.split(";"):
            listed[name] = target
            folders.setdefault(os.path.dirname(name), target)
    source = (build / "CMakeCache.txt").read_text() if (build / "CMakeCache.txt").exists() else ""
    match = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", source, re.M)
    root = match.group(1) if match else ""

    def owner(path: str):
        path = os.path.normpath(path)
        if root and not path.startswith(root + os.sep):
            return None
        inside = path[len(root) + 1 :].split(os.sep) if root else path.split(os.sep)
        if inside[0] in ("vendor", "build") or any(part in TEST_FOLDERS for part in inside[:-1]):
            return None
        if re.search(r"_test\.[a-z]+$", path):
            return None
        if path in listed:
            return listed[path]
        folder = os.path.dirname(path)
        while folder and folder != root and folder != os.sep:
            if folder in folders:
                return folders[folder]
            folder = os.path.dirname(folder)
        return None

    return owner


def template_key(name: str) -> str:
    """A demangled name without its template arguments and parameters: every instance of one
    template has the same key."""
    name = re.sub(r"operator(<=>|<<=|>>=|<<|>>|<=|>=|->\*?|<|>)", "operator@", name)
    out, depth = [], 0
    for char in name:
        if char == "<":
            depth += 1
        elif char == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(char)
    key = "".join(out)
    cut = key.find("(")
    key = key[:cut] if cut >= 0 else key
    # A function template's name starts with its return type, which differs by instance.
    words = key.split(" ")
    if len(words) >= 2 and words[-2].endswith("operator"):
        return " ".join(words[-2:])
    return words[-1]


def defined_functions(objects: list[str]) -> dict[str, list[tuple[str, ...]]]:
    """Per object, its global functions, aliases grouped by their place."""
    out = subprocess.run(["nm", "-A", "-P", "--defined-only", *objects], capture_output=True, text=True).stdout
    places = collections.defaultdict(lambda: collections.defaultdict(list))
    for line in out.splitlines():
        head, _, rest = line.rpartition(": ")
        parts = rest.split()
        if len(parts) >= 3 and parts[1] == "T":
            places[head][parts[2]].append(parts[0])
    return {obj: [tuple(names) for names in by_place.values()] for obj, by_place in places.items()}


def referenced_symbols(objects: list[str]) -> set[str]:
    """Every symbol a relocation names, outside debug information and unwind tables."""
    out = subprocess.run(["readelf", "-rW", *objects], capture_output=True, text=True).stdout
    names, skip = set(), False
    for line in out.splitlines():
        if line.startswith("Relocation section"):
            skip = ".debug" in line or "eh_frame" in line
            continue
        parts = line.split()
        if not skip and len(parts) >= 5 and re.fullmatch(r"[0-9a-f]+", parts[0]):
            names.add(parts[4].split("@")[0])
    return names


def inlined_functions(objects: list[str]) -> set[str]:
    """The functions that the objects' debug information says were inlined into them: an
    inline function the program calls only inlined leaves it no relocation."""
    return set().union(*(inlined_into(obj) for obj in objects))


def inlined_into(obj: str) -> set[str]:
    # One object at a time: the places the entries name are an object's own.
    out = subprocess.run(["readelf", "--debug-dump=info", "-W", obj], capture_output=True, text=True).stdout
    linkage, inlined = {}, []
    place, name, spec, inline = None, None, None, False

    def close():
        if place is not None:
            if name:
                linkage[place] = name
            elif spec:
                linkage[place] = spec
            if inline:
                inlined.append(name or spec)

    for line in out.splitlines():
        die = re.match(r"\s*<\d+><([0-9a-f]+)>:", line)
        if die:
            close()
            place, name, spec, inline = die.group(1), None, None, False
        elif line.startswith("Contents of") or line.startswith("  Compilation Unit"):
            close()
            place = None
        elif "DW_AT_linkage_name" in line or "DW_AT_MIPS_linkage_name" in line:
            name = line.rsplit(": ", 1)[-1].strip()
        elif "DW_AT_specification" in line or "DW_AT_abstract_origin" in line:
            ref = re.search(r"<0x([0-9a-f]+)>", line)
            spec = ref.group(1) if ref else spec
        elif "DW_AT_inline" in line:
            inline = bool(re.search(r"\((declared as inline and )?inlined\)", line))
    close()
    found = set()
    for item in inlined:
        # A member's abstract body names its declaration, which holds the linkage name.
        for _ in range(3):
            if item is None or item.startswith("_Z"):
                break
            item = linkage.get(item)
        if item:
            found.add(item)
    return found


def chunks(items: list[str]):
    return [items[k : k + CHUNK] for k in range(0, len(items), CHUNK)]


def demangle(names: list[str]) -> list[str]:
    return subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()


def uncalled(build: Path, namespace: str) -> list[tuple[str, str, bool]]:
    """(target, function, whether a test calls it), for the program's functions it never calls."""
    kinds = read_kinds(build)
    program = {t for t in closure(read_graph(build), PROGRAMS) if kinds.get(t) == "product"}
    objects = objects_by_target(build)
    product_objects = [o for t, objs in objects.items() if kinds.get(t) == "product" for o in objs]
    test_objects = [o for t, objs in objects.items() if kinds.get(t) == "test" for o in objs]
    program_objects = {o: t for t in program for o in objects.get(t, [])}
    with ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        defined = {}
        for part in pool.map(defined_functions, chunks(sorted(program_objects))):
            defined.update(part)
        by_product = set().union(*pool.map(referenced_symbols, chunks(product_objects)))
        by_tests = set().union(*pool.map(referenced_symbols, chunks(test_objects)))
        by_product |= set().union(*pool.map(inlined_functions, chunks(product_objects)))
        weak = [found for part in pool.map(weak_functions, chunks(test_objects)) for found in part]
    found = []
    for obj, functions in defined.items():
        for aliases in functions:
            if "main" in aliases or any(name in by_product for name in aliases):
                continue
            found.append((program_objects[obj], aliases[0], any(name in by_tests for name in aliases)))
    names = demangle([name for _, name, _ in found])
    result = {(target, name, tested) for (target, _, tested), name in zip(found, names) if name.startswith(namespace)}
    owner = header_owners(build, program)
    headers = {}
    for mangled, place in weak:
        if mangled not in by_product and mangled not in headers:
            target = owner(place)
            if target:
                headers[mangled] = target
    if headers:
        weak_names = dict(zip(headers, demangle(list(headers))))
        # What is local to a function (its lambdas, its statics) goes with that function.
        wanted = {m: n for m, n in weak_names.items() if template_key(n).startswith(namespace) and ")::" not in n}
        called = set()
        if any("<" in n for n in wanted.values()):
            outer = namespace.split("::")[0]
            ours = sorted(n for n in by_product if f"{len(outer)}{outer}" in n)
            called = {template_key(n) for n in demangle(ours) if "<" in n}
        for mangled, name in wanted.items():
            if "<" in name and template_key(name) in called:
                continue
            result.add((headers[mangled], name, True))
    return sorted(result)


def line_of(target: str, name: str) -> str:
    return f"{target}: {name}"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--known", type=Path, help="the functions still tolerated, one \"target: name\" a line")
    parser.add_argument("--namespace", default="korvane::", help="only functions whose names start so")
    args = parser.parse_args()
    found = uncalled(args.build, args.namespace)
    known = set()
    if args.known and args.known.exists():
        known = {l.strip() for l in args.known.read_text().splitlines() if l.strip() and not l.startswith("#")}
    lines = {line_of(t, n) for t, n, _ in found}
    failures = 0
    for target, name, tested in found:
        if line_of(target, name) in known:
            continue
        failures += 1
        who = "only tests call it" if tested else "nothing calls it"
        print(f"{line_of(target, name)}  ({who}: let the program call it, move it behind a testing/ seam, or drop it)")
    for stale in sorted(known - lines):
        failures += 1
        print(f"{stale}  (on the known list, but the program calls it now or it is gone: take it off the list)")
    if failures:
        print(f"{failures} program functions the program never calls", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
