#!/usr/bin/env python3
"""Lists the functions of the program's libraries that the program never calls: those only
test programs call, and those nothing calls at all.

Reads the build's own records: which targets are product and which test (all_sources.txt),
the link graph (target_graph.txt), and every target's object files. A function counts as
called when any object of a product target (the program, the korvane command, the demos)
holds a relocation against it: a call, its address taken, a virtual table. The objects are
built position-independent without -fno-semantic-interposition, so a call inside one unit
keeps its relocation too. Aliases (a constructor's complete and base forms) count as one.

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
    found = []
    for obj, functions in defined.items():
        for aliases in functions:
            if "main" in aliases or any(name in by_product for name in aliases):
                continue
            found.append((program_objects[obj], aliases[0], any(name in by_tests for name in aliases)))
    names = demangle([name for _, name, _ in found])
    return sorted(
        (target, name, tested) for (target, _, tested), name in zip(found, names) if name.startswith(namespace)
    )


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
